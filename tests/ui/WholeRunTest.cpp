#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ModalWatcher.h"
#include "TempSettings.h"
#include "platform/CIniSettingsStore.h"
#include "platform/SettingsNames.h"
#include "serial/CComPortMap.h"
#include "serial/CPosixTtyLine.h"
#include "support/FlashCheck.h"
#include "target/CSimBoard.h"
#include "ui/CGuiPrompts.h"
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
  ~WholeRunTest() override { m_frame.reset(); }

  void SetUp() override {
    const std::string home = m_temp.Path().toStdString() + "/home/";
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(home, error)) << error;
    ASSERT_EQ(m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                               settings_names::kInstallPath, home),
              SettingsStatus::Ok);
  }

  void StartBoard(sim::BoardConfig config) {
    config.baud = 0;
    m_board = std::make_unique<sim::CSimBoard>(std::move(config));
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
    ASSERT_TRUE(m_portMap.SetPath(1, m_board->DevicePath()));
    m_frame = std::make_unique<CMainFrame>(m_prompts, m_settings,
                                           CPosixTtyLine::OpenerFor(m_portMap.Resolver()));
    m_frame->OnCreate();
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
  // and the port is closed (or after a generous bound, noting that they had not).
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
        ++m_passwordDialogs;
        dialog->OkButton()->click();
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Answer(*box);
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
  std::vector<Shown> m_shown;
  std::vector<Answered> m_answered;
  int m_passwordDialogs = 0;
  bool m_bStuck = false;
};

TEST_F(WholeRunTest, ProgramsTheBoardShowingProgressAndEndsWithTheSuccessMessage) {
  sim::BoardConfig config;
  config.din = 0x0520;
  StartBoard(config);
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

TEST_F(WholeRunTest, CancelDuringAWaitClosesThePortAtOnceWithoutAMessage) {
  sim::BoardConfig config;
  config.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 2000};
  StartBoard(config);
  bool cancelled = false;
  m_onProgress = [&](CProgressDialog& progress) {
    if (!cancelled && m_frame->Programmer().m_nState == PS_CLEAR_STATUS) {
      cancelled = true;
      QTest::mouseClick(progress.CancelCloseButton(), Qt::LeftButton);
    }
  };
  Run();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(m_frame->SerialPort().IsOpen(), 0);
  EXPECT_FALSE(m_frame->ProgressDialog().isVisible());
  QTest::qWait(300);  // a message that came late would show up here
  EXPECT_TRUE(m_answered.empty());
  EXPECT_EQ(m_frame->Programmer().m_nState, PS_IDLE);
}

// A second run after a cancelled one starts from the beginning and completes.
TEST_F(WholeRunTest, ARunAfterACancelledRunStartsCleanly) {
  StartBoard({});
  bool cancelled = false;
  m_onProgress = [&](CProgressDialog& progress) {
    if (!cancelled && m_frame->Programmer().m_nState >= PS_SEND_KERNEL) {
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

}  // namespace
