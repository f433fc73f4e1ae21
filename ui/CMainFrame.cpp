#include "ui/CMainFrame.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/HomeDirectory.h"
#include "platform/Paths.h"
#include "platform/SettingsNames.h"
#include "platform/SharedTexts.h"
#include "ui/CKestrinDoc.h"
#include "ui/CPortDialog.h"
#include "ui/res/Artwork.h"
#include "ui/res/ResourceIds.h"

namespace {

using settings_names::kLastFolder;
using settings_names::kProfileSection;

// The indicators follow the keyboard's lights; a light changes when a key is pressed, so a
// quarter of a second is quick enough to look immediate.
constexpr int kIndicatorRefreshMs = 250;

std::optional<std::string> RunFileDialog(QFileDialog& dialog) {
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::optional<std::string> ChooseCoffFile(const std::string& initialFolder) {
  QFileDialog dialog(nullptr, QStringLiteral("Select the COFF file to be programmed "),
                     QFile::decodeName(initialFolder.c_str()));
  dialog.setNameFilters({QStringLiteral("Coff Files (*.out)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("out"));
  return RunFileDialog(dialog);
}

// Any existing file will do: its folder becomes the home directory.
std::optional<std::string> ChooseHomeFile(const std::string& initialFolder) {
  QFileDialog dialog(nullptr, QString(), QFile::decodeName(initialFolder.c_str()));
  return RunFileDialog(dialog);
}

}  // namespace

CMainFrame::CMainFrame(IPrompts& prompts, ISettingsStore& settings, SerialLineOpener opener,
                       QWidget* parent)
    : QMainWindow(parent),
      m_chooseCoffFile(ChooseCoffFile),
      m_chooseHomeFile(ChooseHomeFile),
      m_prompts(prompts),
      m_settings(settings),
      m_programmer(prompts, settings),
      m_serialPort(prompts, std::move(opener)),
      m_progressDialog(this),
      m_ticks([this] { OnTimer(); }) {
  m_programmer.m_nPortNumber = 0;
  setWindowIcon(artwork::AppIcon());
  resize(640, 480);
}

// A run cannot be in progress here: the progress dialog is modal, so the window cannot close
// during one. The members' destructors release the rest.
CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate() {
  CreateActions();
  CreateToolBar();
  CreateStatusBar();
  CreateMenu();
  m_nPortChosen = 0;
  OnUpdateProgramFlash();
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
  QAction* program = AddAction(
      res::ID_PROGRAM_FLASH, QStringLiteral("&Program Flash\tCtrl+P"),
      QStringLiteral("Program the flash on the Target DSP\nProgram the flash on the Target DSP"));
  program->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(program, &QAction::triggered, this, [this] { OnProgramFlash(); });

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
  QMenu* device = menuBar()->addMenu(QStringLiteral("&Device"));
  device->addAction(Action(res::ID_PROGRAM_FLASH));
  device->addSeparator();
  device->addAction(Action(res::ID_APP_EXIT));
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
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
    action->setIcon(QIcon(artwork::ToolbarImage(static_cast<int>(index))));
    action->setIconVisibleInMenu(false);
    m_pToolBar->addAction(action);
    m_pToolBar->widgetForAction(action)->setFixedSize(artwork::kButtonWidth,
                                                      artwork::kButtonHeight);
  }
}

void CMainFrame::CreateStatusBar() {
  // The message pane: prompts cover it while the pointer is on a command.
  statusBar()->addWidget(new QLabel(QStringLiteral("Ready")), 1);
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
  m_indicatorTimer.setInterval(kIndicatorRefreshMs);
  connect(&m_indicatorTimer, &QTimer::timeout, this, [this] { RefreshIndicators(); });
  m_indicatorTimer.start();
}

// Unlit when the platform does not tell the state.
void CMainFrame::RefreshIndicators() {
  const std::array<std::pair<int, CKeyLockState::Lock>, 3> locks = {
      {{res::ID_INDICATOR_CAPS, CKeyLockState::Lock::Caps},
       {res::ID_INDICATOR_NUM, CKeyLockState::Lock::Num},
       {res::ID_INDICATOR_SCRL, CKeyLockState::Lock::Scroll}}};
  for (const auto& [id, lock] : locks) {
    m_indicators[id]->setEnabled(m_keyLocks.IsOn(lock).value_or(false));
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

void CMainFrame::OnUpdateProgramFlash() {
  Action(res::ID_PROGRAM_FLASH)->setEnabled(m_nPortChosen != 0);
}

void CMainFrame::OnProgramFlash() {
  std::string lastFolder;
  if (m_settings.Read(SettingsScope::User, kProfileSection, kLastFolder, lastFolder) !=
      SettingsStatus::Ok) {
    lastFolder.clear();
  }
  const std::optional<std::string> chosen = m_chooseCoffFile(lastFolder);
  if (!chosen) {
    return;
  }
  m_programmer.m_strUserFilePath = *chosen;
  // Remembering the folder is a convenience: a store that refuses it costs the user nothing
  // but the next dialog's starting place.
  m_settings.Write(SettingsScope::User, kProfileSection, kLastFolder,
                   paths::FolderOfChosenFile(*chosen));
  m_programmer.m_nPercentDone = 0;
  m_programmer.m_pPort = &m_serialPort;
  if (m_programmer.Start() == 0) {
    m_prompts.Message(shared_texts::kCouldNotStart, MessageKind::Warning, "");
    return;
  }
  if (!m_ticks.Start()) {
    m_prompts.Message(
        "Failed to start a windows system timer ! \n System is probably low in resources",
        MessageKind::Warning, "");
  }
  RunProgressDialog();
}

void CMainFrame::RunProgressDialog() {
  m_progressDialog.m_nDone = 0;
  if (m_progressDialog.DoModal() == res::IDCANCEL) {
    m_ticks.Stop();
    m_programmer.Stop();
  }
}

// What a tick shows is what the previous step left. Once the programmer has finished (its stop
// state has already closed the port), the tick ends the dialog instead of stepping.
void CMainFrame::OnTimer() {
  CopyStatus();
  m_progressDialog.UpdateProgress(m_programmer.m_nPercentDone);
  if (m_programmer.m_nFinished == 0) {
    m_programmer.Step();
    return;
  }
  m_ticks.Stop();
  m_progressDialog.m_nDone = 1;
  m_progressDialog.accept();
}

void CMainFrame::CopyStatus() {
  const std::size_t length = strnlen(m_programmer.m_szStatus, sizeof(m_programmer.m_szStatus));
  const std::size_t copied = std::min(length, sizeof(m_progressDialog.m_szStatus) - 1);
  std::memcpy(m_progressDialog.m_szStatus, m_programmer.m_szStatus, copied);
  m_progressDialog.m_szStatus[copied] = '\0';
}

void CMainFrame::OnPortSettings() {
  CPortDialog dialog(m_settings, CSerialDeviceList().List(), this);
  dialog.m_nPort = m_programmer.m_nPortNumber == 0 ? 0 : m_programmer.m_nPortNumber - 1;
  if (dialog.DoModal() != res::IDOK) {
    return;
  }
  m_programmer.m_nPortNumber = dialog.m_nPort + 1;
  m_nPortChosen = 1;
  OnUpdateProgramFlash();
}

void CMainFrame::OnSetHomeDirectory() {
  const std::optional<std::string> chosen = m_chooseHomeFile(std::string());
  if (!chosen) {
    return;
  }
  const char* failure = nullptr;
  std::string detail;
  if (!home_directory::Write(m_settings, paths::FolderOfChosenFile(*chosen), failure, detail)) {
    m_prompts.Message(failure, MessageKind::Warning, detail);
  }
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
  m_prompts.Message(text, MessageKind::Information, "");
}
