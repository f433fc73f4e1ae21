/*
 * Polls by timer, so a test can answer a modal dialog while the call that opened it still blocks.
 */
#include "ModalWatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> handler, int periodMs)
    : m_handler(std::move(handler)) {
  m_timer.setInterval(periodMs);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      m_handler(modal);
    }
  });
  m_timer.start();
}

ModalWatcher::~ModalWatcher() {
  m_timer.stop();
}

bool WaitUntil(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < boundMs) {
    QTest::qWait(5);
  }
  // Asked again, so success during the last wait counts even past the bound; done() must bear
  // repeated calls.
  return done();
}

std::string TextOf(const QMessageBox& box) {
  return box.text().toStdString();
}
