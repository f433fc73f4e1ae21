#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/IPrompts.h"
#include "platform/ISettingsStore.h"
#include "programmer/CRunGroup.h"
#include "programmer/IBoardMessages.h"
#include "programmer/RunRecord.h"
#include "programmer/RunRequest.h"
#include "serial/ISerialLine.h"
#include "ui/CRunLog.h"
#include "ui/CTickSource.h"

class CDialogTemplate;

// Program Several Ports: a row per port, COM1 to COM4, each with a check box, the device the
// port stands for, a progress bar and a result. Program... asks for the file and, once for all
// boards, the sectors and passwords, then runs every ticked row at once as one run group, each
// board on its own port with its own programmer, all stepped from this dialog's own tick source
// on the window thread. A board's failure ends its row's run only; its messages go to its result
// cell and the main window's run log, never to a box of their own. The run ends with the table of
// every board, whose records Save Record... appends to a JSON Lines file.
//
// Cancel (or closing the dialog) during a run stops every board, its port closed.
//
// Lives on the window thread. prompts, settings and log must outlive the dialog; the opener
// opens the device that stands for COMn.
class CSeveralPortsDialog : public QDialog, public IBoardMessages {
  Q_OBJECT

 public:
  static constexpr int kPorts = 4;

  // The file to program (a full path), or std::nullopt when the user cancelled.
  using FileQuestion = std::function<std::optional<std::string>()>;
  // Where the records go: a full path, or std::nullopt when cancelled.
  using SaveQuestion = std::function<std::optional<std::string>(const std::string& suggested)>;

  CSeveralPortsDialog(IPrompts& prompts, ISettingsStore& settings, SerialLineOpener opener,
                      CRunLog& log, StepMode mode, QWidget* parent = nullptr);
  ~CSeveralPortsDialog() override;

  int DoModal();  // res::IDOK or res::IDCANCEL once closed

  void BoardMessage(int board, const std::string& text, MessageKind kind,
                    const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(int board,
                                                       const PassWordRequest& request) override;
  void BoardPlanned(int board, const RunPlan& plan) override;

  QCheckBox* Check(int row) const { return m_rows.at(static_cast<std::size_t>(row)).check; }
  QLabel* Device(int row) const { return m_rows.at(static_cast<std::size_t>(row)).device; }
  QProgressBar* Progress(int row) const {
    return m_rows.at(static_cast<std::size_t>(row)).progress;
  }
  // The full text of a row's result; the cell shows as much of it as fits.
  QString Result(int row) const { return m_rows.at(static_cast<std::size_t>(row)).text; }
  QLabel* ResultCell(int row) const { return m_rows.at(static_cast<std::size_t>(row)).result; }
  QTableWidget* Table() const { return m_pTable; }
  QPushButton* ProgramButton() const { return m_pProgram; }
  QPushButton* SaveRecordButton() const { return m_pSaveRecord; }
  QPushButton* CloseButton() const { return m_pClose; }
  bool Running() const { return m_ticks.IsRunning(); }
  const std::vector<RunRecord>& Records() const { return m_records; }

  FileQuestion m_chooseCoffFile;
  SaveQuestion m_chooseRecordFile;

 public slots:
  void reject() override;

 private:
  struct Row {
    QCheckBox* check = nullptr;
    QLabel* device = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* result = nullptr;
    QString text;
  };

  void BuildRows(CDialogTemplate& dlg);
  void ShowDevices();
  void OnProgram();
  std::vector<int> TickedPorts() const;
  std::optional<PassWordAnswer> AskTheQuestion();
  void StartBoards(const std::vector<int>& ports, const RunRequest& request);
  BoardLine LineOf(int port) const;
  void OnTick();
  void ShowBoard(std::size_t board);
  void SetResult(std::size_t row, const QString& text);
  void Finish();
  void Cancel();  // every board still running is interrupted, its port closed
  void FillTable();
  void OnSaveRecord();
  void SetRunning(bool running);
  void ShowMessage(int board, const std::string& text, MessageKind kind);

  IPrompts& m_prompts;
  ISettingsStore& m_settings;
  SerialLineOpener m_opener;
  CRunLog& m_log;
  StepMode m_mode;
  std::array<Row, kPorts> m_rows{};
  QTableWidget* m_pTable = nullptr;
  QPushButton* m_pProgram = nullptr;
  QPushButton* m_pSaveRecord = nullptr;
  QPushButton* m_pClose = nullptr;

  // Declared before the run: its boards' ports tell it their news until they are closed.
  CTickSource m_ticks;
  std::unique_ptr<CRunGroup> m_run;
  std::optional<PassWordAnswer> m_answer;  // the one answer, for every board of the run
  std::vector<int> m_boardRows;            // the row of each board
  std::vector<RunRecord> m_records;
};
