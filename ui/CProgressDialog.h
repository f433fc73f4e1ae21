#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>

// The modal window of a run: the programmer's status line, a smooth bar, the percentage and one
// button, labelled Cancel until the bar is full and Close from then on. It has no logic of its
// own: the owner writes the status copy and calls UpdateProgress on every tick, sets the done
// flag and accepts the dialog when the run has finished. The button cancels unless the done
// flag says the run is over, whatever its label.
//
// One object serves every run; each DoModal starts from the initial texts and an empty bar.
class CProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CProgressDialog(QWidget* parent = nullptr);

  int DoModal();  // res::IDOK (ended by the owner) or res::IDCANCEL (the user cancelled)

  // 1 when the controls were updated; 0 while the dialog is not up.
  int UpdateProgress(int percent);

  QPushButton* CancelCloseButton() const { return m_pButton; }
  QProgressBar* ProgressBar() const { return m_pProgress; }
  QLabel* StatusText() const { return m_pStatus; }
  QLabel* PercentText() const { return m_pPercent; }

  int32_t m_nDone = 0;
  char m_szStatus[256] = {};

 public slots:
  void done(int result) override;

 private:
  void OnInitDialog();
  void OnCancelClose();

  QPushButton* m_pButton = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QLabel* m_pStatus = nullptr;
  QLabel* m_pPercent = nullptr;
  int32_t m_nLower = 0;
  int32_t m_nUpper = 100;
  int32_t m_bActive = 0;
};
