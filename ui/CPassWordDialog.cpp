#include "ui/CPassWordDialog.h"

#include <QGroupBox>
#include <QPalette>

#include "ui/CDialogTemplate.h"
#include "ui/res/ResourceIds.h"

namespace {

constexpr std::array<int, 8> kFieldIds = {
    res::IDC_UNLOCK_PASS40, res::IDC_UNLOCK_PASS41, res::IDC_UNLOCK_PASS42, res::IDC_UNLOCK_PASS43,
    res::IDC_LOCK_PASS40,   res::IDC_LOCK_PASS41,   res::IDC_LOCK_PASS42,   res::IDC_LOCK_PASS43};
constexpr std::array<int, 4> kSectorIds = {res::IDC_SECTOR0, res::IDC_SECTOR1, res::IDC_SECTOR2,
                                           res::IDC_SECTOR3};
constexpr std::array<int, 4> kRowY = {49, 74, 99, 124};
constexpr int kFirstLockField = 4;

const char* const kWarningText =
    "Warning: Remember the exact password used for locking the KORVAN-VX7x-R Devices.\nIf this "
    "password is lost it is not possible to reprogram the flash memory.";

}  // namespace

CPassWordDialog::CPassWordDialog(const std::string& defaultPassword, QWidget* parent)
    : QDialog(parent) {
  for (std::string* text : Texts()) {
    *text = defaultPassword;
  }
  CDialogTemplate dlg(*this, QStringLiteral("Sector Operation & Password Control"), 354, 231);
  BuildControls(dlg);
  BuildStaticTexts(dlg);
  BuildWarning(dlg);
}

void CPassWordDialog::BuildControls(CDialogTemplate& dlg) {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const int x = i < kFirstLockField ? 70 : 180;
    m_fields[i] = dlg.Add<CHexEdit>(kFieldIds[i], x, kRowY[i % 4], 25, 13);
  }
  for (std::size_t i = 0; i < m_sectors.size(); ++i) {
    m_sectors[i] = dlg.Add<QCheckBox>(kSectorIds[i], 238, 51 + 21 * static_cast<int>(i), 40, 16);
    m_sectors[i]->setText(QStringLiteral("Sector %1").arg(i));
  }
  m_pSamePass = dlg.Add<QCheckBox>(res::IDC_SAME_PASSWORD, 25, 150, 130, 10);
  m_pSamePass->setText(QStringLiteral("Use Same Unlock and Lock Password"));
  m_pSkipPass = dlg.Add<QCheckBox>(res::IDC_SKIP_PASSWORD, 170, 150, 125, 10);
  m_pSkipPass->setText(QStringLiteral("Skip Password Programming"));
  m_pShowPasswords = dlg.Add<QCheckBox>(res::IDC_SHOW_PASSWORDS, 25, 161, 130, 10);
  m_pShowPasswords->setText(QStringLiteral("Show passwords"));
  m_pOk = dlg.Add<QPushButton>(res::IDOK, 100, 200, 50, 14);
  m_pOk->setText(QStringLiteral("OK"));
  m_pOk->setDefault(true);
  m_pCancel = dlg.Add<QPushButton>(res::IDCANCEL, 164, 200, 50, 14);
  m_pCancel->setText(QStringLiteral("Cancel"));

  connect(m_pSamePass, &QCheckBox::clicked, this, [this] { OnSamePassword(); });
  connect(m_pSkipPass, &QCheckBox::clicked, this, [this] { OnSkipPassword(); });
  connect(m_pShowPasswords, &QCheckBox::toggled, this, [this](bool on) { ShowPasswords(on); });
  connect(m_pOk, &QPushButton::clicked, this, &CPassWordDialog::accept);
  connect(m_pCancel, &QPushButton::clicked, this, &CPassWordDialog::reject);
}

void CPassWordDialog::BuildStaticTexts(CDialogTemplate& dlg) {
  const int none = CDialogTemplate::kNoId;
  dlg.AddText(none, QStringLiteral("Device Detected is: KORVAN-VX7X"), 5, 14, 162, 10);
  for (const int x : {10, 120}) {
    dlg.AddText(none, QStringLiteral("Password 40H"), x, 50, 45, 13);
    dlg.AddText(none, QStringLiteral("Password 41H"), x, 75, 45, 13);
    dlg.AddText(none, QStringLiteral("Password 42H"), x, 100, 45, 13);
    dlg.AddText(none, QStringLiteral("Password43H"), x, 125, 45, 13);
  }
  dlg.AddFrame<QGroupBox>(none, QStringLiteral("Unlock Password"), 5, 35, 105, 110);
  dlg.AddFrame<QGroupBox>(res::IDC_LOCK_GROUP, QStringLiteral("LockPassword"), 115, 35, 105, 110);
  dlg.AddFrame<QGroupBox>(none, QStringLiteral("Sector Control"), 230, 35, 65, 110);
  dlg.AddText(none, QStringLiteral("(COFF file controls password)"), 180, 160, 115, 10);
  for (const int x : {60, 170}) {
    for (const int y : {50, 75, 100, 125}) {
      dlg.AddText(none, QStringLiteral("0x"), x, y, 8, 13);
    }
  }
}

void CPassWordDialog::BuildWarning(CDialogTemplate& dlg) {
  // Three lines high, not two: in wider fonts than the template was drawn for, its first
  // sentence wraps.
  m_pWarning = dlg.AddText(res::IDC_WARNING, QString::fromLatin1(kWarningText), 30, 175, 265, 24);
  // Red while the warning applies; a disabled warning keeps the usual disabled look.
  QPalette palette = m_pWarning->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(255, 0, 0));
  palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(255, 0, 0));
  m_pWarning->setPalette(palette);
}

int CPassWordDialog::DoModal() {
  DataToControls();
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}

void CPassWordDialog::accept() {
  ControlsToData();
  QDialog::accept();
}

PassWordAnswer CPassWordDialog::Answer() const {
  PassWordAnswer answer;
  answer.m_bFlagS0 = m_bFlagS0;
  answer.m_bFlagS1 = m_bFlagS1;
  answer.m_bFlagS2 = m_bFlagS2;
  answer.m_bFlagS3 = m_bFlagS3;
  answer.m_bFlagSamePass = m_bFlagSamePass;
  answer.m_bSkipSeperatePass = m_bSkipSeperatePass;
  answer.m_strPass0 = m_strPass0;
  answer.m_strPass1 = m_strPass1;
  answer.m_strPass2 = m_strPass2;
  answer.m_strPass3 = m_strPass3;
  answer.m_strPass4 = m_strPass4;
  answer.m_strPass5 = m_strPass5;
  answer.m_strPass6 = m_strPass6;
  answer.m_strPass7 = m_strPass7;
  return answer;
}

CHexEdit* CPassWordDialog::Field(int id) const {
  for (std::size_t i = 0; i < kFieldIds.size(); ++i) {
    if (kFieldIds[i] == id) {
      return m_fields[i];
    }
  }
  return nullptr;
}

QCheckBox* CPassWordDialog::Box(int id) const {
  for (std::size_t i = 0; i < kSectorIds.size(); ++i) {
    if (kSectorIds[i] == id) {
      return m_sectors[i];
    }
  }
  switch (id) {
    case res::IDC_SAME_PASSWORD:
      return m_pSamePass;
    case res::IDC_SKIP_PASSWORD:
      return m_pSkipPass;
    case res::IDC_SHOW_PASSWORDS:
      return m_pShowPasswords;
    default:
      return nullptr;
  }
}

std::array<std::string*, 8> CPassWordDialog::Texts() {
  return {&m_strPass0, &m_strPass1, &m_strPass2, &m_strPass3,
          &m_strPass4, &m_strPass5, &m_strPass6, &m_strPass7};
}

std::array<int*, 4> CPassWordDialog::SectorFlags() {
  return {&m_bFlagS0, &m_bFlagS1, &m_bFlagS2, &m_bFlagS3};
}

void CPassWordDialog::DataToControls() {
  const std::array<std::string*, 8> texts = Texts();
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    m_fields[i]->setText(QString::fromStdString(*texts[i]));
  }
  const std::array<int*, 4> flags = SectorFlags();
  for (std::size_t i = 0; i < m_sectors.size(); ++i) {
    m_sectors[i]->setChecked(*flags[i] != 0);
  }
  m_pSamePass->setChecked(m_bFlagSamePass != 0);
  m_pSkipPass->setChecked(m_bSkipSeperatePass != 0);
}

void CPassWordDialog::ControlsToData() {
  const std::array<std::string*, 8> texts = Texts();
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    *texts[i] = m_fields[i]->text().toStdString();
  }
  const std::array<int*, 4> flags = SectorFlags();
  for (std::size_t i = 0; i < m_sectors.size(); ++i) {
    *flags[i] = m_sectors[i]->isChecked() ? 1 : 0;
  }
  m_bFlagSamePass = m_pSamePass->isChecked() ? 1 : 0;
  m_bSkipSeperatePass = m_pSkipPass->isChecked() ? 1 : 0;
}

void CPassWordDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ApplyPasswordMode();
  ApplySectorCount();
}

void CPassWordDialog::ApplyPasswordMode() {
  if (m_bEnablePass != 0) {
    return;
  }
  m_pSkipPass->setEnabled(false);
  m_pSamePass->setEnabled(false);
  for (CHexEdit* field : m_fields) {
    field->setEnabled(false);
  }
  m_pWarning->setEnabled(false);
  m_pShowPasswords->setEnabled(false);
}

// A box that is switched off keeps its tick: the caller decides which flags count.
void CPassWordDialog::ApplySectorCount() {
  if (m_nSectorCount != 4 && m_nSectorCount != 2) {
    return;
  }
  for (std::size_t i = 0; i < m_sectors.size(); ++i) {
    m_sectors[i]->setEnabled(m_nSectorCount == 4 || i < 2);
  }
}

// The box has already changed its own state; the member follows it. The lock fields are
// usable only while neither box is ticked.
void CPassWordDialog::OnSamePassword() {
  m_bFlagSamePass = m_bFlagSamePass == 0 ? 1 : 0;
  SetLockFieldsEnabled(m_bFlagSamePass == 0 && m_bEnablePass == 1);
  if (m_bFlagSamePass == 0) {
    SetLockFieldsEnabled(m_bSkipSeperatePass == 0 && m_bEnablePass == 1);
  }
}

void CPassWordDialog::OnSkipPassword() {
  m_bSkipSeperatePass = m_bSkipSeperatePass == 0 ? 1 : 0;
  SetLockFieldsEnabled(m_bSkipSeperatePass == 0 && m_bEnablePass == 1);
  if (m_bSkipSeperatePass == 0) {
    SetLockFieldsEnabled(m_bFlagSamePass == 0 && m_bEnablePass == 1);
  }
}

void CPassWordDialog::SetLockFieldsEnabled(bool enabled) {
  for (std::size_t i = kFirstLockField; i < m_fields.size(); ++i) {
    m_fields[i]->setEnabled(enabled);
  }
}

void CPassWordDialog::ShowPasswords(bool shown) {
  for (CHexEdit* field : m_fields) {
    field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  }
}
