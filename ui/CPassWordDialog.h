#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <string>

#include "platform/IPrompts.h"
#include "ui/CHexEdit.h"

class CDialogTemplate;

// The sector and password question of a run, asked right after the device is identified. The
// caller sets the two mode inputs, runs DoModal, and after IDOK reads the members (or Answer()).
// One object serves one showing: the defaults come from the constructor.
//
// OK refuses a field the run would take a word from while it is empty (password_rules), and
// with lock passwords that differ from the unlock passwords (and neither "Use Same..." nor
// "Skip..." ticked) first asks for the lock passwords again; the dialog ends only once they
// match, so nothing is sent to the device before that. Under its fields the dialog says that
// rule, and what OK will lock the device with as the controls stand.
class CPassWordDialog : public QDialog {
  Q_OBJECT

 public:
  // The eight fields start with defaultPassword (the run has checked it: one to four
  // hexadecimal digits).
  explicit CPassWordDialog(const std::string& defaultPassword, QWidget* parent = nullptr);

  int DoModal();  // res::IDOK or res::IDCANCEL
  PassWordAnswer Answer() const;

  // The field, box or text with the given control id (nullptr for an unknown id).
  CHexEdit* Field(int id) const;
  QCheckBox* Box(int id) const;
  QLabel* Warning() const { return m_pWarning; }
  QLabel* CoffNote() const { return m_pCoffNote; }
  QLabel* EmptyNote() const { return m_pEmptyNote; }
  QLabel* LockNote() const { return m_pLockNote; }
  QPushButton* OkButton() const { return m_pOk; }
  QPushButton* CancelButton() const { return m_pCancel; }

  std::string m_strPass0, m_strPass1, m_strPass2, m_strPass3;  // unlock 40H..43H
  std::string m_strPass4, m_strPass5, m_strPass6, m_strPass7;  // lock 40H..43H
  int m_bFlagS0 = 1;
  int m_bFlagS1 = 1;
  int m_bFlagS2 = 1;
  int m_bFlagS3 = 1;
  int m_bFlagSamePass = 0;
  int m_bSkipSeperatePass = 0;
  // Mode inputs, set by the caller before DoModal.
  int m_bEnablePass = 0;   // 1: password controls usable
  int m_nSectorCount = 4;  // 4 or 2 sectors offered

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  PasswordOrigin LockOrigin(const PassWordAnswer& answer) const;
  PassWordAnswer ShownAnswer() const;
  QString LockNoteText() const;
  void UpdateLockNote();
  void BuildControls(CDialogTemplate& dlg);
  void BuildStaticTexts(CDialogTemplate& dlg);
  void BuildNotes(CDialogTemplate& dlg);
  void BuildWarning(CDialogTemplate& dlg);
  void MakeRoomForWarning();
  void ColourWarning();
  void DataToControls();
  void ControlsToData();
  void OnSamePassword();
  void OnSkipPassword();
  void OnFieldEdited(std::size_t field, const QString& text);
  void ShowUnlockWordsAsLock(bool same);
  void SetLockFieldsEnabled(bool enabled);
  void ApplyPasswordMode();
  void ApplySectorCount();
  void ShowPasswords(bool shown);
  bool RefusesAField();
  bool LocksWithNewPasswords() const;
  bool ConfirmLockPasswords();

  std::array<std::string*, 8> Texts();
  std::array<int*, 4> SectorFlags();

  // In the order of the template: unlock 40H..43H, then lock 40H..43H.
  std::array<CHexEdit*, 8> m_fields{};
  std::array<QCheckBox*, 4> m_sectors{};
  QCheckBox* m_pSamePass = nullptr;
  QCheckBox* m_pSkipPass = nullptr;
  QCheckBox* m_pShowPasswords = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
  QLabel* m_pWarning = nullptr;
  QLabel* m_pCoffNote = nullptr;
  QLabel* m_pEmptyNote = nullptr;
  QLabel* m_pLockNote = nullptr;
  std::string m_strDefaultPassword;       // what the fields were filled in with
  std::array<QString, 4> m_lockOwnTexts;  // the lock fields' words while they show the unlock ones
};
