/*
 * Builds the About box in dialog units through CDialogTemplate and runs it modally.
 */
#include "ui/CAboutDlg.h"

#include "KestrinVersion.h"
#include "ui/CDialogTemplate.h"
#include "ui/res/ResourceIds.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  CDialogTemplate dlg(*this, QStringLiteral("About Velmaran"), 269, 105);
  dlg.AddText(CDialogTemplate::kNoId,
              QStringLiteral("Velmaran Host Version ") + QLatin1String(kestrin::kVersion), 40, 10,
              119, 15);
  m_pOk = dlg.Add<QPushButton>(res::IDOK, 178, 7, 50, 14);
  m_pOk->setText(QStringLiteral("OK"));
  // As the default button, OK also answers the Enter key.
  m_pOk->setDefault(true);
  dlg.AddText(CDialogTemplate::kNoId,
              QStringLiteral("Devices supported:\nKORVAN-VX7x, KORVAN-VX7x(R) and KORVAN-VX7E"), 40,
              35, 195, 35);
  connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Only OK is connected to accept, so closing the window or pressing Escape yields res::IDCANCEL.
int CAboutDlg::DoModal() {
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}
