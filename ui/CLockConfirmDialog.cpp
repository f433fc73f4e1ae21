/*
 * Builds a modal form for typing the four lock passwords a second time. The constructor and
 * Texts() walk m_fields in one order, 40H to 43H, so an index means the same password in the ids,
 * labels and results. OK leads to accept(), which closes the dialog only when password_rules
 * refuses none of the texts. The first entry is not known here: comparing with it takes Texts()
 * after DoModal.
 */
#include "ui/CLockConfirmDialog.h"

#include <QMessageBox>
#include <optional>

#include "platform/PasswordRules.h"
#include "ui/CDialogTemplate.h"
#include "ui/res/ResourceIds.h"

namespace {

constexpr std::array<int, 4> kFieldIds = {res::IDC_CONFIRM_PASS40, res::IDC_CONFIRM_PASS41,
                                          res::IDC_CONFIRM_PASS42, res::IDC_CONFIRM_PASS43};
constexpr std::array<const char*, 4> kLabels = {"Password 40H", "Password 41H", "Password 42H",
                                                "Password43H"};
// Rows start at 44, 61, 78 and 95; the check box lands at 44 + 4 * 17 + 1 = 113 and ends at 123,
// within the height of 128.
constexpr int kFirstRowY = 44;
constexpr int kRowStep = 17;
constexpr std::size_t kFirstLockField = 4;  // in the order of the sectors and passwords dialog

}  // namespace

CLockConfirmDialog::CLockConfirmDialog(QWidget* parent) : QDialog(parent) {
  CDialogTemplate dlg(*this, QStringLiteral("Confirm Lock Password"), 230, 128);
  dlg.AddBalancedText(CDialogTemplate::kNoId,
                      QStringLiteral("The lock passwords differ from the unlock passwords: the "
                                     "device will be locked with new ones. Type the four lock "
                                     "passwords again. Nothing is sent until they match."),
                      7, 7, 216, 32);
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const int y = kFirstRowY + kRowStep * static_cast<int>(i);
    dlg.AddRowLabel(QString::fromLatin1(kLabels[i]), 12, y, 46, 13);
    dlg.AddRowLabel(QStringLiteral("0x"), 58, y, 10, 13, Qt::AlignRight);
    m_fields[i] = dlg.Add<CHexEdit>(kFieldIds[i], 70, y, 32, 13);
  }
  m_pShow = dlg.Add<QCheckBox>(res::IDC_CONFIRM_SHOW, 12, kFirstRowY + 4 * kRowStep + 1, 100, 10);
  m_pShow->setText(QStringLiteral("Show passwords"));
  m_pOk = dlg.Add<QPushButton>(res::IDOK, 170, kFirstRowY, 50, 14);
  m_pOk->setText(QStringLiteral("OK"));
  m_pOk->setDefault(true);
  m_pCancel = dlg.Add<QPushButton>(res::IDCANCEL, 170, kFirstRowY + 18, 50, 14);
  m_pCancel->setText(QStringLiteral("Cancel"));

  // The signal comes only on a change, so until the first click the fields keep the echo mode they
  // were created with.
  connect(m_pShow, &QCheckBox::toggled, this, [this](bool shown) {
    for (CHexEdit* field : m_fields) {
      field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    }
  });
  // QDialog::accept is virtual, so this still reaches the override and its check.
  connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Esc and closing the window end exec() as Rejected, so they give IDCANCEL too.
int CLockConfirmDialog::DoModal() {
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}

// An empty field typed again would "match" a lock word of 0 and lock with a word nobody typed
// twice.
void CLockConfirmDialog::accept() {
  const std::array<std::string, 4> texts = Texts();
  const std::optional<std::size_t> field = password_rules::FirstRefused(texts);
  if (!field) {
    QDialog::accept();
    return;
  }
  // Index 1, the 41H field, becomes 4 + 1 = 5 for FieldName.
  const std::string name = password_rules::FieldName(kFirstLockField + *field) + " typed again";
  QMessageBox::warning(this, QStringLiteral("Kestrin"),
                       QString::fromStdString(password_rules::Refusal(name, texts[*field])));
  // The base accept() was not called, so the dialog is still open with its texts kept.
  m_fields[*field]->setFocus();
}

std::array<std::string, 4> CLockConfirmDialog::Texts() const {
  std::array<std::string, 4> texts;
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    texts[i] = m_fields[i]->text().toStdString();
  }
  return texts;
}
