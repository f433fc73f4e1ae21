#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "platform/IPrompts.h"

// The desktop program's answer to the core's questions: message boxes titled "Kestrin" with an
// OK button, and the sector and password dialog. Both are application-modal and owned by the
// active window (during a run, the progress dialog).
//
// Lives on the window thread. A Message() from another thread (the serial port's worker) is
// handed to the window thread as values and returns at once; the box shows there.
class CGuiPrompts : public QObject, public IPrompts {
 public:
  // Told of every message box as it appears, on the window thread (the main window keeps them
  // in its run log).
  using MessageObserver =
      std::function<void(const std::string& text, MessageKind kind, const std::string& detail)>;

  void Message(const std::string& text, MessageKind kind, const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override;

  void SetMessageObserver(MessageObserver observer) { m_observer = std::move(observer); }

 private:
  void Show(const std::string& text, MessageKind kind, const std::string& detail);

  MessageObserver m_observer;
};
