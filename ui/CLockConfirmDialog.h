#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <array>
#include <string>

#include "ui/CHexEdit.h"

// Asks for the lock passwords a second time, before a run locks a device with words that differ
// from its unlock words: a typing slip in a masked field would otherwise become a lock nobody
// can open. The fields start empty and hidden. OK refuses a field left empty (password_rules)
// and stays open. DoModal returns res::IDOK or res::IDCANCEL; after IDOK, Texts() holds what
// was typed for 40H to 43H.
class CLockConfirmDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CLockConfirmDialog(QWidget* parent = nullptr);

  int DoModal();
  std::array<std::string, 4> Texts() const;

  CHexEdit* Field(int index) const { return m_fields.at(static_cast<std::size_t>(index)); }
  QPushButton* OkButton() const { return m_pOk; }
  QPushButton* CancelButton() const { return m_pCancel; }

 public slots:
  void accept() override;

 private:
  std::array<CHexEdit*, 4> m_fields{};
  QCheckBox* m_pShow = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
};
