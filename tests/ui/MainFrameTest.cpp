/*
 * Drives a real main frame through its actions, shortcuts, links and drops, and checks what the
 * user then sees or what is stored. The fixture gives the frame a settings store, a prompt
 * recorder and a serial line opener, and replaces the file, folder and yes/no dialogs by callbacks
 * that answer from its own members. Dialogs that stay real are answered by a ModalWatcher, which
 * must exist before the action that opens them. Program Flash is disabled until the port dialog is
 * confirmed, so tests that run it call ConfirmPortDialog first. No real device is opened: the
 * opener either fails or hands out a line in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ModalWatcher.h"
#include "TempSettings.h"
#include "platform/CIniSettingsStore.h"
#include "platform/CMemorySettingsStore.h"
#include "platform/SettingsNames.h"
#include "serial/CMemoryLine.h"
#include "support/RecordingPrompts.h"
#include "ui/CKestrinDoc.h"
#include "ui/CKeyLockState.h"
#include "ui/CMainFrame.h"
#include "ui/CPortDialog.h"
#include "ui/CReceivedCharsDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

using settings_names::kInstallPath;
using settings_names::kLastFolder;
using settings_names::kMachineKey;
using settings_names::kProfileSection;

// The null line is the failure and the reason goes back through the reference, for example "no
// device for COM1". A run started with this opener therefore ends at its start, after the file has
// been chosen and logged.
SerialLineOpener NoDevice() {
  return [](int port, std::string& reason) -> std::unique_ptr<ISerialLine> {
    reason = "no device for COM" + std::to_string(port);
    return nullptr;
  };
}

class MainFrameTest : public ::testing::Test {
 protected:
  // A derived fixture can pass another opener. The callbacks are set in the body and not in the
  // initializer list, because they use members that are declared after m_frame and are built only
  // once it exists.
  explicit MainFrameTest(SerialLineOpener opener = NoDevice())
      : m_frame(m_prompts, m_settings, std::move(opener)) {
    m_frame.OnCreate();
    m_frame.UpdateFrameTitle(CKestrinDoc());
    // Records the folder the frame proposes, then answers with m_nextChoice, where an empty
    // optional stands for Cancel. The size of m_initialFolders is thus also the number of file
    // dialogs asked for, which several tests rely on.
    m_frame.m_chooseCoffFile = [this](const std::string& folder) {
      m_initialFolders.push_back(folder);
      return m_nextChoice;
    };
    m_frame.m_chooseHomeFolder = [this](const std::string&) { return m_nextChoice; };
    m_frame.m_askYesNo = [this](const std::string& question) {
      m_questions.push_back(question);
      return m_answerYes;
    };
    m_frame.show();
    Activate();
  }

  // Shortcuts reach the active window only. The offscreen platform, unlike a window manager,
  // does not give the activation back to the window when a dialog closes.
  void Activate() {
    m_frame.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&m_frame));
  }

  // Runs the port dialog through its command; answers it with OK or Cancel.
  void ConfirmPortDialog(bool ok, int radio = 0) {
    ModalWatcher watcher([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<CPortDialog*>(modal)) {
        // The radio index counts from 0 and the port from 1, so radio 2 is COM3. It is checked
        // before Cancel too, so that a cancelled dialog has a changed selection to throw away.
        dialog->Radio(radio)->setChecked(true);
        (ok ? dialog->OkButton() : dialog->CancelButton())->click();
      }
    });
    m_frame.Action(res::ID_PORT_SETTINGS)->trigger();
  }

  std::string Stored(SettingsScope scope, const char* key, const char* name) const {
    std::string value;
    return m_settings.Read(scope, key, name, value) == SettingsStatus::Ok ? value : "<none>";
  }

  // The order of these members matters. The frame is constructed with the prompts and the
  // settings, so both are declared before it and outlive it; m_temp comes first so that it is in
  // place before the settings store is built.
  TempSettings m_temp;
  CIniSettingsStore m_settings;
  RecordingPrompts m_prompts;
  CMainFrame m_frame;
  std::optional<std::string> m_nextChoice;
  std::vector<std::string> m_initialFolders;
  std::vector<std::string> m_questions;
  bool m_answerYes = true;
};

// Looks only at the direct items of the menu with this title, and the title must include its "&".
// Separators are skipped because they carry no command id. Returns nullptr when the title or the
// id is not found.
QAction* ItemOf(QMenuBar* bar, const QString& menuTitle, int id) {
  for (QAction* menu : bar->actions()) {
    if (menu->text() != menuTitle) {
      continue;
    }
    for (QAction* item : menu->menu()->actions()) {
      if (!item->isSeparator() && item->data().toInt() == id) {
        return item;
      }
    }
  }
  return nullptr;
}

TEST_F(MainFrameTest, ProgramFlashIsDisabledEverywhereUntilThePortIsConfirmed) {
  QAction* inMenu = ItemOf(m_frame.menuBar(), QStringLiteral("&Device"), res::ID_PROGRAM_FLASH);
  ASSERT_NE(inMenu, nullptr);
  QWidget* onToolbar = m_frame.ToolButton(res::ID_PROGRAM_FLASH);
  ASSERT_NE(onToolbar, nullptr);
  const auto expectEnabled = [&](bool enabled, const char* when) {
    EXPECT_EQ(inMenu->isEnabled(), enabled) << when;
    EXPECT_EQ(onToolbar->isEnabled(), enabled) << when;
    // Ctrl+P is measured by the number of file dialogs asked for: one more when the command is
    // enabled, none when it is not. m_nextChoice is empty here, so the choice counts as cancelled
    // and no file is run.
    const std::size_t before = m_initialFolders.size();
    Activate();
    QTest::keyClick(&m_frame, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(m_initialFolders.size(), before + (enabled ? 1 : 0)) << when << ": Ctrl+P";
  };
  expectEnabled(false, "at start");
  ConfirmPortDialog(false);
  expectEnabled(false, "after Cancel");
  ConfirmPortDialog(true, 2);
  expectEnabled(true, "after OK");
  EXPECT_EQ(m_frame.PortNumber(), 3);
  // COM1 is selected in the dialog before Cancel, so the port would become 1 if the selection were
  // taken over without OK.
  ConfirmPortDialog(false, 0);
  EXPECT_EQ(m_frame.PortNumber(), 3) << "Cancel keeps the port";
  expectEnabled(true, "a later Cancel keeps it enabled");
}

// A 1600 by 1000 screen scaled twice gives the window 800 by 500 logical pixels, less a panel
// and the frame's title bar: the window must open, and be able to shrink, inside that.
TEST_F(MainFrameTest, OpensInsideTheScreenAndFitsATwiceScaledLaptopScreen) {
  const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
  EXPECT_LE(m_frame.width(), room.width());
  EXPECT_LE(m_frame.height(), room.height());
  // Takes the larger of the layout's minimum and the explicit minimum, separately for width and
  // height, since both limit how far the user can shrink the window. It may be 780 by 440 at most.
  const QSize least = m_frame.minimumSizeHint().expandedTo(m_frame.minimumSize());
  EXPECT_LE(least.width(), 800 - 20);
  EXPECT_LE(least.height(), 500 - 60);
}

// The COM map changed by another program (kestrin-cli ports) shows when the user comes back.
TEST_F(MainFrameTest, ThePortRowFollowsTheComMapWhenTheWindowIsActiveAgain) {
  ConfirmPortDialog(true);
  // Writes to the store without telling the frame. The row must still show the old device
  // afterwards, which proves that the later change comes from the activation event.
  ASSERT_EQ(
      m_settings.Write(SettingsScope::User, settings_names::kPortsSection, "COM1", "/dev/ttyUSB7"),
      SettingsStatus::Ok);
  const QLabel* row = m_frame.RunPanel().Field(CRunPanel::Row::Port);
  ASSERT_FALSE(row->text().contains(QStringLiteral("/dev/ttyUSB7")));
  // The application is active already, so Qt has no change of state to report and the event is
  // sent by hand to the application object.
  ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
  QApplicationStateChangeEvent active(Qt::ApplicationActive);
  QApplication::sendEvent(QApplication::instance(), &active);
  EXPECT_EQ(row->text(), QStringLiteral("COM1: /dev/ttyUSB7"));
}

TEST_F(MainFrameTest, PortDialogOpensOnTheCurrentPort) {
  std::vector<int> openedWith;
  const auto run = [&](int choose) {
    ModalWatcher watcher([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<CPortDialog*>(modal)) {
        // Notes every checked radio as a port number. A dialog that opens with none or with two
        // checked would make the list too short or too long, so the comparison below catches that
        // as well.
        for (int radio = 0; radio < 4; ++radio) {
          if (dialog->Radio(radio)->isChecked()) {
            openedWith.push_back(radio + 1);
          }
        }
        dialog->Radio(choose - 1)->setChecked(true);
        dialog->OkButton()->click();
      }
    });
    Activate();
    QTest::keyClick(&m_frame, Qt::Key_S, Qt::ControlModifier);
  };
  run(3);
  run(4);
  // The first dialog opens on the default COM1 and chooses 3, the second opens on 3 and chooses 4.
  // The last choice shows only in PortNumber().
  EXPECT_EQ(openedWith, (std::vector<int>{1, 3}));
  EXPECT_EQ(m_frame.PortNumber(), 4);
}

TEST_F(MainFrameTest, MenuCarriesTheCommandsWithTheirTextsAndShortcuts) {
  struct Row {
    const char* menu;
    int id;
    const char* text;
    QKeySequence shortcut;
  };
  // The text after a tab is only what the menu displays and binds no key, so the shortcut is
  // compared on its own. The space before Ctrl+S belongs to the expected text.
  const std::vector<Row> table = {
      {"&File", res::ID_OPEN_JOB, "Open &Job...", QKeySequence()},
      {"&File", res::ID_LEAVE_STATION_MODE, "&Leave Station Mode", QKeySequence()},
      {"&Device", res::ID_PROGRAM_FLASH, "&Program Flash\tCtrl+P",
       QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"&Device", res::ID_PROGRAM_SEVERAL_PORTS, "Program Se&veral Ports...", QKeySequence()},
      {"&Device", res::ID_APP_EXIT, "E&xit", QKeySequence()},
      {"&Edit", res::ID_PORT_SETTINGS, "Port &Settings\t Ctrl+S",
       QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"&Edit", res::ID_SET_HOME_DIRECTORY, "Set Home Directory", QKeySequence()},
      {"&Edit", res::ID_VIEW_RECEIVED_CHARACTERS, "&View Received Characters", QKeySequence()},
      {"&Help", res::ID_APP_ABOUT, "&About Kestrin...", QKeySequence()},
  };
  QStringList titles;
  for (QAction* menu : m_frame.menuBar()->actions()) {
    titles << menu->text();
  }
  EXPECT_EQ(titles, (QStringList{"&File", "&Device", "&Edit", "&Help"}));
  for (const Row& row : table) {
    QAction* item = ItemOf(m_frame.menuBar(), QString::fromLatin1(row.menu), row.id);
    ASSERT_NE(item, nullptr) << row.id;
    EXPECT_EQ(item->text().toStdString(), row.text);
    EXPECT_EQ(item->shortcut(), row.shortcut) << row.text;
  }
  // Program Several Ports stands right below Program Flash.
  const QList<QAction*> device = m_frame.DeviceMenu()->actions();
  // Four entries because no file has been run yet: the two program commands, a separator and Exit.
  // Recent files would add entries before Exit.
  ASSERT_EQ(device.size(), 4);
  EXPECT_EQ(device[0]->data().toInt(), res::ID_PROGRAM_FLASH);
  EXPECT_EQ(device[1]->data().toInt(), res::ID_PROGRAM_SEVERAL_PORTS);
  EXPECT_TRUE(device[2]->isSeparator());
}

TEST_F(MainFrameTest, WindowHasTheTitleToolbarAndStatusBarOfTheProgram) {
  EXPECT_EQ(m_frame.windowTitle(), QStringLiteral("Untitled - Kestrin"));

  auto* toolbar = m_frame.findChild<QToolBar*>();
  ASSERT_NE(toolbar, nullptr);
  std::vector<int> order;
  for (QAction* action : toolbar->actions()) {
    // A separator is written as 0, so one list checks both the order of the buttons and the gaps
    // between them.
    order.push_back(action->isSeparator() ? 0 : action->data().toInt());
  }
  EXPECT_EQ(order, (std::vector<int>{res::ID_PORT_SETTINGS, 0, res::ID_PROGRAM_FLASH, 0,
                                     res::ID_APP_EXIT}));
  for (int id : {res::ID_PORT_SETTINGS, res::ID_PROGRAM_FLASH, res::ID_APP_EXIT}) {
    EXPECT_EQ(m_frame.ToolButton(id)->size(), QSize(100, 44)) << id;
  }

  // The idle text must be the first label found in the status bar, because the test of the prompts
  // finds it by that same search.
  ASSERT_EQ(m_frame.statusBar()->findChild<QLabel*>(), m_frame.IdleText());
  // Until a port is confirmed the idle text is a hint about the port settings and not "Ready".
  ConfirmPortDialog(true);
  EXPECT_EQ(m_frame.IdleText()->text(), QStringLiteral("Ready"));
  // The state of the locks is not known in advance, so the expectation is computed from a reader
  // of the test's own. On gives an enabled pane with its text, off a disabled pane with its text,
  // and unknown a disabled pane without text.
  const CKeyLockState locks;
  const std::vector<std::tuple<int, const char*, CKeyLockState::Lock>> indicators = {
      {res::ID_INDICATOR_CAPS, "CAP", CKeyLockState::Lock::Caps},
      {res::ID_INDICATOR_NUM, "NUM", CKeyLockState::Lock::Num},
      {res::ID_INDICATOR_SCRL, "SCRL", CKeyLockState::Lock::Scroll}};
  for (const auto& [id, text, lock] : indicators) {
    ASSERT_NE(m_frame.Indicator(id), nullptr) << text;
    const std::optional<bool> on = locks.IsOn(lock);
    EXPECT_EQ(m_frame.Indicator(id)->text().toStdString(), on ? text : "") << text;
    EXPECT_EQ(m_frame.Indicator(id)->isEnabled(), on.value_or(false)) << text;
  }
}

// The offscreen platform has no keyboard to ask: the panes must not claim "off".
TEST_F(MainFrameTest, LockPanesAreBlankWhereTheWindowSystemDoesNotTell) {
  if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
    GTEST_SKIP() << "runs on the offscreen platform";
  }
  for (int id : {res::ID_INDICATOR_CAPS, res::ID_INDICATOR_NUM, res::ID_INDICATOR_SCRL}) {
    EXPECT_EQ(m_frame.Indicator(id)->text(), QString()) << id;
  }
}

TEST_F(MainFrameTest, UntilAPortIsChosenTheWindowSaysWhereToChooseIt) {
  const QString menuPath = QStringLiteral("Edit > Port Settings");
  QWidget* button = m_frame.ToolButton(res::ID_PROGRAM_FLASH);
  EXPECT_TRUE(m_frame.IdleText()->text().contains(menuPath))
      << m_frame.IdleText()->text().toStdString();
  EXPECT_TRUE(button->toolTip().contains(menuPath)) << button->toolTip().toStdString();
  // Before a port is chosen the tooltip is the usual sentence with the hint added to it, so only
  // its start is compared; after the choice it must be that sentence alone.
  EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Program the flash on the Target DSP")));
  ConfirmPortDialog(false);
  EXPECT_TRUE(m_frame.IdleText()->text().contains(menuPath)) << "a cancelled dialog chose none";
  ConfirmPortDialog(true);
  EXPECT_EQ(m_frame.IdleText()->text(), QStringLiteral("Ready"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Program the flash on the Target DSP"));
}

TEST_F(MainFrameTest, PromptsGoToTheStatusBarAndTooltipsToTheButtons) {
  ConfirmPortDialog(true);
  struct Row {
    int id;
    const char* status;
    const char* tooltip;  // nullptr: no button
  };
  const std::vector<Row> table = {
      {res::ID_PROGRAM_FLASH, "Program the flash on the Target DSP",
       "Program the flash on the Target DSP"},
      {res::ID_PORT_SETTINGS, "Choose communication port  ",
       " Choose the serial port to communicate with the target"},
      {res::ID_SET_HOME_DIRECTORY, "Set Home Directory", nullptr},
      {res::ID_VIEW_RECEIVED_CHARACTERS, "View Received Characters ", nullptr},
      {res::ID_APP_EXIT, "Quit the application", "Quit the application"},
  };
  for (const Row& row : table) {
    QAction* action = m_frame.Action(row.id);
    // Shows the action's status tip as hovering over it would, without moving a mouse. The leading
    // and trailing spaces in the table are part of the comparison.
    action->showStatusText(&m_frame);
    EXPECT_EQ(m_frame.statusBar()->currentMessage().toStdString(), row.status);
    if (row.tooltip != nullptr) {
      EXPECT_EQ(m_frame.ToolButton(row.id)->toolTip().toStdString(), row.tooltip);
    }
  }
  // An empty status tip clears the message, as when the pointer leaves an item. QStatusBar hides
  // its ordinary labels while a temporary message is shown, so the label has to be visible again
  // afterwards.
  QStatusTipEvent leave{QString()};
  QApplication::sendEvent(&m_frame, &leave);
  EXPECT_EQ(m_frame.statusBar()->currentMessage(), QString());
  EXPECT_TRUE(m_frame.statusBar()->findChild<QLabel*>()->isVisible()) << "Ready shows again";
}

TEST_F(MainFrameTest, TheChosenFilesFolderIsRememberedForTheNextChoice) {
  ConfirmPortDialog(true);
  struct Row {
    std::optional<std::string> chosen;
    const char* stored;
  };
  // The rows run in this order on one frame and build on each other. What is stored is the path up
  // to and including its last slash: "/home/ana/fw/app.out" gives "/home/ana/fw/" and "/app.out"
  // gives "/". The last row has a dot in the folder name, which must not be taken for a file
  // extension.
  const std::vector<Row> table = {
      {"/home/ana/fw/app.out", "/home/ana/fw/"},
      {"/app.out", "/"},
      {std::nullopt, "/"},  // Cancel changes nothing
      {"/home/ana/fw.d/fw.out", "/home/ana/fw.d/"},
  };
  for (const Row& row : table) {
    m_nextChoice = row.chosen;
    m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
    EXPECT_EQ(Stored(SettingsScope::User, kProfileSection, kLastFolder), row.stored);
  }
  // Each dialog is offered the folder stored before its own row, so this list runs one step behind
  // the table. The "/" comes twice because the cancelled third choice stored nothing.
  EXPECT_EQ(m_initialFolders, (std::vector<std::string>{"", "/home/ana/fw/", "/", "/"}));
}

TEST_F(MainFrameTest, AStoredLastFolderThatIsTooLongIsIgnored) {
  ConfirmPortDialog(true);
  {
    // The block ends the life of this QSettings before the command runs; its destructor writes the
    // pending value to the file, where the frame's store can then find it. The slash in the key
    // separates the section from the name.
    QSettings profile(QString::fromStdString(m_settings.UserFile()), QSettings::IniFormat);
    profile.setValue(QStringLiteral("Settings/Path to File Opened Last"),
                     QString(1000, QLatin1Char('a')));
  }
  m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  // The proposal is empty, the same as when no folder was ever stored.
  EXPECT_EQ(m_initialFolders, (std::vector<std::string>{""}));
}

TEST_F(MainFrameTest, AStartFailureSaysSoAndShowsNoProgress) {
  ConfirmPortDialog(true);
  m_nextChoice = "/nowhere/app.out";
  bool progressShown = false;
  ModalWatcher watcher([&](QWidget* modal) {
    if (modal == &m_frame.ProgressDialog()) {
      // Closing the dialog here lets a run that wrongly shows progress fail at the check below and
      // not hang the test.
      progressShown = true;
      m_frame.ProgressDialog().reject();
    }
  });
  m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  const std::vector<std::string> texts = m_prompts.Texts();
  ASSERT_EQ(texts.size(), 1u) << "what went wrong and the start's end are one box";
  // The leading line break means that the reason stands above this sentence in the same box.
  EXPECT_TRUE(texts[0].ends_with("\nCould not start Programmer !")) << texts[0];
  EXPECT_FALSE(progressShown);
  EXPECT_EQ(m_frame.SerialPort().IsOpen(), 0);
}

// A folder is chosen as itself, even one that holds nothing but Algos/; one without the
// kernel is kept only when the user says so.
TEST_F(MainFrameTest, SetHomeDirectoryStoresTheChosenFolder) {
  const std::string withKernel = m_temp.Path().toStdString() + "/bench";
  // The folders have to be made first, as opening a file creates none. The kernel file stays
  // empty: the first row expects no question about it, so being there is enough.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(withKernel + "/Algos/VX7G/Kernel")));
  QFile(QString::fromStdString(withKernel + "/Algos/VX7G/Kernel/Kernel.out"))
      .open(QIODevice::WriteOnly);
  const std::string empty = m_temp.Path().toStdString() + "/empty";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(empty)));
  struct Row {
    std::optional<std::string> chosen;
    bool answerYes;
    bool asked;
    std::string stored;
  };
  // The rows share one store, so the second and third must find the value of the first unchanged.
  // The empty folder is given once with a final slash and once without; the question and the
  // stored path end in one slash either way. The first row would answer no, which would show if it
  // were asked.
  const std::vector<Row> table = {
      {withKernel, false, false, withKernel + "/"},
      {empty + "/", false, true, withKernel + "/"},  // kept the old one
      {std::nullopt, true, false, withKernel + "/"},
      {empty, true, true, empty + "/"},
  };
  for (const Row& row : table) {
    m_nextChoice = row.chosen;
    m_answerYes = row.answerYes;
    m_questions.clear();
    m_frame.Action(res::ID_SET_HOME_DIRECTORY)->trigger();
    EXPECT_EQ(Stored(SettingsScope::Machine, kMachineKey, kInstallPath), row.stored);
    ASSERT_EQ(m_questions.size(), row.asked ? 1u : 0u) << row.chosen.value_or("cancel");
    if (row.asked) {
      EXPECT_NE(m_questions[0].find("holds no Algos/VX7G/Kernel/Kernel.out"), std::string::npos)
          << m_questions[0];
      EXPECT_NE(m_questions[0].find(empty + "/"), std::string::npos) << m_questions[0];
    }
  }
  EXPECT_TRUE(m_prompts.Texts().empty()) << "success is not announced";
}

// Uses a frame of its own because only the memory store can be told to refuse writes. The two rows
// fail for different reasons: the machine scope takes no writes, or the path of 1001 characters is
// too long.
TEST(SetHomeDirectoryFailures, EachFailureHasItsMessageAndWritesNothing) {
  struct Row {
    bool refuseMachine;
    std::string chosen;
    const char* message;
  };
  const std::vector<Row> table = {
      {true, "/opt/kestrin", "Failed to create the registry key for the install path"},
      {false, "/" + std::string(1000, 'd'),
       "Failed to access the Install Path information from the registry key"},
  };
  for (const Row& row : table) {
    CMemorySettingsStore settings;
    if (row.refuseMachine) {
      settings.RefuseWrites(SettingsScope::Machine);
    }
    RecordingPrompts prompts;
    CMainFrame frame(prompts, settings, NoDevice());
    frame.OnCreate();
    frame.m_chooseHomeFolder = [&](const std::string&) { return row.chosen; };
    // Neither folder holds a kernel, so the user's yes is needed to get as far as the write that
    // is to fail.
    frame.m_askYesNo = [](const std::string&) { return true; };
    frame.OnSetHomeDirectory();
    ASSERT_EQ(prompts.Texts(), (std::vector<std::string>{row.message}));
    EXPECT_FALSE(prompts.Messages().front().detail.empty()) << "the reason goes in the detail";
    std::string value;
    EXPECT_NE(settings.Read(SettingsScope::Machine, kMachineKey, kInstallPath, value),
              SettingsStatus::Ok);
  }
}

// The bytes come in through a real port on an in-memory line; closing the port leaves them in
// the receive ring, where the command finds them.
class ReceivedCharactersTest : public MainFrameTest {
 protected:
  // Lines() runs before the base class is constructed, when the members of this class do not exist
  // yet. That is why s_peer is static: an ordinary member could not be filled at this point.
  ReceivedCharactersTest() : MainFrameTest(Lines()) {}
  // The static peer would outlive the test. It is dropped here, before the base class destroys the
  // frame and its port.
  ~ReceivedCharactersTest() override { s_peer.reset(); }

  static SerialLineOpener Lines() {
    auto line = std::make_unique<CMemoryLine>();
    // The peer is taken while the line is still at hand; after the moves below the opener owns the
    // line and the test can reach it only through the peer.
    s_peer.emplace(line->Peer());
    // Filled by push_back because an initializer list would have to copy its elements, which
    // unique_ptr does not allow. It holds one line, and each test opens the port once.
    std::vector<std::unique_ptr<CMemoryLine>> lines;
    lines.push_back(std::move(line));
    return CMemoryLine::OpenerHanding(std::move(lines));
  }
  void Receive(const std::vector<uint8_t>& bytes);
  std::string View(QSize* size = nullptr, bool* scrolls = nullptr);

  static inline std::optional<CMemoryLinePeer> s_peer;
};

// The bytes reach the receive ring through the port's worker; closing the port leaves them there.
void ReceivedCharactersTest::Receive(const std::vector<uint8_t>& bytes) {
  CSerialCommPort& port = m_frame.SerialPort();
  port.SetParams(1, 38400, 0, 8, 1);
  ASSERT_EQ(port.OpenPort(), 1);
  ASSERT_TRUE(s_peer->Send(bytes));
  // The bytes arrive on another thread, so the port is closed only once all have been counted. The
  // count is compared with this batch alone, so the ring must be empty when Receive is called.
  ASSERT_TRUE(WaitUntil([&] { return port.ReceivedCount() == bytes.size(); }));
  port.ClosePort();
}

// Shows the received text in its dialog and closes it; "" when no dialog came.
std::string ReceivedCharactersTest::View(QSize* size, bool* scrolls) {
  std::string text;
  // Everything is read inside the callback, because the dialog is gone when trigger() returns. The
  // two pointers are optional and stay untouched when no dialog appears.
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<CReceivedCharsDialog*>(modal)) {
      text = dialog->Text().toStdString();
      if (size != nullptr) {
        *size = dialog->frameGeometry().size();
      }
      if (scrolls != nullptr) {
        *scrolls = dialog->TextArea()->verticalScrollBar()->maximum() > 0;
      }
      // The bytes form a table: no wrapped line may begin with the tab that ended the last.
      const QTextBlock bytes = dialog->TextArea()->document()->findBlockByNumber(1);
      // Block 0 is the sentence with the count, block 1 the bytes after its line break. Each laid
      // out line is judged by its first character; with no second block the loop does not run.
      int leadingTabs = 0;
      for (int line = 0; bytes.isValid() && line < bytes.layout()->lineCount(); ++line) {
        leadingTabs += bytes.text().at(bytes.layout()->lineAt(line).textStart()) == '\t' ? 1 : 0;
      }
      // These checks are EXPECT and not ASSERT, so a failure does not leave the callback before OK
      // is clicked, which would keep the dialog open.
      EXPECT_EQ(leadingTabs, 0);
      EXPECT_TRUE(dialog->TextArea()->isReadOnly());
      EXPECT_TRUE(dialog->TextArea()->textInteractionFlags() & Qt::TextSelectableByMouse);
      EXPECT_TRUE(QFontInfo(dialog->TextArea()->font()).fixedPitch());
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kestrin"));
      dialog->OkButton()->click();
    }
  });
  m_frame.Action(res::ID_VIEW_RECEIVED_CHARACTERS)->trigger();
  return text;
}

TEST_F(ReceivedCharactersTest, ShowsAndTakesTheWaitingBytes) {
  m_prompts.Clear();
  EXPECT_EQ(View(), "");
  EXPECT_EQ(m_prompts.Texts(), (std::vector<std::string>{"No chars in RX buffer"}));

  Receive({0xAA, 0x0D});
  m_prompts.Clear();
  // Every byte takes two hex digits followed by a space and a tab, so 0x0D keeps its zero. The
  // next call finds nothing, which shows that viewing the bytes also takes them out of the ring.
  EXPECT_EQ(View(), "There are 2characters received. These are: \n0xaa \t0x0d \t");
  EXPECT_EQ(View(), "");
  EXPECT_EQ(m_prompts.Texts(), (std::vector<std::string>{"No chars in RX buffer"}));
}

// Hundreds of bytes once made a box taller than the screen, its OK out of reach.
TEST_F(ReceivedCharactersTest, ManyBytesScrollInsideADialogThatFitsTheScreen) {
  std::vector<uint8_t> bytes(800);
  std::string expected = "There are 800characters received. These are: \n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps the low eight bits, so the values wrap: i = 37 gives 259, stored as 3. As 7
    // and 256 share no factor, 800 steps pass through every byte value.
    bytes[i] = static_cast<uint8_t>(i * 7);
    // A cell such as "0xff \t" is six characters and the closing zero, seven bytes in all.
    char cell[8];
    std::snprintf(cell, sizeof cell, "0x%02x \t", static_cast<unsigned>(bytes[i]));
    expected += cell;
  }
  Receive(bytes);
  QSize size;
  bool scrolls = false;
  EXPECT_EQ(View(&size, &scrolls), expected);
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  EXPECT_LE(size.height(), screen.height());
  EXPECT_LE(size.width(), screen.width());
  EXPECT_TRUE(scrolls);
  EXPECT_EQ(m_frame.SerialPort().ReceivedCount(), 0u);
}

// The macro must expand to a string literal, since it is joined with the path by writing the two
// next to each other.
const std::string kBlink = KESTRIN_SOURCE_DIR "/examples/blink.out";

// A drag of urls as a file manager makes it.
QMimeData* FilesDragged(const std::vector<std::string>& paths) {
  // The caller owns the returned object and must keep it until the drag and drop events that point
  // to it are done.
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const std::string& path : paths) {
    urls << QUrl::fromLocalFile(QString::fromStdString(path));
  }
  data->setUrls(urls);
  return data;
}

std::string LogText(CMainFrame& frame) {
  return frame.RunPanel().Log().Text().toStdString();
}

TEST_F(MainFrameTest, PanelShowsWhatTheNextRunUsesAndLinksToWhatIsMissing) {
  QLabel* port = m_frame.RunPanel().Field(CRunPanel::Row::Port);
  QLabel* home = m_frame.RunPanel().Field(CRunPanel::Row::Home);
  EXPECT_EQ(port->textFormat(), Qt::RichText);
  EXPECT_TRUE(port->text().contains(QStringLiteral("<a href")));
  EXPECT_TRUE(home->text().contains(QStringLiteral("<a href")));
  EXPECT_TRUE(home->text().contains(QStringLiteral("Set Home Directory")));

  int homeAsked = 0;
  // Replaces the fixture's callback to count the calls. The folder it returns has no kernel, and
  // it is kept because m_answerYes is true by default.
  m_frame.m_chooseHomeFolder = [&](const std::string&) {
    ++homeAsked;
    return std::optional<std::string>(m_temp.Path().toStdString());
  };
  // Emits the signal a click on the link would emit; the frame ignores nothing but the href here,
  // since the test passes a bare "#".
  Q_EMIT home->linkActivated(QStringLiteral("#"));
  EXPECT_EQ(homeAsked, 1) << "the link runs Set Home Directory";
  // The row is plain text once it shows a path, so characters such as "<" in a folder name are not
  // read as markup.
  EXPECT_EQ(home->textFormat(), Qt::PlainText);
  EXPECT_TRUE(home->text().startsWith(m_temp.Path() + QLatin1Char('/')));
  EXPECT_TRUE(home->text().contains(QStringLiteral("holds no flash kernel")));

  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<CPortDialog*>(modal)) {
      // Radio 1 is COM2, which the row then shows with its device.
      dialog->Radio(1)->setChecked(true);
      dialog->OkButton()->click();
    }
  });
  Q_EMIT port->linkActivated(QStringLiteral("#"));
  EXPECT_EQ(port->text(), QStringLiteral("COM2: /dev/ttyS1"));
}

// A start that fails still leaves its trace: the run's line with file and port, and the file's
// sections and words as the run would send them (blink.out: 16 + 450 + 200 + 1 words).
TEST_F(MainFrameTest, EachRunIsLoggedWithItsFileAndPort) {
  ConfirmPortDialog(true);
  m_nextChoice = kBlink;
  m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  const std::string log = LogText(m_frame);
  EXPECT_NE(log.find("Run 1, "), std::string::npos) << log;
  EXPECT_NE(log.find(kBlink + " on COM1: /dev/ttyS0"), std::string::npos) << log;
  // The four sections add up to 16 + 450 + 200 + 1 = 667 words. They are shown although the run
  // failed at the port.
  EXPECT_EQ(m_frame.RunPanel().Field(CRunPanel::Row::CoffFile)->text().toStdString(),
            kBlink + "  (4 sections, 667 words)");
  EXPECT_EQ(m_frame.RunPanel().Field(CRunPanel::Row::Device)->text(),
            QStringLiteral("Not identified yet"));

  m_nextChoice = "/nowhere/app.out";
  m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  // The first run failed and still used up its number, so this one is the second.
  EXPECT_NE(LogText(m_frame).find("Run 2, "), std::string::npos);
  // Only the start is compared, because the reason in the brackets is not fixed by this test.
  EXPECT_TRUE(m_frame.RunPanel()
                  .Field(CRunPanel::Row::CoffFile)
                  ->text()
                  .startsWith(QStringLiteral("/nowhere/app.out  (cannot be read: ")));
}

// Sent to the log's text area, as a real drop under the pointer is: the window takes it.
TEST_F(MainFrameTest, AnOutFileDroppedOnTheWindowStartsProgramFlashWithIt) {
  // This file exists, so it can be refused only for what it is. The other refusals differ in one
  // point each: two good files at once, and a good name that leads to no file.
  const std::string other = m_temp.Path().toStdString() + "/notes.txt";
  QFile(QString::fromStdString(other)).open(QIODevice::WriteOnly);
  QWidget* target = m_frame.RunPanel().Log().TextArea()->viewport();
  const auto drop = [&](const std::vector<std::string>& paths) {
    // The events keep only a plain pointer to the data, so it is held here until both have been
    // delivered.
    std::unique_ptr<QMimeData> data(FilesDragged(paths));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A drag refused on entering is never dropped by the window system, so the drop is not sent
    // either.
    if (!enter.isAccepted()) {
      return false;
    }
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
  };
  EXPECT_FALSE(drop({kBlink})) << "Program Flash is still disabled";
  ConfirmPortDialog(true);
  EXPECT_FALSE(drop({other}));
  EXPECT_FALSE(drop({kBlink, kBlink}));
  EXPECT_FALSE(drop({"/nowhere/app.out"}));
  EXPECT_TRUE(m_frame.RunFile().empty());

  ASSERT_TRUE(drop({kBlink}));
  // The run need not have begun when the drop event returns, so the test waits for its file to
  // appear.
  ASSERT_TRUE(WaitUntil([&] { return m_frame.RunFile() == kBlink; }));
  EXPECT_TRUE(m_initialFolders.empty()) << "no file dialog";
  // A dropped file's folder is remembered just like that of a chosen one.
  EXPECT_EQ(Stored(SettingsScope::User, kProfileSection, kLastFolder),
            KESTRIN_SOURCE_DIR "/examples/");
  EXPECT_TRUE(m_prompts.Texts().back().ends_with("Could not start Programmer !"))
      << m_prompts.Texts().back();
}

// Newest first, four at most, each starting Program Flash with its file; a file that has gone
// is taken off the list.
TEST_F(MainFrameTest, DeviceMenuListsTheLastFourFiles) {
  ConfirmPortDialog(true);
  std::vector<std::string> files;
  for (const char* name : {"a.out", "b.out", "c.out", "d.out", "e.out"}) {
    files.push_back(m_temp.Path().toStdString() + "/" + name);
    // Real copies of a loadable program are needed, because a file that does not load is left off
    // the list. The runs fail for want of a device, which does not keep the files from being
    // listed.
    QFile::copy(QString::fromStdString(kBlink), QString::fromStdString(files.back()));
    m_nextChoice = files.back();
    m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  }
  const auto listed = [&] {
    std::vector<std::string> items;
    for (QAction* item : m_frame.DeviceMenu()->actions()) {
      // The recent files are recognized by their command ids, four in a row from 57616 to 57619.
      // Separators are passed over first.
      if (!item->isSeparator() && item->data().toInt() >= 57616 && item->data().toInt() < 57620) {
        items.push_back(item->text().toStdString());
      }
    }
    return items;
  };
  // Five files were run and four are kept, so a.out, the oldest, has dropped off and e.out stands
  // first.
  EXPECT_EQ(listed(), (std::vector<std::string>{"&1 " + files[4], "&2 " + files[3],
                                                "&3 " + files[2], "&4 " + files[1]}));
  EXPECT_EQ(Stored(SettingsScope::User, "Recent File List", "File1"), files[4]);
  EXPECT_EQ(Stored(SettingsScope::User, "Recent File List", "File4"), files[1]);
  const QList<QAction*> menu = m_frame.DeviceMenu()->actions();
  EXPECT_EQ(menu.front()->data().toInt(), res::ID_PROGRAM_FLASH);
  EXPECT_EQ(menu.back()->data().toInt(), res::ID_APP_EXIT);

  const std::size_t dialogs = m_initialFolders.size();
  // Entries 0 to 2 are the two program commands and a separator, so the files begin at 3 and entry
  // 4 is the second of them. Running d.out moves it to the front and gives the order d, e, c, b,
  // which leaves c.out at entry 5 for the step below.
  m_frame.DeviceMenu()->actions()[4]->trigger();  // "&2 d.out"
  EXPECT_EQ(m_frame.RunFile(), files[3]);
  EXPECT_EQ(m_initialFolders.size(), dialogs) << "no file dialog";
  EXPECT_EQ(listed().front(), "&1 " + files[3]);

  QFile::remove(QString::fromStdString(files[2]));
  // Drops the messages of the earlier runs, so that the one box counted below is about the file
  // that has gone.
  m_prompts.Clear();
  m_frame.DeviceMenu()->actions()[5]->trigger();  // "&3 c.out", gone
  EXPECT_EQ(listed().size(), 3u);
  ASSERT_EQ(m_prompts.Texts().size(), 1u);
  EXPECT_NE(m_prompts.Texts()[0].find(files[2]), std::string::npos);
}

// A file that cannot be loaded (not a COFF file at all) is no shortcut to a run.
TEST_F(MainFrameTest, AFileThatDoesNotLoadIsNotKeptAmongTheRecentFiles) {
  ConfirmPortDialog(true);
  // The name ends in .out, so it is the content that keeps this file off the list.
  const std::string text = m_temp.Path().toStdString() + "/notes.out";
  QFile notes(QString::fromStdString(text));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not a program\n");
  notes.close();
  m_nextChoice = text;
  m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  EXPECT_EQ(Stored(SettingsScope::User, "Recent File List", "File1"), "<none>");
  EXPECT_FALSE(m_prompts.Texts().empty()) << "the loader said why";
}

TEST(RecentFilesAtStart, AreListedDisabledUntilAPortIsChosen) {
  CMemorySettingsStore settings;
  // Stored before the frame is created, because the list is expected to be there right after
  // OnCreate.
  settings.Write(SettingsScope::User, "Recent File List", "File1", kBlink);
  RecordingPrompts prompts;
  CMainFrame frame(prompts, settings, NoDevice());
  frame.OnCreate();
  const QList<QAction*> menu = frame.DeviceMenu()->actions();
  // Program Flash, Program Several Ports, separator, the file, separator, Exit.
  ASSERT_EQ(menu.size(), 6);
  EXPECT_EQ(menu[3]->text().toStdString(), "&1 " + kBlink);
  EXPECT_FALSE(menu[3]->isEnabled());
  // The newest recent file fills this row at the start, before anything has been run.
  EXPECT_EQ(frame.RunPanel().Field(CRunPanel::Row::CoffFile)->text().toStdString(),
            kBlink + "  (4 sections, 667 words)");
}

// A desktop that turns dark gets light captions on the toolbar.
TEST_F(MainFrameTest, ToolbarPicturesFollowADarkPalette) {
  // Tells the caption's colour from the lowest 12 of the picture's 44 rows by counting pure white
  // and pure black pixels; the shades at the edges of letters count for neither. A tie, even of
  // none against none, gives "black". The icon is fetched anew at each call, so a change of
  // palette shows.
  const auto captionInk = [&] {
    const QImage picture =
        m_frame.Action(res::ID_APP_EXIT)->icon().pixmap(QSize(100, 44), 1.0).toImage();
    int white = 0;
    int black = 0;
    for (int y = 32; y < 44; ++y) {
      for (int x = 0; x < 100; ++x) {
        white += picture.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
        black += picture.pixel(x, y) == qRgb(0, 0, 0) ? 1 : 0;
      }
    }
    return white > black ? "white" : "black";
  };
  const QPalette light = m_frame.palette();
  // The palette at the start depends on the desktop, so the expected colour is worked out from the
  // window's lightness. The dark palette below has a lightness of 40, well under the limit of 128.
  EXPECT_STREQ(captionInk(), light.color(QPalette::Window).lightness() < 128 ? "white" : "black");
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  m_frame.setPalette(dark);
  EXPECT_STREQ(captionInk(), "white");
  m_frame.setPalette(light);
  EXPECT_STREQ(captionInk(), "black");
}

}  // namespace
