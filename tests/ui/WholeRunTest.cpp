#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ModalWatcher.h"
#include "TempSettings.h"
#include "platform/CIniSettingsStore.h"
#include "platform/SettingsNames.h"
#include "serial/CComPortMap.h"
#include "serial/DeviceLine.h"
#include "sim/CSimBoard.h"
#include "support/FlashCheck.h"
#include "ui/CGuiPrompts.h"
#include "ui/CLockConfirmDialog.h"
#include "ui/CMainFrame.h"
#include "ui/CPassWordDialog.h"
#include "ui/CPortDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

const char* const kUserFile = KESTRIN_SOURCE_DIR "/examples/blink.out";
constexpr qint64 kRunBoundMs = 60000;  // liveness only: a run takes well under a second
const std::string kSuccess =
    "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t";

// What the progress dialog showed at one look.
struct Shown {
  std::string status;
  int bar = 0;
  std::string percent;
  std::string button;
  bool operator==(const Shown&) const = default;
};

// A message box as it was when the test answered it.
struct Answered {
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool progressStillShown = true;
  bool portStillOpen = true;
};

// The main window as the user has it, its port COM1 mapped to a simulated board running in
// this process, with settings and a home directory of the test's own.
class WholeRunTest : public ::testing::Test {
 protected:
  ~WholeRunTest() override {
    m_prompts.SetMessageObserver(nullptr);
    m_frame.reset();
  }

  void SetUp() override {
    const std::string home = m_temp.Path().toStdString() + "/home/";
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(home, error)) << error;
    ASSERT_EQ(m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                               settings_names::kInstallPath, home),
              SettingsStatus::Ok);
  }

  // A board at full speed unless the test asks for the line's pace.
  void StartBoard(sim::BoardConfig config, int baud = 0) {
    config.baud = baud;
    m_board = std::make_unique<sim::CSimBoard>(std::move(config));
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
    ASSERT_TRUE(m_portMap.SetPath(1, m_board->DevicePath()));
    m_frame =
        std::make_unique<CMainFrame>(m_prompts, m_settings, DeviceLineOpener(m_portMap.Resolver()));
    m_frame->OnCreate();
    CRunLog& log = m_frame->RunPanel().Log();
    m_prompts.SetMessageObserver(
        [&log](const std::string& text, MessageKind kind, const std::string& detail) {
          log.AddShown(text, kind, detail);
        });
    m_frame->m_chooseCoffFile = [](const std::string&) { return std::string(kUserFile); };
    m_frame->show();
    ConfirmPort();
  }

  void ConfirmPort() {
    ModalWatcher watcher([](QWidget* modal) {
      if (auto* dialog = qobject_cast<CPortDialog*>(modal)) {
        dialog->OkButton()->click();
      }
    });
    m_frame->Action(res::ID_PORT_SETTINGS)->trigger();
    ASSERT_TRUE(m_frame->Action(res::ID_PROGRAM_FLASH)->isEnabled());
  }

  // Runs Program Flash to its end. Looks at the progress dialog while it is up, answers the
  // password dialog with OK, and answers each message box once the progress dialog has gone
  // and the port is closed (or after a generous bound, noting that they had not), looking at
  // what the dialog showed last.
  void Run() {
    CProgressDialog& progress = m_frame->ProgressDialog();
    QElapsedTimer clock;
    clock.start();
    ModalWatcher watcher([&](QWidget* modal) {
      if (modal == &progress && clock.elapsed() > kRunBoundMs) {
        m_bStuck = true;  // a run that never ends must fail the test, not hang it
        progress.reject();
      } else if (modal == &progress) {
        LookAt(progress);
        if (m_onProgress) {
          m_onProgress(progress);
        }
      } else if (auto* dialog = qobject_cast<CPassWordDialog*>(modal)) {
        // Clicked from the event loop, not from this look: OK may open a dialog of its own,
        // which a look still running could never answer.
        if (!dialog->property("answered").toBool()) {
          dialog->setProperty("answered", true);
          ++m_passwordDialogs;
          if (m_onPasswords) {
            m_onPasswords(*dialog);
          }
          QTimer::singleShot(0, dialog, [dialog] { dialog->OkButton()->click(); });
        }
      } else if (auto* confirm = qobject_cast<CLockConfirmDialog*>(modal)) {
        ++m_confirmations;
        for (int i = 0; i < 4; ++i) {
          confirm->Field(i)->setText(QString::fromStdString(m_lockAgain[std::size_t(i)]));
        }
        confirm->OkButton()->click();
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (!m_onMessage || !m_onMessage(*box)) {
          Answer(*box);
        }
      }
    });
    m_frame->Action(res::ID_PROGRAM_FLASH)->trigger();
  }

  void LookAt(const CProgressDialog& progress) {
    const Shown now{progress.StatusText()->text().toStdString(), progress.ProgressBar()->value(),
                    progress.PercentText()->text().toStdString(),
                    progress.CancelCloseButton()->text().toStdString()};
    if (m_shown.empty() || !(m_shown.back() == now)) {
      m_shown.push_back(now);
    }
  }

  void Answer(QMessageBox& box) {
    const auto over = [&] {
      return !m_frame->ProgressDialog().isVisible() && m_frame->SerialPort().IsOpen() == 0;
    };
    WaitUntil(over, 10000);
    LookAt(m_frame->ProgressDialog());  // what the run's last tick left in the dialog
    m_answered.push_back({TextOf(box), box.icon(), m_frame->ProgressDialog().isVisible(),
                          m_frame->SerialPort().IsOpen() != 0});
    box.button(QMessageBox::Ok)->click();
  }

  TempSettings m_temp;  // before the store, which reads where the settings live
  CIniSettingsStore m_settings;
  CComPortMap m_portMap{m_settings};
  CGuiPrompts m_prompts;
  std::unique_ptr<sim::CSimBoard> m_board;
  std::unique_ptr<CMainFrame> m_frame;

  std::function<void(CProgressDialog&)> m_onProgress;
  std::function<void(CPassWordDialog&)> m_onPasswords;
  // Sees each message box first; true when it answered it.
  std::function<bool(QMessageBox&)> m_onMessage;
  std::array<std::string, 4> m_lockAgain;
  int m_confirmations = 0;
  std::vector<Shown> m_shown;
  std::vector<Answered> m_answered;
  int m_passwordDialogs = 0;
  bool m_bStuck = false;
};

TEST_F(WholeRunTest, ProgramsTheBoardShowingProgressAndEndsWithTheSuccessMessage) {
  sim::BoardConfig config;
  config.din = 0x0520;
  // At the line's pace, so that the progress dialog is looked at many times along the way.
  StartBoard(config, 38400);
  Run();

  EXPECT_FALSE(m_bStuck);
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text, kSuccess);
  EXPECT_EQ(m_answered[0].icon, QMessageBox::Information);
  EXPECT_FALSE(m_answered[0].progressStillShown);
  EXPECT_FALSE(m_answered[0].portStillOpen);
  EXPECT_EQ(m_passwordDialogs, 1);
  EXPECT_FALSE(m_frame->ProgressDialog().isVisible());
  EXPECT_EQ(m_frame->SerialPort().IsOpen(), 0);
  EXPECT_EQ(m_board->LastRun().reached, sim::Phase::Done);
  ExpectFlashHolds(*m_board, kUserFile);

  // The dialog followed the run: the programmer's status, the bar and the percentage agreeing,
  // Cancel while the run went on and Close once the bar was full.
  ASSERT_FALSE(m_shown.empty());
  bool sawStatus = false;
  std::size_t firstCancel = m_shown.size();
  std::size_t lastClose = 0;
  for (std::size_t i = 0; i < m_shown.size(); ++i) {
    const Shown& look = m_shown[i];
    sawStatus = sawStatus || look.status == "Initializing device";
    if (!look.percent.empty()) {
      EXPECT_EQ(look.percent, std::to_string(look.bar) + "%");
      EXPECT_EQ(look.button, look.bar >= 100 ? "Close" : "Cancel") << look.percent;
    }
    if (look.button == "Cancel" && !look.percent.empty() && firstCancel == m_shown.size()) {
      firstCancel = i;
    }
    if (look.button == "Close") {
      lastClose = i;
    }
  }
  EXPECT_TRUE(sawStatus);
  EXPECT_LT(firstCancel, lastClose);
}

// The failing step shows its message from inside a tick; the ticks nested in the message's
// loop close the port and end the progress dialog while the message is still up.
TEST_F(WholeRunTest, AFailureClosesThePortAndTheProgressWhileItsMessageIsOpen) {
  sim::BoardConfig config;
  config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Clear, 0}, 0x85};
  StartBoard(config);
  Run();

  EXPECT_FALSE(m_bStuck);
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text,
            "Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x0085");
  EXPECT_FALSE(m_answered[0].progressStillShown);
  EXPECT_FALSE(m_answered[0].portStillOpen);
  EXPECT_FALSE(m_frame->ProgressDialog().isVisible());
}

// Cancelled once Clear has begun, the board is left cleared: the port closes at once, and the
// one message says what the board holds now and what to do.
TEST_F(WholeRunTest, CancelDuringTheClearWaitClosesThePortAtOnceAndSaysTheFlashWasCleared) {
  sim::BoardConfig config;
  config.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 2000};
  StartBoard(config);
  bool cancelled = false;
  m_onProgress = [&](CProgressDialog& progress) {
    if (!cancelled && m_frame->Run()->Progress(0).state == PS_CLEAR_STATUS) {
      cancelled = true;
      QTest::mouseClick(progress.CancelCloseButton(), Qt::LeftButton);
    }
  };
  Run();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(m_frame->SerialPort().IsOpen(), 0);
  EXPECT_FALSE(m_frame->ProgressDialog().isVisible());
  // The port's worker has ended: whatever it could have sent the window is queued by now.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text.rfind("The run was stopped after the flash was cleared", 0), 0u)
      << m_answered[0].text;
  EXPECT_FALSE(m_answered[0].portStillOpen);
  EXPECT_EQ(m_frame->Run()->Progress(0).state, PS_IDLE);
  EXPECT_EQ(m_frame->Run()->Outcome(0)->result, RunResult::Interrupted);
}

// A second run after a cancelled one starts from the beginning and completes.
TEST_F(WholeRunTest, ARunAfterACancelledRunStartsCleanly) {
  StartBoard({}, 38400);  // slow enough for the cancel to come while the kernel goes out
  bool cancelled = false;
  m_onProgress = [&](CProgressDialog& progress) {
    if (!cancelled && m_frame->Run()->Progress(0).state >= PS_SEND_KERNEL) {
      cancelled = true;
      progress.CancelCloseButton()->click();
    }
  };
  Run();
  ASSERT_TRUE(cancelled);
  m_onProgress = nullptr;
  m_shown.clear();
  Run();
  EXPECT_FALSE(m_bStuck);
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text, kSuccess);
  ASSERT_FALSE(m_shown.empty());
  EXPECT_EQ(m_shown.front().status, "Error ! Title String Not Set !") << "a fresh dialog";
  ExpectFlashHolds(*m_board, kUserFile);
}

// The fixed 10 ms tick stays available as a setting, and a run on it goes through too.
TEST_F(WholeRunTest, ProgramsTheBoardOnTheFixedTickWhenTheSettingAsksForIt) {
  ASSERT_EQ(m_settings.Write(SettingsScope::User, settings_names::kProfileSection,
                             settings_names::kStepMode, settings_names::kStepModeFixedTick),
            SettingsStatus::Ok);
  StartBoard({});
  Run();

  EXPECT_FALSE(m_bStuck);
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text, kSuccess);
  ExpectFlashHolds(*m_board, kUserFile);
}

std::string LogOf(CMainFrame& frame) {
  return frame.RunPanel().Log().Text().toStdString();
}

// The window keeps the run: each status as it was shown, the identified device, and the
// message after its box is gone; what was typed into the password fields appears nowhere.
TEST_F(WholeRunTest, TheWindowKeepsTheRunInItsLogWithoutThePasswords) {
  sim::BoardConfig config;
  config.din = 0x0523;
  StartBoard(config);
  m_onPasswords = [](CPassWordDialog& dialog) {
    const std::array<int, 8> ids = {res::IDC_UNLOCK_PASS40, res::IDC_UNLOCK_PASS41,
                                    res::IDC_UNLOCK_PASS42, res::IDC_UNLOCK_PASS43,
                                    res::IDC_LOCK_PASS40,   res::IDC_LOCK_PASS41,
                                    res::IDC_LOCK_PASS42,   res::IDC_LOCK_PASS43};
    const std::array<const char*, 8> words = {"1f2e", "3d4c", "5b6a", "7988",
                                              "9a7b", "8c6d", "4e3f", "2a1b"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      dialog.Field(ids[i])->setText(QString::fromLatin1(words[i]));
    }
  };
  m_lockAgain = {"9a7b", "8c6d", "4e3f", "2a1b"};
  Run();

  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text, kSuccess);
  EXPECT_EQ(m_confirmations, 1) << "new lock words are typed twice";
  ExpectFlashHolds(*m_board, kUserFile);
  const std::string log = LogOf(*m_frame);
  for (const char* entry :
       {"status   Initializing device", "status   Identifying device",
        "status   Device returned 0523 as the DIN Register",
        "Plan: sectors 0, 1, 2, 3 cleared and erased; ", "locked with the words typed",
        "info     Programming completed succesfully !", "         Terminating programmer."}) {
    EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
  }
  EXPECT_LT(log.find("Initializing device"), log.find("Device returned 0523"));
  EXPECT_LT(log.find("Identifying device"), log.find("Device returned 0523"));
  EXPECT_LT(log.find("Device returned 0523"), log.find("Plan: "));
  EXPECT_LT(log.find("Plan: "), log.find("Clearing device flash"));
  EXPECT_LT(log.find("Device returned 0523"), log.find("Programming completed"));
  for (const char* secret : {"1f2e", "3d4c", "5b6a", "7988", "9a7b", "8c6d", "4e3f", "2a1b"}) {
    EXPECT_EQ(QString::fromStdString(log).indexOf(QLatin1String(secret), 0, Qt::CaseInsensitive),
              -1)
        << secret;
  }
  EXPECT_EQ(m_frame->RunPanel().Field(CRunPanel::Row::Device)->text(),
            QStringLiteral("DIN 0x0523, device row 0x0520"));
}

constexpr std::array<int, 4> kLockFieldIds = {res::IDC_LOCK_PASS40, res::IDC_LOCK_PASS41,
                                              res::IDC_LOCK_PASS42, res::IDC_LOCK_PASS43};

std::array<uint16_t, 4> LockWords(const sim::CSimBoard& board) {
  return {board.FlashWord(0x0040), board.FlashWord(0x0041), board.FlashWord(0x0042),
          board.FlashWord(0x0043)};
}

// A lock field emptied by a slip, and left empty when typed again, once locked the board with
// 0000 in that word. OK refuses it now; the user cancels, and the board is as it was.
TEST_F(WholeRunTest, AnEmptiedLockFieldNeverLocksTheBoardWithZero) {
  sim::BoardConfig config;
  config.din = 0x0520;
  StartBoard(config);
  const std::array<const char*, 4> lock = {"1234", "", "9abc", "def0"};
  QPointer<CPassWordDialog> asked;
  m_onPasswords = [&](CPassWordDialog& dialog) {
    asked = &dialog;
    for (std::size_t i = 0; i < lock.size(); ++i) {
      dialog.Field(kLockFieldIds[i])->setText(QString::fromLatin1(lock[i]));
    }
  };
  std::vector<std::string> refusals;
  m_onMessage = [&](QMessageBox& box) {
    if (asked.isNull() || !asked->isVisible()) {
      return false;
    }
    refusals.push_back(TextOf(box));
    box.button(QMessageBox::Ok)->click();
    QTimer::singleShot(0, asked, [asked] { asked->CancelButton()->click(); });
    return true;
  };
  m_lockAgain = {lock[0], lock[1], lock[2], lock[3]};
  Run();
  WaitUntil([&] { return !m_frame->ProgressDialog().isVisible(); });

  EXPECT_FALSE(m_bStuck);
  EXPECT_EQ(LockWords(*m_board), (std::array<uint16_t, 4>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(m_confirmations, 0);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind("The lock password 41H is empty.", 0), 0u) << refusals[0];
}

// Once the emptied field is typed, OK goes on and the board is locked with the words typed.
TEST_F(WholeRunTest, AnEmptiedLockFieldTypedAfterTheRefusalLocksWithTheWordsTyped) {
  sim::BoardConfig config;
  config.din = 0x0520;
  StartBoard(config);
  const std::array<const char*, 4> lock = {"1234", "5678", "9abc", "def0"};
  QPointer<CPassWordDialog> asked;
  m_onPasswords = [&](CPassWordDialog& dialog) {
    asked = &dialog;
    for (std::size_t i = 0; i < lock.size(); ++i) {
      dialog.Field(kLockFieldIds[i])->setText(QString::fromLatin1(lock[i]));
    }
    dialog.Field(res::IDC_LOCK_PASS41)->clear();
  };
  std::vector<std::string> refusals;
  m_onMessage = [&](QMessageBox& box) {
    if (asked.isNull() || !asked->isVisible()) {
      return false;
    }
    refusals.push_back(TextOf(box));
    asked->Field(res::IDC_LOCK_PASS41)->setText(QString::fromLatin1(lock[1]));
    box.button(QMessageBox::Ok)->click();
    QTimer::singleShot(0, asked, [asked] { asked->OkButton()->click(); });
    return true;
  };
  m_lockAgain = {lock[0], lock[1], lock[2], lock[3]};
  Run();

  EXPECT_FALSE(m_bStuck);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind("The lock password 41H is empty.", 0), 0u) << refusals[0];
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text, kSuccess);
  EXPECT_EQ(m_confirmations, 1);
  ExpectFlashHolds(*m_board, kUserFile);
  EXPECT_EQ(LockWords(*m_board), (std::array<uint16_t, 4>{0x1234, 0x5678, 0x9abc, 0xdef0}));
  EXPECT_NE(LogOf(*m_frame).find("locked with the words typed"), std::string::npos)
      << LogOf(*m_frame);
}

// A plain OK on a secured board locks it with the site's "Default Password"; the dialog said so
// before OK, and the run's plan in the log says so.
TEST_F(WholeRunTest, APlainOkLocksWithTheDefaultPasswordAndSaysSo) {
  ASSERT_EQ(m_settings.Write(SettingsScope::User, settings_names::kProfileSection,
                             settings_names::kDefaultPassword, "1f2e"),
            SettingsStatus::Ok);
  sim::BoardConfig config;
  config.din = 0x0810;
  StartBoard(config);
  std::string note;
  m_onPasswords = [&](CPassWordDialog& dialog) { note = dialog.LockNote()->text().toStdString(); };
  Run();

  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text, kSuccess);
  EXPECT_EQ(note, "OK locks with the \"Default Password\" setting.");
  EXPECT_EQ(m_confirmations, 0);
  EXPECT_EQ(LockWords(*m_board), (std::array<uint16_t, 4>{0x1f2e, 0x1f2e, 0x1f2e, 0x1f2e}));
  EXPECT_NE(LogOf(*m_frame).find("locked with the \"Default Password\" setting"), std::string::npos)
      << LogOf(*m_frame);
}

// Settings that cannot be read may hold the site's own default password: the run stops before
// the port opens, with a message that names the file, and asks nothing.
TEST_F(WholeRunTest, SettingsThatCannotBeReadStopTheRunBeforeThePortOpens) {
  sim::BoardConfig config;
  config.din = 0x0520;
  StartBoard(config);
  const std::string file = m_settings.UserFile();
  std::ofstream(file, std::ios::app) << "[Settings\n";
  Run();

  EXPECT_FALSE(m_bStuck);
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text, "The setting \"Default Password\" in " + file +
                                    ", section [Settings] cannot be read: the settings are "
                                    "there but cannot be opened or are not well formed.\n"
                                    "Correct them or make them readable; no port was opened.\n"
                                    "Could not start Programmer !");
  EXPECT_FALSE(m_answered[0].progressStillShown);
  EXPECT_EQ(m_passwordDialogs, 0);
  EXPECT_EQ(m_board->Runs(), 0);
}

// Every fault the loader finds and the start's own end are one box: a person who picked the
// wrong file answers one OK, not one per fault.
TEST_F(WholeRunTest, AFileThatIsNotAnImageIsOneMessageBox) {
  const std::string notes = m_temp.Path().toStdString() + "/notes.txt";
  std::ofstream(notes) << "Release notes of the bench firmware: not an image at all.\n";
  StartBoard({});
  m_frame->m_chooseCoffFile = [&](const std::string&) { return notes; };
  Run();

  EXPECT_FALSE(m_bStuck);
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text,
            "File contains the wrong magic number.\nIt's not in KORVAN Fix Point Assembly "
            "format\nConversion aborted\nCould not start Programmer !");
  EXPECT_EQ(m_answered[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(m_answered[0].portStillOpen);
  EXPECT_EQ(m_passwordDialogs, 0);
}

// The window's own port, lent to the run, tells its failure to open as the run's.
TEST_F(WholeRunTest, APortThatWillNotOpenIsOneMessageBox) {
  StartBoard({});
  ASSERT_TRUE(m_portMap.SetPath(1, m_temp.Path().toStdString() + "/no-board"));
  Run();

  EXPECT_FALSE(m_bStuck);
  ASSERT_EQ(m_answered.size(), 1u);
  EXPECT_EQ(m_answered[0].text, "Failed to open COM1\nCould not start Programmer !");
  EXPECT_EQ(m_board->Runs(), 0);
  EXPECT_NE(LogOf(*m_frame).find("no-board"), std::string::npos)
      << "the reason, with the device, is kept in the log\n"
      << LogOf(*m_frame);
}

TEST_F(WholeRunTest, AFailedRunLeavesItsMessageAndACancelItsNoteInTheLog) {
  sim::BoardConfig config;
  config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Erase, 0}, 0x91};
  StartBoard(config, 38400);  // slow enough for the second run's cancel to come in time
  Run();
  ASSERT_EQ(m_answered.size(), 1u);
  std::string log = LogOf(*m_frame);
  EXPECT_NE(log.find("warning  Erase Algorithm failed to erase flash !"), std::string::npos) << log;
  EXPECT_NE(log.find("         Error code 0x0091"), std::string::npos) << log;

  m_onProgress = [&](CProgressDialog& progress) {
    if (m_frame->Run()->Progress(0).state >= PS_SEND_KERNEL) {
      progress.CancelCloseButton()->click();
    }
  };
  Run();
  log = LogOf(*m_frame);
  EXPECT_NE(log.find("Run 2, "), std::string::npos) << "kept across runs";
  EXPECT_NE(log.find("Erase Algorithm failed"), std::string::npos) << "kept across runs";
  EXPECT_TRUE(QString::fromStdString(log).endsWith(QStringLiteral("Run cancelled"))) << log;
}

}  // namespace
