/*
 * Shows a run's progress in controls that accept updates only between OnInitDialog, which DoModal
 * calls before exec, and done; m_bActive marks that span. UpdateProgress takes its text from
 * m_szStatus, so the owner fills that first. DoModal leaves m_nDone as it finds it.
 */
#include "ui/CProgressDialog.h"

#include "ui/CDialogTemplate.h"
#include "ui/res/ResourceIds.h"

namespace {
const char* const kInitialStatus = "Error ! Title String Not Set !";
}

CProgressDialog::CProgressDialog(QWidget* parent) : QDialog(parent) {
  CDialogTemplate dlg(*this, QStringLiteral("Progress"), 207, 60);
  m_pButton = dlg.Add<QPushButton>(res::IDC_CANCEL_CLOSE, 80, 40, 50, 14);
  m_pProgress = dlg.Add<QProgressBar>(res::IDC_PROGRESS_BAR, 38, 20, 130, 10);
  m_pStatus = dlg.AddText(res::IDC_STATUS, QString(), 5, 5, 195, 13);
  m_pPercent = dlg.AddText(res::IDC_PERCENT, QString(), 175, 20, 20, 11);
  // The percentage has its own text; the bar only fills.
  m_pProgress->setTextVisible(false);
  // Otherwise QDialog would make this its default button, pressed by Enter.
  m_pButton->setAutoDefault(false);
  connect(m_pButton, &QPushButton::clicked, this, [this] { OnCancelClose(); });
}

int CProgressDialog::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}

void CProgressDialog::OnInitDialog() {
  m_pButton->setText(QStringLiteral("Cancel"));
  m_pStatus->setText(QString::fromLatin1(kInitialStatus));
  m_pPercent->clear();
  m_pProgress->setRange(m_nLower, m_nUpper);
  // Takes the bar back to empty, since the same object may have shown an earlier run.
  m_pProgress->reset();
  m_pButton->setFocus();
  m_bActive = 1;
}

int CProgressDialog::UpdateProgress(int percent) {
  if (m_bActive != 1) {
    return 0;
  }
  m_pProgress->setValue(percent);
  // The owner writes the array directly; ending it here keeps the read below within 255
  // characters.
  m_szStatus[sizeof(m_szStatus) - 1] = '\0';
  m_pStatus->setText(QString::fromLatin1(m_szStatus));
  m_pPercent->setText(QStringLiteral("%1%").arg(percent));
  m_pButton->setText(percent >= m_nUpper ? QStringLiteral("Close") : QStringLiteral("Cancel"));
  return 1;
}

void CProgressDialog::OnCancelClose() {
  if (m_nDone == 0) {
    reject();
  } else {
    accept();
  }
}

// Every way the dialog ends (the owner, the button, Esc, the close box) passes here; from now on
// updates leave the controls alone.
void CProgressDialog::done(int result) {
  // Cleared before QDialog::done emits its signals, so an update made from a connected slot
  // returns 0.
  m_bActive = 0;
  QDialog::done(result);
}
