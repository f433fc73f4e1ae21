#include "ui/CPassWordDialog.h"

#include <QEvent>
#include <QGroupBox>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <optional>

#include "platform/PasswordRules.h"
#include "programmer/HexToWord.h"
#include "ui/CDialogTemplate.h"
#include "ui/CLockConfirmDialog.h"
#include "ui/ReadableColour.h"
#include "ui/res/ResourceIds.h"

namespace {

constexpr std::array<int, 8> kFieldIds = {
    res::IDC_UNLOCK_PASS40, res::IDC_UNLOCK_PASS41, res::IDC_UNLOCK_PASS42, res::IDC_UNLOCK_PASS43,
    res::IDC_LOCK_PASS40,   res::IDC_LOCK_PASS41,   res::IDC_LOCK_PASS42,   res::IDC_LOCK_PASS43};
constexpr std::array<int, 4> kSectorIds = {res::IDC_SECTOR0, res::IDC_SECTOR1, res::IDC_SECTOR2,
                                           res::IDC_SECTOR3};
// Layout in dialog units. The fields take four digits and the caret; the notes, the warning
// and the buttons sit lower than the original template had them, so that the warning's lines
// do not crowd the buttons.
constexpr std::array<int, 4> kRowY = {49, 74, 99, 124};
constexpr int kRowHeight = 13;
constexpr int kUnlockFieldX = 70;
constexpr int kLockFieldX = 180;
constexpr int kFieldWidth = 32;
constexpr int kLockNoteY = 172;
constexpr int kEmptyNoteY = 182;
constexpr int kNoteHeight = 9;
constexpr int kWarningY = 192;
constexpr int kButtonY = 213;
constexpr std::size_t kFirstLockField = 4;

// The word a password text stands for, read as the run reads it.
const char* const kWarningText =
    "Warning: Remember the exact password used for locking the KORVAN-VX7x-R Devices.\nIf this "
    "password is lost it is not possible to reprogram the flash memory.";

std::array<std::string*, 8> TextsOf(PassWordAnswer& answer) {
  return {&answer.m_strPass0, &answer.m_strPass1, &answer.m_strPass2, &answer.m_strPass3,
          &answer.m_strPass4, &answer.m_strPass5, &answer.m_strPass6, &answer.m_strPass7};
}

}  // namespace

CPassWordDialog::CPassWordDialog(const std::string& defaultPassword, QWidget* parent)
    : QDialog(parent), m_strDefaultPassword(defaultPassword) {
  for (std::string* text : Texts()) {
    *text = defaultPassword;
  }
  CDialogTemplate dlg(*this, QStringLiteral("Sector Operation & Password Control"), 354, 231);
  BuildControls(dlg);
  BuildStaticTexts(dlg);
  BuildNotes(dlg);
  BuildWarning(dlg);
}

void CPassWordDialog::BuildControls(CDialogTemplate& dlg) {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const int x = i < kFirstLockField ? kUnlockFieldX : kLockFieldX;
    m_fields[i] = dlg.Add<CHexEdit>(kFieldIds[i], x, kRowY[i % 4], kFieldWidth, kRowHeight);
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
  m_pOk = dlg.Add<QPushButton>(res::IDOK, 100, kButtonY, 50, 14);
  m_pOk->setText(QStringLiteral("OK"));
  m_pOk->setDefault(true);
  m_pCancel = dlg.Add<QPushButton>(res::IDCANCEL, 164, kButtonY, 50, 14);
  m_pCancel->setText(QStringLiteral("Cancel"));

  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    connect(m_fields[i], &QLineEdit::textChanged, this,
            [this, i](const QString& text) { OnFieldEdited(i, text); });
  }
  connect(m_pSamePass, &QCheckBox::clicked, this, [this] { OnSamePassword(); });
  connect(m_pSkipPass, &QCheckBox::clicked, this, [this] { OnSkipPassword(); });
  connect(m_pShowPasswords, &QCheckBox::toggled, this, [this](bool on) { ShowPasswords(on); });
  connect(m_pOk, &QPushButton::clicked, this, &CPassWordDialog::accept);
  connect(m_pCancel, &QPushButton::clicked, this, &CPassWordDialog::reject);
}

// Each row's label and "0x" sit on the field's own row, so their text lines up with the
// field's.
void CPassWordDialog::BuildStaticTexts(CDialogTemplate& dlg) {
  const int none = CDialogTemplate::kNoId;
  dlg.AddText(none, QStringLiteral("Device Detected is: KORVAN-VX7X"), 5, 14, 162, 10);
  const std::array<const char*, 4> labels = {"Password 40H", "Password 41H", "Password 42H",
                                             "Password43H"};
  for (const int fieldX : {kUnlockFieldX, kLockFieldX}) {
    for (std::size_t row = 0; row < kRowY.size(); ++row) {
      dlg.AddRowLabel(QString::fromLatin1(labels[row]), fieldX - 60, kRowY[row], 47, kRowHeight);
      dlg.AddRowLabel(QStringLiteral("0x"), fieldX - 12, kRowY[row], 10, kRowHeight,
                      Qt::AlignRight);
    }
  }
  dlg.AddFrame<QGroupBox>(none, QStringLiteral("Unlock Password"), 5, 35, 105, 110);
  dlg.AddFrame<QGroupBox>(res::IDC_LOCK_GROUP, QStringLiteral("LockPassword"), 115, 35, 105, 110);
  dlg.AddFrame<QGroupBox>(none, QStringLiteral("Sector Control"), 230, 35, 65, 110);
  m_pCoffNote = dlg.AddText(res::IDC_COFF_NOTE, QStringLiteral("(COFF file controls password)"),
                            180, 160, 115, 10);
  // Under the text of its check box, not under the box itself.
  QStyleOptionButton option;
  option.initFrom(m_pSkipPass);
  const int textLeft = m_pSkipPass->style()
                           ->subElementRect(QStyle::SE_CheckBoxContents, &option, m_pSkipPass)
                           .left();
  m_pCoffNote->move(m_pSkipPass->x() + textLeft, m_pCoffNote->y());
}

// Under the check boxes and across the dialog, as the warning: what OK will lock with, which
// follows the controls, and the rule for an empty field.
void CPassWordDialog::BuildNotes(CDialogTemplate& dlg) {
  m_pLockNote = dlg.AddText(res::IDC_LOCK_NOTE, QString(), 5, kLockNoteY, 344, kNoteHeight);
  m_pEmptyNote =
      dlg.AddText(res::IDC_EMPTY_NOTE, QString::fromLatin1(password_rules::kEmptyFieldNote), 5,
                  kEmptyNoteY, 344, kNoteHeight);
}

// The whole width of the dialog, so that each sentence takes as few lines as it can, and lines
// of even length, so that none is left with a single word.
void CPassWordDialog::BuildWarning(CDialogTemplate& dlg) {
  m_pWarning = dlg.AddBalancedText(res::IDC_WARNING, QString::fromLatin1(kWarningText), 5,
                                   kWarningY, 344, kButtonY - kWarningY - 4);
  MakeRoomForWarning();
  ColourWarning();
}

// Dialog units follow the face's height, its lines follow its line spacing: a face with more
// leading than the template's (many serif faces, URW Gothic) needs more than the units give
// for the warning's lines. The warning then grows, and the buttons and the dialog's foot with
// it, so that no line is cut whatever the face.
void CPassWordDialog::MakeRoomForWarning() {
  const int lines = static_cast<int>(m_pWarning->text().count(QLatin1Char('\n'))) + 1;
  const QMargins margins = m_pWarning->contentsMargins();
  const int needed =
      lines * m_pWarning->fontMetrics().lineSpacing() + margins.top() + margins.bottom();
  const int extra = needed - m_pWarning->height();
  if (extra <= 0) {
    return;
  }
  m_pWarning->resize(m_pWarning->width(), needed);
  for (QPushButton* button : {m_pOk, m_pCancel}) {
    button->move(button->x(), button->y() + extra);
  }
  setFixedSize(width(), height() + extra);
}

// Red while the warning applies, a red that reads on the palette's window colour (pure red
// does not, on a light grey or a dark one); a disabled warning keeps the usual disabled look.
void CPassWordDialog::ColourWarning() {
  const QColor red = readable_colour::On(QColor(255, 0, 0), palette().color(QPalette::Window));
  QPalette palette = m_pWarning->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, red);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, red);
  m_pWarning->setPalette(palette);
}

void CPassWordDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && m_pWarning != nullptr) {
    ColourWarning();
  }
}

int CPassWordDialog::DoModal() {
  DataToControls();
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}

void CPassWordDialog::accept() {
  ControlsToData();
  if (RefusesAField() || (LocksWithNewPasswords() && !ConfirmLockPasswords())) {
    return;
  }
  QDialog::accept();
}

// Before the confirmation: an empty field must neither decide the lock nor be typed again.
bool CPassWordDialog::RefusesAField() {
  const PassWordAnswer answer = Answer();
  const std::optional<std::size_t> field = password_rules::FirstRefused(answer, m_bEnablePass == 1);
  if (!field) {
    return false;
  }
  QMessageBox::warning(
      this, QStringLiteral("Kestrin"),
      QString::fromStdString(password_rules::Refusal(password_rules::FieldName(*field),
                                                     password_rules::Texts(answer)[*field])));
  m_fields[*field]->setFocus();
  return true;
}

// Only then does a slip of the hand decide what the device is locked with: the same words as
// the unlock words were typed (or checked) already by unlocking with them.
bool CPassWordDialog::LocksWithNewPasswords() const {
  if (m_bEnablePass != 1 || m_bFlagSamePass != 0 || m_bSkipSeperatePass != 0) {
    return false;
  }
  const std::array<const std::string*, 4> unlock = {&m_strPass0, &m_strPass1, &m_strPass2,
                                                    &m_strPass3};
  const std::array<const std::string*, 4> lock = {&m_strPass4, &m_strPass5, &m_strPass6,
                                                  &m_strPass7};
  for (std::size_t i = 0; i < lock.size(); ++i) {
    if (PasswordWord(*lock[i]) != PasswordWord(*unlock[i])) {
      return true;
    }
  }
  return false;
}

// false sends the user back to this dialog: cancelled, or typed differently (said so).
bool CPassWordDialog::ConfirmLockPasswords() {
  CLockConfirmDialog confirm(this);
  if (confirm.DoModal() != res::IDOK) {
    return false;
  }
  const std::array<std::string, 4> again = confirm.Texts();
  const std::array<const std::string*, 4> lock = {&m_strPass4, &m_strPass5, &m_strPass6,
                                                  &m_strPass7};
  for (std::size_t i = 0; i < lock.size(); ++i) {
    if (PasswordWord(again[i]) != PasswordWord(*lock[i])) {
      QMessageBox::warning(this, QStringLiteral("Kestrin"),
                           QStringLiteral("The lock passwords typed again do not match the "
                                          "LockPassword fields. Nothing has been sent to the "
                                          "device; check the lock passwords and press OK again."));
      return false;
    }
  }
  return true;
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
  answer.lockOrigin = LockOrigin(answer);
  return answer;
}

// Words left as the dialog filled them in came from the setting, whatever their spelling.
PasswordOrigin CPassWordDialog::LockOrigin(const PassWordAnswer& answer) const {
  const std::array<std::string, 8> texts = password_rules::Texts(answer);
  const auto first = texts.begin() + (answer.m_bFlagSamePass == 1 ? 0 : kFirstLockField);
  const uint16_t fallback = PasswordWord(m_strDefaultPassword);
  const bool asFilledIn = std::all_of(
      first, first + 4, [&](const std::string& text) { return PasswordWord(text) == fallback; });
  return asFilledIn ? PasswordOrigin::DefaultSetting : PasswordOrigin::Typed;
}

// The answer as the controls stand, before OK hands it to the members.
PassWordAnswer CPassWordDialog::ShownAnswer() const {
  PassWordAnswer answer;
  const std::array<std::string*, 8> texts = TextsOf(answer);
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    *texts[i] = m_fields[i]->text().toStdString();
  }
  answer.m_bFlagSamePass = m_pSamePass->isChecked() ? 1 : 0;
  answer.m_bSkipSeperatePass = m_pSkipPass->isChecked() ? 1 : 0;
  answer.lockOrigin = LockOrigin(answer);
  return answer;
}

// The source is LockOrigin's, which the run's plan names too: the note and the log agree.
QString CPassWordDialog::LockNoteText() const {
  if (m_bEnablePass != 1) {
    return QStringLiteral("OK writes no lock passwords: this device has no code security.");
  }
  const PassWordAnswer shown = ShownAnswer();
  if (const std::optional<std::size_t> field = password_rules::FirstRefused(shown, true)) {
    return QString::fromStdString("OK is refused: " +
                                  password_rules::Problem(password_rules::FieldName(*field),
                                                          password_rules::Texts(shown)[*field]) +
                                  ".");
  }
  if (shown.m_bSkipSeperatePass != 0) {
    return QStringLiteral("OK writes no lock passwords.");
  }
  if (shown.lockOrigin == PasswordOrigin::DefaultSetting) {
    return QStringLiteral("OK locks with the \"Default Password\" setting.");
  }
  return shown.m_bFlagSamePass != 0
             ? QStringLiteral("OK locks with the unlock passwords.")
             : QStringLiteral("OK locks with the lock passwords typed above.");
}

void CPassWordDialog::UpdateLockNote() {
  m_pLockNote->setText(LockNoteText());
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
  UpdateLockNote();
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
  m_pCoffNote->setEnabled(false);
  m_pLockNote->setEnabled(false);
  m_pEmptyNote->setEnabled(false);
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
  ShowUnlockWordsAsLock(m_bFlagSamePass == 1);
  UpdateLockNote();
}

void CPassWordDialog::OnSkipPassword() {
  m_bSkipSeperatePass = m_bSkipSeperatePass == 0 ? 1 : 0;
  SetLockFieldsEnabled(m_bSkipSeperatePass == 0 && m_bEnablePass == 1);
  if (m_bSkipSeperatePass == 0) {
    SetLockFieldsEnabled(m_bFlagSamePass == 0 && m_bEnablePass == 1);
  }
  UpdateLockNote();
}

// An unlock word typed while "Use Same..." is ticked is also the lock word: its greyed lock
// field follows.
void CPassWordDialog::OnFieldEdited(std::size_t field, const QString& text) {
  if (field < kFirstLockField && m_pSamePass->isChecked()) {
    m_fields[kFirstLockField + field]->setText(text);
  }
  UpdateLockNote();
}

// While "Use Same..." is ticked the greyed lock fields show what OK will lock with, the unlock
// words; their own words come back when it is unticked.
void CPassWordDialog::ShowUnlockWordsAsLock(bool same) {
  for (std::size_t i = 0; i < kFirstLockField; ++i) {
    CHexEdit* lock = m_fields[kFirstLockField + i];
    if (same) {
      m_lockOwnTexts[i] = lock->text();
      lock->setText(m_fields[i]->text());
    } else {
      lock->setText(m_lockOwnTexts[i]);
    }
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
