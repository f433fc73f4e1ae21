#include <gtest/gtest.h>
#include <unistd.h>

#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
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
#include "ui/res/ResourceIds.h"

namespace {

using settings_names::kInstallPath;
using settings_names::kLastFolder;
using settings_names::kMachineKey;
using settings_names::kProfileSection;

SerialLineOpener NoDevice() {
  return [](int port, std::string& reason) -> std::unique_ptr<ISerialLine> {
    reason = "no device for COM" + std::to_string(port);
    return nullptr;
  };
}

class MainFrameTest : public ::testing::Test {
 protected:
  explicit MainFrameTest(SerialLineOpener opener = NoDevice())
      : m_frame(m_prompts, m_settings, std::move(opener)) {
    m_frame.OnCreate();
    m_frame.UpdateFrameTitle(CKestrinDoc());
    m_frame.m_chooseCoffFile = [this](const std::string& folder) {
      m_initialFolders.push_back(folder);
      return m_nextChoice;
    };
    m_frame.m_chooseHomeFile = [this](const std::string&) { return m_nextChoice; };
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

  TempSettings m_temp;
  CIniSettingsStore m_settings;
  RecordingPrompts m_prompts;
  CMainFrame m_frame;
  std::optional<std::string> m_nextChoice;
  std::vector<std::string> m_initialFolders;
};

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
  ConfirmPortDialog(false, 0);
  EXPECT_EQ(m_frame.PortNumber(), 3) << "Cancel keeps the port";
  expectEnabled(true, "a later Cancel keeps it enabled");
}

TEST_F(MainFrameTest, PortDialogOpensOnTheCurrentPort) {
  std::vector<int> openedWith;
  const auto run = [&](int choose) {
    ModalWatcher watcher([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<CPortDialog*>(modal)) {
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
  const std::vector<Row> table = {
      {"&Device", res::ID_PROGRAM_FLASH, "&Program Flash\tCtrl+P",
       QKeySequence(Qt::CTRL | Qt::Key_P)},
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
  EXPECT_EQ(titles, (QStringList{"&Device", "&Edit", "&Help"}));
  for (const Row& row : table) {
    QAction* item = ItemOf(m_frame.menuBar(), QString::fromLatin1(row.menu), row.id);
    ASSERT_NE(item, nullptr) << row.id;
    EXPECT_EQ(item->text().toStdString(), row.text);
    EXPECT_EQ(item->shortcut(), row.shortcut) << row.text;
  }
  const QList<QAction*> device = m_frame.menuBar()->actions().front()->menu()->actions();
  ASSERT_EQ(device.size(), 3);
  EXPECT_TRUE(device[1]->isSeparator());
}

TEST_F(MainFrameTest, WindowHasTheTitleToolbarAndStatusBarOfTheProgram) {
  EXPECT_EQ(m_frame.windowTitle(), QStringLiteral("Untitled - Kestrin"));

  auto* toolbar = m_frame.findChild<QToolBar*>();
  ASSERT_NE(toolbar, nullptr);
  std::vector<int> order;
  for (QAction* action : toolbar->actions()) {
    order.push_back(action->isSeparator() ? 0 : action->data().toInt());
  }
  EXPECT_EQ(order, (std::vector<int>{res::ID_PORT_SETTINGS, 0, res::ID_PROGRAM_FLASH, 0,
                                     res::ID_APP_EXIT}));
  for (int id : {res::ID_PORT_SETTINGS, res::ID_PROGRAM_FLASH, res::ID_APP_EXIT}) {
    EXPECT_EQ(m_frame.ToolButton(id)->size(), QSize(100, 44)) << id;
  }

  auto* ready = m_frame.statusBar()->findChild<QLabel*>();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->text(), QStringLiteral("Ready"));
  const CKeyLockState locks;
  const std::vector<std::tuple<int, const char*, CKeyLockState::Lock>> indicators = {
      {res::ID_INDICATOR_CAPS, "CAP", CKeyLockState::Lock::Caps},
      {res::ID_INDICATOR_NUM, "NUM", CKeyLockState::Lock::Num},
      {res::ID_INDICATOR_SCRL, "SCRL", CKeyLockState::Lock::Scroll}};
  for (const auto& [id, text, lock] : indicators) {
    ASSERT_NE(m_frame.Indicator(id), nullptr) << text;
    EXPECT_EQ(m_frame.Indicator(id)->text().toStdString(), text);
    EXPECT_EQ(m_frame.Indicator(id)->isEnabled(), locks.IsOn(lock).value_or(false)) << text;
  }
}

TEST_F(MainFrameTest, PromptsGoToTheStatusBarAndTooltipsToTheButtons) {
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
    action->showStatusText(&m_frame);
    EXPECT_EQ(m_frame.statusBar()->currentMessage().toStdString(), row.status);
    if (row.tooltip != nullptr) {
      EXPECT_EQ(m_frame.ToolButton(row.id)->toolTip().toStdString(), row.tooltip);
    }
  }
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
  EXPECT_EQ(m_initialFolders, (std::vector<std::string>{"", "/home/ana/fw/", "/", "/"}));
}

TEST_F(MainFrameTest, AStoredLastFolderThatIsTooLongIsIgnored) {
  ConfirmPortDialog(true);
  {
    QSettings profile(QString::fromStdString(m_settings.UserFile()), QSettings::IniFormat);
    profile.setValue(QStringLiteral("Settings/Path to File Opened Last"),
                     QString(1000, QLatin1Char('a')));
  }
  m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  EXPECT_EQ(m_initialFolders, (std::vector<std::string>{""}));
}

TEST_F(MainFrameTest, AStartFailureSaysSoAndShowsNoProgress) {
  ConfirmPortDialog(true);
  m_nextChoice = "/nowhere/app.out";
  bool progressShown = false;
  ModalWatcher watcher([&](QWidget* modal) {
    if (modal == &m_frame.ProgressDialog()) {
      progressShown = true;
      m_frame.ProgressDialog().reject();
    }
  });
  m_frame.Action(res::ID_PROGRAM_FLASH)->trigger();
  const std::vector<std::string> texts = m_prompts.Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "Could not start Programmer !");
  EXPECT_FALSE(progressShown);
  EXPECT_EQ(m_frame.SerialPort().IsOpen(), 0);
}

TEST_F(MainFrameTest, SetHomeDirectoryStoresTheChosenFilesFolder) {
  struct Row {
    std::optional<std::string> chosen;
    const char* stored;
  };
  const std::vector<Row> table = {
      {"/home/ana/tools/host/notes.txt", "/home/ana/tools/host/"},
      {"/readme.txt", "/"},
      {std::nullopt, "/"},
  };
  for (const Row& row : table) {
    m_nextChoice = row.chosen;
    m_frame.Action(res::ID_SET_HOME_DIRECTORY)->trigger();
    EXPECT_EQ(Stored(SettingsScope::Machine, kMachineKey, kInstallPath), row.stored);
  }
  EXPECT_TRUE(m_prompts.Texts().empty()) << "success is not announced";
}

TEST(SetHomeDirectoryFailures, EachFailureHasItsMessageAndWritesNothing) {
  struct Row {
    bool refuseMachine;
    std::string chosen;
    const char* message;
  };
  const std::vector<Row> table = {
      {true, "/opt/kestrin/readme.txt", "Failed to create the registry key for the install path"},
      {false, "/" + std::string(1000, 'd') + "/readme.txt",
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
    frame.m_chooseHomeFile = [&](const std::string&) { return row.chosen; };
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
  ReceivedCharactersTest() : MainFrameTest(Lines()) {}

  static SerialLineOpener Lines() {
    auto line = std::make_unique<CMemoryLine>();
    s_peer.emplace(line->Peer());
    std::vector<std::unique_ptr<CMemoryLine>> lines;
    lines.push_back(std::move(line));
    return CMemoryLine::OpenerHanding(std::move(lines));
  }
  static inline std::optional<CMemoryLinePeer> s_peer;
};

TEST_F(ReceivedCharactersTest, ShowsAndTakesTheWaitingBytes) {
  m_prompts.Clear();
  m_frame.OnViewReceivedCharacters();
  EXPECT_EQ(m_prompts.Texts(), (std::vector<std::string>{"No chars in RX buffer"}));

  CSerialCommPort& port = m_frame.SerialPort();
  port.SetParams(1, 38400, 0, 8, 1);
  ASSERT_EQ(port.OpenPort(), 1);
  ASSERT_TRUE(s_peer->Send({0xAA, 0x0D}));
  ASSERT_TRUE(WaitUntil([&] { return port.ReceivedCount() == 2; }));
  port.ClosePort();

  m_prompts.Clear();
  m_frame.Action(res::ID_VIEW_RECEIVED_CHARACTERS)->trigger();
  m_frame.Action(res::ID_VIEW_RECEIVED_CHARACTERS)->trigger();
  EXPECT_EQ(m_prompts.Texts(),
            (std::vector<std::string>{"There are 2characters received. These are: \n0xaa \t0x0d \t",
                                      "No chars in RX buffer"}));
  s_peer.reset();
}

}  // namespace
