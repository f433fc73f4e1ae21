#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/IPrompts.h"
#include "platform/ISettingsStore.h"
#include "programmer/BoardProgress.h"
#include "programmer/CRunGroup.h"
#include "programmer/CSingleBoardMessages.h"
#include "programmer/CStation.h"
#include "serial/CSerialCommPort.h"
#include "serial/ISerialLine.h"
#include "ui/CFileChooser.h"
#include "ui/CKeyLockState.h"
#include "ui/CProgressDialog.h"
#include "ui/CRecentFileList.h"
#include "ui/CRunPanel.h"
#include "ui/CStationPanel.h"
#include "ui/CTickSource.h"

class CKestrinDoc;

// The main window. It owns the serial port and the progress dialog for the life of the program,
// carries the menu, toolbar, accelerators and status bar, runs Program Flash and the settings
// commands, and draws a run: Program Flash is a run group of one board on the chosen port (the
// window's own port, lent to it), and every tick of the window's clock copies the board's
// progress into the progress dialog and steps the group once. The board's messages are message
// boxes, and its question is the sectors and passwords dialog (the prompts'), shown inside the
// identification step.
//
// Program Flash stays disabled until the port dialog has been confirmed once; the chosen port
// is not stored, so every start of the program begins with it disabled, and the status bar and
// the Program button say so. A .out file dropped on the window, or one of the recent files of
// the Device menu, starts Program Flash as if chosen in its dialog. Program Several Ports runs
// the boards of several ports at once in a dialog of its own.
//
// File > Open Job... (or `kestrin --job JOB`) turns the window into a production station: the
// client area becomes the station's tiles, and the engineering menus, toolbar and shortcuts
// are hidden until File > Leave Station Mode (or closing the window) stops the station.
//
// The client area is the run panel: the port, home directory, COFF file and device, and the
// log of every status text and message (messages reach it from whoever shows them, through
// RunPanel().Log()).
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // Answers a file question: the full path chosen, or std::nullopt when the user cancelled.
  // initialFolder may be empty (the dialog's own default then).
  using FileChooser = std::function<std::optional<std::string>(const std::string& initialFolder)>;

  // prompts and settings must outlive the window; opener opens the device that stands for COMn.
  CMainFrame(IPrompts& prompts, ISettingsStore& settings, SerialLineOpener opener,
             QWidget* parent = nullptr);
  ~CMainFrame() override;

  int OnCreate();  // 0; -1 when the window cannot be built
  void UpdateFrameTitle(const CKestrinDoc& document);

  void OnProgramFlash();
  void OnUpdateProgramFlash();
  void OnProgramSeveralPorts();
  void OnTimer();
  void OnPortSettings();
  void OnSetHomeDirectory();
  void OnViewReceivedCharacters();
  void OnOpenJob();
  void OnLeaveStationMode();

  // Station mode from the job at path; a job that cannot run is one error message, and the
  // window stays as it was.
  bool OpenJob(const std::string& path);
  // nullptr outside station mode.
  CStationPanel* Station() const { return m_pStation; }

  // Program Flash with path as its file, as if chosen in the dialog; nothing while Program
  // Flash is disabled.
  void ProgramFile(const std::string& path);

  // The action of a command id (nullptr for an unknown id), and the toolbar's button for it.
  QAction* Action(int id) const;
  QWidget* ToolButton(int id) const;
  QLabel* Indicator(int id) const;
  CProgressDialog& ProgressDialog() { return m_progressDialog; }
  CSerialCommPort& SerialPort() { return m_serialPort; }
  // The last run started (nullptr before the first), and the file it programs.
  const CRunGroup* Run() const { return m_run.get(); }
  std::string RunFile() const;
  int PortNumber() const { return m_nPortNumber; }  // 0 until a port is chosen
  CRunPanel& RunPanel() { return *m_pRunPanel; }
  QLabel* IdleText() const { return m_pIdleText; }
  QMenu* DeviceMenu() const { return m_pDeviceMenu; }

  // The file and folder dialogs of Program Flash and Set Home Directory, and the yes-or-no
  // question about a folder without a kernel; replaceable so a test can answer them.
  FileChooser m_chooseCoffFile;
  FileChooser m_chooseHomeFolder;
  FileChooser m_chooseJobFile;
  // The line of a station slot's port, by the slot's name (its SlotDevice, by default).
  CStation::LineOpenerOf m_stationLines;
  std::function<bool(const std::string& question)> m_askYesNo;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  QAction* AddAction(int id, const QString& text, const QString& prompt);
  void CreateMenu();
  void ShowEngineering(bool shown);
  void CreateToolBar();
  void CreateStatusBar();
  void RefreshIndicators();
  QSize InitialSize() const;
  void ShowProgress();
  void Redraw();
  void CopyStatus(const std::string& status);
  void RunProgressDialog();
  void LogPlan(const RunPlan& plan);
  RunRequest Request(const std::string& file);
  StepMode RunMode() const;
  std::optional<std::string> ChooseFileToProgram();
  std::optional<std::string> ChooseCoffFile(const std::string& lastFolder);
  void FileChosen(const std::string& path);
  void OpenRecentFile(const std::string& path);
  void RebuildRecentFiles();
  void RefreshPanel();
  void ApplyToolbarArtwork();
  std::optional<std::string> DroppedCoffFile(const QMimeData& mime) const;
  bool KeepFolderWithoutKernel(const std::string& folder);
  std::string DeviceOf(int port) const;

  IPrompts& m_prompts;
  CSingleBoardMessages m_boardMessages;  // the run's board, told through m_prompts
  ISettingsStore& m_settings;
  CFileChooser m_fileChooser;
  CRecentFileList m_recentFiles;

  SerialLineOpener m_opener;
  CSerialCommPort m_serialPort;
  CProgressDialog m_progressDialog;
  int32_t m_nPortNumber = 0;  // COM1..COM4 as chosen in the port dialog; 0 before
  int32_t m_nPortChosen = 0;
  QToolBar* m_pToolBar = nullptr;

  // Declared after the port it borrows and the tick source its port tells news to.
  CTickSource m_ticks;
  std::unique_ptr<CRunGroup> m_run;
  std::chrono::steady_clock::time_point m_lastRedraw;
  QTimer m_redrawTimer;
  std::map<int, QAction*> m_actions;
  std::map<int, QLabel*> m_indicators;
  CKeyLockState m_keyLocks;
  QLabel* m_pIdleText = nullptr;
  QMenu* m_pDeviceMenu = nullptr;
  QMenu* m_pEditMenu = nullptr;
  CStationPanel* m_pStation = nullptr;  // the client area in station mode
  QString m_engineeringTitle;           // the title to give back on leaving station mode
  QWidget* m_pView = nullptr;           // the client area otherwise, kept while a station runs
  std::vector<QAction*> m_recentActions;
  CRunPanel* m_pRunPanel = nullptr;
  // A file dropped on the window or taken from the recent files, for the next Program Flash.
  std::optional<std::string> m_pendingFile;
};
