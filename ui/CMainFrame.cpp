#include "ui/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/HomeDirectory.h"
#include "platform/Paths.h"
#include "platform/SettingsNames.h"
#include "platform/SharedTexts.h"
#include "programmer/CFlashProgrammer.h"
#include "programmer/CStationSetup.h"
#include "serial/ComPorts.h"
#include "serial/DeviceLine.h"
#include "serial/SlotDevice.h"
#include "ui/CCoffSummary.h"
#include "ui/CKestrinDoc.h"
#include "ui/CKestrinView.h"
#include "ui/CPortDialog.h"
#include "ui/CReceivedCharsDialog.h"
#include "ui/CSeveralPortsDialog.h"
#include "ui/res/Artwork.h"
#include "ui/res/ResourceIds.h"

namespace {

using settings_names::kLastFolder;
using settings_names::kProfileSection;

const char* const kIdleText = "Ready";
// Why Program Flash is grey, and where the user chooses a port.
const char* const kPortMenuPath = "Edit > Port Settings (Ctrl+S)";

// The first of the recent files' commands, as the classic framework numbers them.
constexpr int kFirstRecentFileId = 57616;

bool AskYesNo(const std::string& question) {
  return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Kestrin"),
                               QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

bool Exists(const std::string& path) {
  return QFileInfo::exists(QFile::decodeName(path.c_str()));
}

}  // namespace

CMainFrame::CMainFrame(IPrompts& prompts, ISettingsStore& settings, SerialLineOpener opener,
                       QWidget* parent)
    : QMainWindow(parent),
      m_chooseCoffFile(
          [this](const std::string& folder) { return m_fileChooser.OpenCoffFile(folder); }),
      m_chooseHomeFolder([this](const std::string& folder) {
        return m_fileChooser.ChooseFolder("Set Home Directory", folder);
      }),
      m_chooseJobFile(
          [this](const std::string& folder) { return m_fileChooser.OpenJobFile(folder); }),
      m_stationLines([](const std::string& slot) {
        return DeviceLineOpener([slot](int) { return SlotDevice(slot); });
      }),
      m_askYesNo(AskYesNo),
      m_prompts(prompts),
      m_boardMessages(prompts, [this](const RunPlan& plan) { LogPlan(plan); }),
      m_settings(settings),
      m_fileChooser(settings),
      m_recentFiles(settings),
      m_opener(opener),
      m_serialPort(prompts, std::move(opener)),
      m_progressDialog(this),
      // Once the run is over, one more tick shows its end and closes the progress dialog.
      m_ticks([this] { OnTimer(); },
              [this] {
                return m_run->Running() ? m_run->NextStepAt()
                                        : CTickSource::Clock::time_point::min();
              }) {
  m_serialPort.SetNewsHandler(m_ticks.NewsHandler());
  m_redrawTimer.setSingleShot(true);
  connect(&m_redrawTimer, &QTimer::timeout, this, [this] { Redraw(); });
  setWindowIcon(artwork::AppIcon());
  resize(InitialSize());
  m_pRunPanel = new CRunPanel(this);  // moves into the view when the window is built
  m_pRunPanel->m_onChoosePort = [this] { Action(res::ID_PORT_SETTINGS)->trigger(); };
  m_pRunPanel->m_onSetHome = [this] { Action(res::ID_SET_HOME_DIRECTORY)->trigger(); };
  m_pRunPanel->Log().m_chooseSaveFile = [this](const std::string& suggested) {
    return m_fileChooser.SaveTextFile("Save Log", suggested);
  };
}

// A run cannot be in progress here: the progress dialog is modal, so the window cannot close
// during one. A station can: its ports close first, and the view it covered goes with the
// window.
CMainFrame::~CMainFrame() {
  OnLeaveStationMode();
}

int CMainFrame::OnCreate() {
  CreateActions();
  CreateToolBar();
  CreateStatusBar();
  CreateMenu();
  m_pView = new CKestrinView(m_pRunPanel);
  setCentralWidget(m_pView);
  setAcceptDrops(true);
  connect(&m_progressDialog, &QDialog::rejected, m_pRunPanel, &CRunPanel::RunCancelled);
  m_nPortChosen = 0;
  OnUpdateProgramFlash();
  RefreshPanel();
  const std::vector<std::string> recent = m_recentFiles.Files();
  m_pRunPanel->ShowCoffFile(recent.empty() ? std::string() : recent.front());
  return 0;
}

void CMainFrame::UpdateFrameTitle(const CKestrinDoc& document) {
  setWindowTitle(document.GetTitle() + QStringLiteral(" - Kestrin"));
}

QAction* CMainFrame::AddAction(int id, const QString& text, const QString& prompt) {
  auto* action = new QAction(text, this);
  action->setData(id);
  const qsizetype newline = prompt.indexOf(QLatin1Char('\n'));
  action->setStatusTip(prompt.left(newline));
  if (newline >= 0) {
    action->setToolTip(prompt.mid(newline + 1));
  }
  // Shortcuts must work whichever widget of the window has the focus.
  addAction(action);
  m_actions[id] = action;
  return action;
}

void CMainFrame::CreateActions() {
  QAction* job = AddAction(res::ID_OPEN_JOB, QStringLiteral("Open &Job..."),
                           QStringLiteral("Run a production station from its job file\nOpen Job"));
  connect(job, &QAction::triggered, this, [this] { OnOpenJob(); });
  QAction* leave =
      AddAction(res::ID_LEAVE_STATION_MODE, QStringLiteral("&Leave Station Mode"),
                QStringLiteral("Stop the station and go back to the engineering window\n"
                               "Leave Station Mode"));
  leave->setVisible(false);
  connect(leave, &QAction::triggered, this, [this] { OnLeaveStationMode(); });

  QAction* program = AddAction(
      res::ID_PROGRAM_FLASH, QStringLiteral("&Program Flash\tCtrl+P"),
      QStringLiteral("Program the flash on the Target DSP\nProgram the flash on the Target DSP"));
  program->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(program, &QAction::triggered, this, [this] { OnProgramFlash(); });

  QAction* several =
      AddAction(res::ID_PROGRAM_SEVERAL_PORTS, QStringLiteral("Program Se&veral Ports..."),
                QStringLiteral("Program the boards on several ports at once\n"
                               "Program the boards on several ports at once"));
  connect(several, &QAction::triggered, this, [this] { OnProgramSeveralPorts(); });

  QAction* exit = AddAction(res::ID_APP_EXIT, QStringLiteral("E&xit"),
                            QStringLiteral("Quit the application\nQuit the application"));
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QAction* port = AddAction(
      res::ID_PORT_SETTINGS, QStringLiteral("Port &Settings\t Ctrl+S"),
      QStringLiteral(
          "Choose communication port  \n Choose the serial port to communicate with the target"));
  port->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(port, &QAction::triggered, this, [this] { OnPortSettings(); });

  QAction* home = AddAction(res::ID_SET_HOME_DIRECTORY, QStringLiteral("Set Home Directory"),
                            QStringLiteral("Set Home Directory"));
  connect(home, &QAction::triggered, this, [this] { OnSetHomeDirectory(); });

  QAction* received =
      AddAction(res::ID_VIEW_RECEIVED_CHARACTERS, QStringLiteral("&View Received Characters"),
                QStringLiteral("View Received Characters \n View Received Characters"));
  connect(received, &QAction::triggered, this, [this] { OnViewReceivedCharacters(); });

  // The application handles About; it connects to this action.
  AddAction(res::ID_APP_ABOUT, QStringLiteral("&About Kestrin..."),
            QStringLiteral("Display program information and version number\nAbout"));
}

void CMainFrame::CreateMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(Action(res::ID_OPEN_JOB));
  file->addAction(Action(res::ID_LEAVE_STATION_MODE));
  QMenu* device = menuBar()->addMenu(QStringLiteral("&Device"));
  m_pDeviceMenu = device;
  device->addAction(Action(res::ID_PROGRAM_FLASH));
  device->addAction(Action(res::ID_PROGRAM_SEVERAL_PORTS));
  device->addSeparator();
  device->addAction(Action(res::ID_APP_EXIT));
  RebuildRecentFiles();
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  m_pEditMenu = edit;
  edit->addAction(Action(res::ID_PORT_SETTINGS));
  edit->addAction(Action(res::ID_SET_HOME_DIRECTORY));
  edit->addAction(Action(res::ID_VIEW_RECEIVED_CHARACTERS));
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(Action(res::ID_APP_ABOUT));
}

void CMainFrame::CreateToolBar() {
  m_pToolBar = addToolBar(QStringLiteral("Toolbar"));
  m_pToolBar->setObjectName(QStringLiteral("toolbar"));
  m_pToolBar->setIconSize(QSize(artwork::kButtonWidth, artwork::kButtonHeight));
  m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
  m_pToolBar->setMovable(true);
  m_pToolBar->setFloatable(true);
  const std::array<int, 3> buttons = {res::ID_PORT_SETTINGS, res::ID_PROGRAM_FLASH,
                                      res::ID_APP_EXIT};
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    if (index > 0) {
      m_pToolBar->addSeparator();
    }
    QAction* action = Action(buttons[index]);
    // The picture carries its caption; in a menu it would only be squeezed.
    action->setIconVisibleInMenu(false);
    m_pToolBar->addAction(action);
    m_pToolBar->widgetForAction(action)->setFixedSize(artwork::kButtonWidth,
                                                      artwork::kButtonHeight);
  }
  ApplyToolbarArtwork();
}

// Drawn for the palette in use: dark ink on a light desktop, light ink on a dark one, and sharp
// at every scale the screens may ask for.
void CMainFrame::ApplyToolbarArtwork() {
  const bool onDark = palette().color(QPalette::Window).lightness() < 128;
  const std::array<int, 3> buttons = {res::ID_PORT_SETTINGS, res::ID_PROGRAM_FLASH,
                                      res::ID_APP_EXIT};
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    Action(buttons[index])->setIcon(artwork::ToolbarIcon(static_cast<int>(index), onDark));
  }
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && m_pToolBar != nullptr) {
    ApplyToolbarArtwork();
  }
}

void CMainFrame::CreateStatusBar() {
  // The message pane: prompts cover it while the pointer is on a command.
  m_pIdleText = new QLabel(QString::fromLatin1(kIdleText));
  statusBar()->addWidget(m_pIdleText, 1);
  const std::array<std::pair<int, const char*>, 3> indicators = {
      {{res::ID_INDICATOR_CAPS, "CAP"},
       {res::ID_INDICATOR_NUM, "NUM"},
       {res::ID_INDICATOR_SCRL, "SCRL"}}};
  for (const auto& [id, text] : indicators) {
    auto* indicator = new QLabel(QString::fromLatin1(text));
    indicator->setFrameShape(QFrame::Panel);
    indicator->setFrameShadow(QFrame::Sunken);
    indicator->setAlignment(Qt::AlignCenter);
    indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) +
                               8);
    statusBar()->addPermanentWidget(indicator);
    m_indicators[id] = indicator;
  }
  RefreshIndicators();
  QApplication::instance()->installEventFilter(this);
}

// A lock key changes its state only when a key goes down or up, and one pressed while another
// program had the keyboard shows when this one becomes active again; nothing else needs a look,
// so an idle window asks the window system nothing.
// The COM mapping may have changed while another program had the user (`kestrin-cli ports
// --map`, a second window): the panel's port row is read again whenever this one comes back.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
      type == QEvent::ApplicationStateChange) {
    RefreshIndicators();
  }
  if (type == QEvent::ApplicationStateChange && m_pRunPanel != nullptr &&
      QGuiApplication::applicationState() == Qt::ApplicationActive) {
    RefreshPanel();
  }
  return QMainWindow::eventFilter(watched, event);
}

// 720 by 540 where the screen has room; on a small screen, or at a large scale factor, no more
// than fits, so that the frame and its buttons open inside the screen.
QSize CMainFrame::InitialSize() const {
  const QSize wanted(720, 540);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return wanted;
  }
  const QSize room = screen->availableGeometry().size() * 9 / 10;
  return wanted.boundedTo(room);
}

// On: the name; off: the name greyed; unknown (the window system does not tell): blank, since
// a greyed name would claim "off".
void CMainFrame::RefreshIndicators() {
  const std::array<std::tuple<int, CKeyLockState::Lock, const char*>, 3> locks = {
      {{res::ID_INDICATOR_CAPS, CKeyLockState::Lock::Caps, "CAP"},
       {res::ID_INDICATOR_NUM, CKeyLockState::Lock::Num, "NUM"},
       {res::ID_INDICATOR_SCRL, CKeyLockState::Lock::Scroll, "SCRL"}}};
  for (const auto& [id, lock, name] : locks) {
    const std::optional<bool> on = m_keyLocks.IsOn(lock);
    m_indicators[id]->setText(on ? QString::fromLatin1(name) : QString());
    m_indicators[id]->setEnabled(on.value_or(false));
  }
}

QAction* CMainFrame::Action(int id) const {
  const auto found = m_actions.find(id);
  return found == m_actions.end() ? nullptr : found->second;
}

QWidget* CMainFrame::ToolButton(int id) const {
  QAction* action = Action(id);
  return action != nullptr && m_pToolBar != nullptr ? m_pToolBar->widgetForAction(action) : nullptr;
}

QLabel* CMainFrame::Indicator(int id) const {
  const auto found = m_indicators.find(id);
  return found == m_indicators.end() ? nullptr : found->second;
}

// While disabled, the status bar's idle text and the button's tooltip say why.
void CMainFrame::OnUpdateProgramFlash() {
  const bool enabled = m_nPortChosen != 0;
  QAction* program = Action(res::ID_PROGRAM_FLASH);
  program->setEnabled(enabled);
  const QString tip = QStringLiteral("Program the flash on the Target DSP");
  const QString menuPath = QString::fromLatin1(kPortMenuPath);
  program->setToolTip(enabled ? tip : tip + QStringLiteral("\nChoose a port first: ") + menuPath);
  if (m_pIdleText != nullptr) {
    m_pIdleText->setText(enabled ? QString::fromLatin1(kIdleText)
                                 : QStringLiteral("Ready. Program Flash needs a port first: ") +
                                       menuPath);
  }
  for (QAction* recent : m_recentActions) {
    recent->setEnabled(enabled);
  }
}

// The previous run's group goes first: its board lent the window's port, now closed.
void CMainFrame::OnProgramFlash() {
  const std::optional<std::string> chosen = ChooseFileToProgram();
  if (!chosen) {
    return;
  }
  FileChosen(*chosen);
  const RunRequest request = Request(*chosen);
  m_run.reset();
  m_run = std::make_unique<CRunGroup>(m_settings, m_boardMessages);
  BoardLine line;
  line.name = "COM" + std::to_string(m_nPortNumber);
  line.devicePath = DeviceOf(m_nPortNumber);
  line.portNumber = m_nPortNumber;
  m_run->Add(line, m_opener, &m_serialPort);
  if (m_run->Start(request, m_ticks.NewsHandler()) == 0) {
    return;  // the board has said why, and "Could not start Programmer !"
  }
  if (!m_ticks.Start(request.mode)) {
    m_prompts.Message(CTickSource::kStartFailed, MessageKind::Warning, "");
  }
  RunProgressDialog();
}

// The plan is made inside a step, after statuses that no tick has logged yet (identifying,
// the DIN): they go first, so that the log tells the run in its order.
void CMainFrame::LogPlan(const RunPlan& plan) {
  if (m_run) {
    m_pRunPanel->Observe(m_run->Progress(0));
  }
  m_pRunPanel->Log().AddNote("Plan: " + plan.Text());
}

std::string CMainFrame::RunFile() const {
  return m_run ? m_run->Request().userFilePath : std::string();
}

// The file dialog opens in the folder of the last file chosen.
std::optional<std::string> CMainFrame::ChooseFileToProgram() {
  std::string lastFolder;
  if (m_settings.Read(SettingsScope::User, kProfileSection, kLastFolder, lastFolder) !=
      SettingsStatus::Ok) {
    lastFolder.clear();
  }
  const std::optional<std::string> chosen = ChooseCoffFile(lastFolder);
  if (chosen) {
    // Remembering the folder is a convenience: a store that refuses it costs the user nothing
    // but the next dialog's starting place.
    m_settings.Write(SettingsScope::User, kProfileSection, kLastFolder,
                     paths::FolderOfChosenFile(*chosen));
  }
  return chosen;
}

RunRequest CMainFrame::Request(const std::string& file) {
  RunRequest request;
  request.userFilePath = file;
  request.mode = RunMode();
  return request;
}

StepMode CMainFrame::RunMode() const {
  std::string mode;
  m_settings.Read(SettingsScope::User, kProfileSection, settings_names::kStepMode, mode);
  return mode == settings_names::kStepModeFixedTick ? StepMode::FixedTick : StepMode::Event;
}

// Every port of COM1..COM4 may take part, so this needs no port chosen first.
void CMainFrame::OnProgramSeveralPorts() {
  CSeveralPortsDialog dialog(m_prompts, m_settings, m_opener, m_pRunPanel->Log(), RunMode(), this);
  dialog.m_chooseCoffFile = [this] { return ChooseFileToProgram(); };
  dialog.m_chooseRecordFile = [this](const std::string& suggested) {
    return m_fileChooser.AppendRecordFile("Save Record", suggested);
  };
  dialog.DoModal();
}

void CMainFrame::RunProgressDialog() {
  m_progressDialog.m_nDone = 0;
  const int result = m_progressDialog.DoModal();
  // A redraw put off for this run must not paint the next run's fresh dialog.
  m_redrawTimer.stop();
  if (result == res::IDCANCEL) {
    m_ticks.Stop();
    m_run->Interrupt();
  }
}

// What a tick shows is what the previous step left. Once the run is over (its stop state has
// already closed the port), the tick shows the end and closes the dialog instead of stepping.
void CMainFrame::OnTimer() {
  // The log keeps every status text, however few of them the dialog has time to show.
  m_pRunPanel->Observe(m_run->Progress(0));
  if (m_run->Running()) {
    ShowProgress();
    m_run->Step();
    return;
  }
  Redraw();
  m_ticks.Stop();
  const std::optional<BoardOutcome> outcome = m_run->Outcome(0);
  if (outcome && outcome->result == RunResult::Cancelled) {
    m_pRunPanel->Log().AddNote("Cancelled at the sectors and passwords dialog");
  }
  m_progressDialog.m_nDone = 1;
  m_progressDialog.accept();
}

// About 30 redraws a second are all the eye can follow; a fast run must not spend the window
// thread on painting. A redraw that comes too soon is put off, never dropped, so the run's
// latest state always shows, inside a nested message loop too.
void CMainFrame::ShowProgress() {
  constexpr std::chrono::milliseconds kRedrawInterval{33};
  const auto since = std::chrono::steady_clock::now() - m_lastRedraw;
  if (since >= kRedrawInterval) {
    Redraw();
  } else if (!m_redrawTimer.isActive()) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kRedrawInterval - since);
    m_redrawTimer.start(static_cast<int>(wait.count()));
  }
}

void CMainFrame::Redraw() {
  m_redrawTimer.stop();
  m_lastRedraw = std::chrono::steady_clock::now();
  const BoardProgress progress = m_run->Progress(0);
  CopyStatus(progress.status);
  m_progressDialog.UpdateProgress(progress.percent);
}

void CMainFrame::CopyStatus(const std::string& status) {
  const std::size_t copied = std::min(status.size(), sizeof(m_progressDialog.m_szStatus) - 1);
  std::memcpy(m_progressDialog.m_szStatus, status.data(), copied);
  m_progressDialog.m_szStatus[copied] = '\0';
}

void CMainFrame::OnPortSettings() {
  CPortDialog dialog(m_settings, ListSerialDevices(), this);
  dialog.m_nPort = m_nPortNumber == 0 ? 0 : m_nPortNumber - 1;
  if (dialog.DoModal() != res::IDOK) {
    return;
  }
  m_nPortNumber = dialog.m_nPort + 1;
  m_nPortChosen = 1;
  OnUpdateProgramFlash();
  RefreshPanel();
}

// A folder is chosen as itself. One without the kernel is most likely a slip (the folder above
// or below the right one), so the user is asked before it is kept.
void CMainFrame::OnSetHomeDirectory() {
  std::string current;
  const char* unused = nullptr;
  home_directory::Read(m_settings, current, unused);
  const std::optional<std::string> chosen = m_chooseHomeFolder(current);
  if (!chosen) {
    return;
  }
  const std::string folder = paths::WithFinalSeparator(*chosen);
  if (!Exists(CFlashProgrammer::KernelFile(folder)) && !KeepFolderWithoutKernel(folder)) {
    return;
  }
  const char* failure = nullptr;
  std::string detail;
  if (!home_directory::Write(m_settings, folder, failure, detail)) {
    m_prompts.Message(failure, MessageKind::Warning, detail);
  }
  RefreshPanel();
}

bool CMainFrame::KeepFolderWithoutKernel(const std::string& folder) {
  const std::string kernel = CFlashProgrammer::KernelFile(folder).substr(folder.size());
  return m_askYesNo("The folder " + folder + " holds no " + kernel +
                    ", so a run started with it as the home directory stops before it reaches "
                    "the board.\n\nKeep it as the home directory anyway?");
}

// Takes what it shows: the bytes are gone from the receive ring afterwards.
void CMainFrame::OnViewReceivedCharacters() {
  const uint32_t count = m_serialPort.ReceivedCount();
  if (count == 0) {
    m_prompts.Message("No chars in RX buffer", MessageKind::Information, "");
    return;
  }
  std::string text = "There are " + std::to_string(count) + "characters received. These are: \n";
  for (uint32_t taken = 0; taken < count; ++taken) {
    uint8_t byte = 0;
    if (m_serialPort.ReadByte(byte) == 0) {
      break;
    }
    char formatted[8];
    std::snprintf(formatted, sizeof(formatted), "0x%02x \t", static_cast<unsigned>(byte));
    text += formatted;
  }
  CReceivedCharsDialog dialog(QString::fromStdString(text), this);
  dialog.DoModal();
}

void CMainFrame::ProgramFile(const std::string& path) {
  if (!Action(res::ID_PROGRAM_FLASH)->isEnabled() || m_pStation != nullptr) {
    return;
  }
  m_pendingFile = path;
  OnProgramFlash();
}

std::optional<std::string> CMainFrame::ChooseCoffFile(const std::string& lastFolder) {
  std::optional<std::string> pending;
  pending.swap(m_pendingFile);
  return pending ? pending : m_chooseCoffFile(lastFolder);
}

// Only a file that loads goes on the recent files: one that cannot be programmed is no
// shortcut.
void CMainFrame::FileChosen(const std::string& path) {
  if (CCoffSummary(path).m_bLoaded) {
    m_recentFiles.Add(path);
    RebuildRecentFiles();
  }
  m_pRunPanel->RunStarting(path, m_nPortNumber, DeviceOf(m_nPortNumber));
}

// A file that has gone since is taken off the list, as the classic recent-file list does.
void CMainFrame::OpenRecentFile(const std::string& path) {
  if (!Exists(path)) {
    m_recentFiles.Remove(path);
    RebuildRecentFiles();
    m_prompts.Message(
        path + "\nThis file no longer exists; it has been taken off the recent files.",
        MessageKind::Warning, "");
    return;
  }
  ProgramFile(path);
}

// The recent files sit between Program Flash and Exit, numbered 1 to 4, each with its own
// separator below; with none, the menu is as it always was.
void CMainFrame::RebuildRecentFiles() {
  for (QAction* action : m_recentActions) {
    m_pDeviceMenu->removeAction(action);
    action->deleteLater();
  }
  m_recentActions.clear();
  const std::vector<std::string> files = m_recentFiles.Files();
  QAction* exit = Action(res::ID_APP_EXIT);
  for (std::size_t index = 0; index < files.size(); ++index) {
    const QString name = QDir::toNativeSeparators(QFile::decodeName(files[index].c_str()));
    auto* action = new QAction(QStringLiteral("&%1 %2").arg(index + 1).arg(name), this);
    action->setData(kFirstRecentFileId + static_cast<int>(index));
    action->setStatusTip(QStringLiteral("Program the flash with %1").arg(name));
    connect(action, &QAction::triggered, this,
            [this, path = files[index]] { OpenRecentFile(path); });
    m_recentActions.push_back(action);
  }
  if (!m_recentActions.empty()) {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    m_recentActions.push_back(separator);
  }
  m_pDeviceMenu->insertActions(exit, {m_recentActions.begin(), m_recentActions.end()});
  for (QAction* action : m_recentActions) {
    action->setEnabled(m_nPortChosen != 0 || action->isSeparator());
  }
}

void CMainFrame::RefreshPanel() {
  const int port = m_nPortChosen != 0 ? m_nPortNumber : 0;
  m_pRunPanel->ShowPort(port, DeviceOf(port));
  std::string home;
  const char* failure = nullptr;
  if (home_directory::Read(m_settings, home, failure)) {
    m_pRunPanel->ShowHomeDirectory(home, Exists(CFlashProgrammer::KernelFile(home)));
  } else {
    m_pRunPanel->ShowHomeDirectory(std::string(), false);
  }
}

std::string CMainFrame::DeviceOf(int port) const {
  return com_ports::DeviceOf(m_settings, port);
}

std::optional<std::string> CMainFrame::DroppedCoffFile(const QMimeData& mime) const {
  if (!Action(res::ID_PROGRAM_FLASH)->isEnabled() || m_pStation != nullptr || !mime.hasUrls() ||
      mime.urls().size() != 1 || !mime.urls().front().isLocalFile()) {
    return std::nullopt;
  }
  const QFileInfo file(mime.urls().front().toLocalFile());
  if (!file.isFile() || file.suffix().compare(QStringLiteral("out"), Qt::CaseInsensitive) != 0) {
    return std::nullopt;
  }
  return QFile::encodeName(QDir::toNativeSeparators(file.absoluteFilePath())).toStdString();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedCoffFile(*event->mimeData())) {
    event->acceptProposedAction();
  }
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedCoffFile(*event->mimeData())) {
    event->acceptProposedAction();
  }
}

// The run starts once the drop is over: the program the file came from waits for the drop to
// finish, and a run is a modal dialog.
void CMainFrame::dropEvent(QDropEvent* event) {
  const std::optional<std::string> path = DroppedCoffFile(*event->mimeData());
  if (!path) {
    return;
  }
  event->acceptProposedAction();
  QMetaObject::invokeMethod(
      this, [this, file = *path] { ProgramFile(file); }, Qt::QueuedConnection);
}

void CMainFrame::OnOpenJob() {
  if (const std::optional<std::string> chosen = m_chooseJobFile(std::string())) {
    OpenJob(*chosen);
  }
}

// The new station is checked and its record opened before the running one (if any) stops:
// a job that cannot run leaves the window as it was. Its ports open at its first tick.
bool CMainFrame::OpenJob(const std::string& path) {
  auto setup = std::make_unique<CStationSetup>();
  std::string error;
  if (!setup->Prepare(path, m_settings, error)) {
    m_prompts.Message(error, MessageKind::Error, "");
    return false;
  }
  auto station = std::make_unique<CStationPanel>(std::move(setup), m_settings, m_stationLines);
  if (!station->Start(error)) {
    m_prompts.Message(error, MessageKind::Error, "");
    return false;
  }
  OnLeaveStationMode();
  takeCentralWidget();  // the view, kept for the way back
  m_pStation = station.release();
  // The operator's window is named after its job, as a document's window is after the document.
  m_engineeringTitle = windowTitle();
  setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName() + QStringLiteral(" - Kestrin"));
  setCentralWidget(m_pStation);
  ShowEngineering(false);
  // A scanner types wherever the keyboard is: the line it types into takes it.
  if (QLineEdit* scan = m_pStation->UnitIdEdit()) {
    scan->setFocus();
  }
  m_pIdleText->setText(QStringLiteral("Station: ") + QString::fromStdString(path));
  return true;
}

void CMainFrame::OnLeaveStationMode() {
  if (m_pStation == nullptr) {
    return;
  }
  m_pStation->Stop();
  takeCentralWidget();
  delete m_pStation;
  m_pStation = nullptr;
  setCentralWidget(m_pView);
  setWindowTitle(m_engineeringTitle);
  ShowEngineering(true);
  OnUpdateProgramFlash();
}

// The commands an operator must not reach, with their shortcuts: a hidden action takes none.
void CMainFrame::ShowEngineering(bool shown) {
  m_pDeviceMenu->menuAction()->setVisible(shown);
  m_pEditMenu->menuAction()->setVisible(shown);
  m_pToolBar->setVisible(shown);
  for (const int id : {res::ID_PROGRAM_FLASH, res::ID_PROGRAM_SEVERAL_PORTS, res::ID_PORT_SETTINGS,
                       res::ID_SET_HOME_DIRECTORY, res::ID_VIEW_RECEIVED_CHARACTERS}) {
    Action(id)->setVisible(shown);
  }
  Action(res::ID_LEAVE_STATION_MODE)->setVisible(!shown);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  OnLeaveStationMode();
  QMainWindow::closeEvent(event);
}
