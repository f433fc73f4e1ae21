#include "ui/CGuiPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "ui/CPassWordDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return QMessageBox::Information;
    case MessageKind::Warning:
      return QMessageBox::Warning;
    case MessageKind::Error:
      break;
  }
  return QMessageBox::Critical;
}

}  // namespace

void CGuiPrompts::Message(const std::string& text, MessageKind kind, const std::string& detail) {
  if (QThread::currentThread() == thread()) {
    Show(text, kind, detail);
    return;
  }
  // Queued without waiting: the window thread may at this moment be joining the very thread
  // that calls (closing the port ends its worker), so waiting for the user here could hang both.
  QMetaObject::invokeMethod(
      this, [this, text, kind, detail] { Show(text, kind, detail); }, Qt::QueuedConnection);
}

void CGuiPrompts::Show(const std::string& text, MessageKind kind, const std::string& detail) {
  if (m_observer) {
    m_observer(text, kind, detail);
  }
  QMessageBox box(IconOf(kind), QStringLiteral("Kestrin"), QString(), QMessageBox::Ok,
                  QApplication::activeWindow());
  // Messages carry tabs, trailing blanks and characters such as '<' that must show as written.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text));
  if (!detail.empty()) {
    box.setDetailedText(QString::fromStdString(detail));
  }
  box.exec();
}

std::optional<PassWordAnswer> CGuiPrompts::AskSectorsAndPasswords(const PassWordRequest& request) {
  CPassWordDialog dialog(request.m_strDefaultPassword, QApplication::activeWindow());
  dialog.m_bEnablePass = request.m_bEnablePass;
  dialog.m_nSectorCount = request.m_nSectorCount;
  if (dialog.DoModal() != res::IDOK) {
    return std::nullopt;
  }
  return dialog.Answer();
}
