#pragma once

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTextEdit>

// Shows the bytes of View Received Characters: the same text a message box used to hold, in a
// scrolling, fixed-pitch area that can be selected and copied, so that hundreds of bytes never
// make a box taller than the screen. Titled "Kestrin", with OK.
class CReceivedCharsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CReceivedCharsDialog(const QString& text, QWidget* parent = nullptr);

  int DoModal();  // res::IDOK or res::IDCANCEL
  QString Text() const { return m_pText->toPlainText(); }
  QTextEdit* TextArea() const { return m_pText; }
  QPushButton* OkButton() const { return m_pOk; }

 private:
  QTextEdit* m_pText = nullptr;
  QPushButton* m_pOk = nullptr;
};
