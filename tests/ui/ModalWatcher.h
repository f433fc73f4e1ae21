#pragma once

#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

// Looks at the application's active modal widget every few milliseconds, on the window thread
// and so also inside nested event loops, and hands it to the handler; the handler decides
// whether to answer it now or on a later look. Stops when destroyed.
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<void(QWidget*)> handler, int periodMs = 5);
  ~ModalWatcher();

  ModalWatcher(const ModalWatcher&) = delete;
  ModalWatcher& operator=(const ModalWatcher&) = delete;

 private:
  std::function<void(QWidget*)> m_handler;
  QTimer m_timer;
};

// Spins the event loop until done() or a generous bound (liveness only); returns done().
bool WaitUntil(const std::function<bool()>& done, int boundMs = 20000);

// The text of a message box, as a std::string.
std::string TextOf(const QMessageBox& box);
