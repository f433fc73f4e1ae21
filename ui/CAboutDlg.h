#pragma once

#include <QDialog>
#include <QPushButton>

// The About box: the program's version and the device models it programs.
class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  int DoModal();  // res::IDOK or res::IDCANCEL

  QPushButton* OkButton() const { return m_pOk; }

 private:
  QPushButton* m_pOk = nullptr;
};
