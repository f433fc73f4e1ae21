/*
 * Programs simulated boards through the real main window and its Program Several Ports dialog,
 * then compares what the dialog, the log and the saved record say with what the boards themselves
 * hold. A test first calls StartBoards, which maps the ports and only then builds the window, and
 * then Run, which steers the dialog from a ModalWatcher until it closes. Run leaves its findings
 * in members that count the questions, collect message boxes and tell whether the run got stuck.
 * One test lets a board drop out while three others succeed; the other cancels two boards in the
 * middle of a step.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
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
#include "ui/CMainFrame.h"
#include "ui/CPassWordDialog.h"
#include "ui/CSeveralPortsDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

const char* const kUserFile = KESTRIN_SOURCE_DIR "/examples/blink.out";
constexpr qint64 kRunBoundMs = 60000;  // liveness only: a run takes well under a second

// The main window with COM1..COM4 mapped to simulated boards in this process, its settings and
// home directory the test's own; Program Several Ports run as the user runs it.
class SeveralPortsRunTest : public ::testing::Test {
 protected:
  ~SeveralPortsRunTest() override {
    // The observer holds a reference to the log inside m_frame, so it is removed before the window
    // goes; a message arriving later would otherwise reach a destroyed log.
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

  // Call it once, before Run, which needs m_frame. The ASSERT checks leave only this helper when
  // they fail, not the test that called it.
  void StartBoards(std::vector<sim::BoardConfig> configs) {
    for (sim::BoardConfig& config : configs) {
      config.baud = 0;
      m_boards.push_back(std::make_unique<sim::CSimBoard>(std::move(config)));
      std::string error;
      ASSERT_TRUE(m_boards.back()->Start(error)) << error;
      // The size after push_back is the port number: the first board becomes COM1 and sits in row
      // 0 of the dialog.
      ASSERT_TRUE(
          m_portMap.SetPath(static_cast<int>(m_boards.size()), m_boards.back()->DevicePath()));
    }
    m_frame =
        std::make_unique<CMainFrame>(m_prompts, m_settings, DeviceLineOpener(m_portMap.Resolver()));
    m_frame->OnCreate();
    CRunLog& log = m_frame->RunPanel().Log();
    // Copies each message shown through the prompts into the run log as well, with its kind and
    // detail.
    m_prompts.SetMessageObserver(
        [&log](const std::string& text, MessageKind kind, const std::string& detail) {
          log.AddShown(text, kind, detail);
        });
    m_frame->m_chooseCoffFile = [](const std::string&) { return std::string(kUserFile); };
    m_frame->show();
  }

  // Opens the dialog, ticks the rows of the boards started, answers the one question with OK,
  // and hands the dialog to whileRunning at each look during the run and to afterwards once it
  // has ended; the dialog is closed after that.
  void Run(const std::function<void(CSeveralPortsDialog&)>& whileRunning,
           const std::function<void(CSeveralPortsDialog&)>& afterwards) {
    // Started before the dialog opens, so the bound also covers the time taken by the question.
    QElapsedTimer clock;
    clock.start();
    bool started = false;
    bool done = false;
    // The watcher may look at the same dialog many times, so started, done and the "answered"
    // property make each action happen once. The captures by reference hold because the watcher
    // and these locals live until the dialog has closed.
    ModalWatcher watcher([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<CSeveralPortsDialog*>(modal)) {
        if (!started) {
          started = true;
          for (std::size_t row = 0; row < m_boards.size(); ++row) {
            dialog->Check(static_cast<int>(row))->setChecked(true);
          }
          // From the event loop: Program opens the question's dialog of its own.
          QTimer::singleShot(0, dialog, [dialog] { dialog->ProgramButton()->click(); });
        } else if (dialog->Running() && clock.elapsed() < kRunBoundMs) {
          // Run({}, ...) passes an empty function, and calling one would throw.
          if (whileRunning) {
            whileRunning(*dialog);
          }
        } else if (!done && (!dialog->Records().empty() || clock.elapsed() >= kRunBoundMs)) {
          done = true;
          // Read before the clicks below, since the first of them would stop the run and hide that
          // it was stuck.
          m_bStuck = dialog->Running();
          afterwards(*dialog);
          // A run that did not end is cancelled by the first click; the second closes.
          QTimer::singleShot(0, dialog, [dialog] { dialog->CloseButton()->click(); });
          // The dialog is the timer's context, so this click is dropped if the dialog has been
          // destroyed by then.
          QTimer::singleShot(0, dialog, [dialog] { dialog->CloseButton()->click(); });
        }
      } else if (auto* passwords = qobject_cast<CPassWordDialog*>(modal)) {
        // The mark sits on the dialog object itself, so a second question would come unmarked and
        // raise m_questions to 2.
        if (!passwords->property("answered").toBool()) {
          passwords->setProperty("answered", true);
          ++m_questions;
          QTimer::singleShot(0, passwords, [passwords] { passwords->OkButton()->click(); });
        }
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // The text is taken before the click that dismisses the box.
        m_boxes.push_back(TextOf(*box));
        box->button(QMessageBox::Ok)->click();
      }
    });
    // Returns once the dialog has closed, so a test can check its results straight after Run.
    m_frame->Action(res::ID_PROGRAM_SEVERAL_PORTS)->trigger();
  }

  TempSettings m_temp;  // before the store, which reads where the settings live
  CIniSettingsStore m_settings;
  CComPortMap m_portMap{m_settings};
  CGuiPrompts m_prompts;
  std::vector<std::unique_ptr<sim::CSimBoard>> m_boards;
  // Declared after the settings, port map, prompts and boards it works with, so it is destroyed
  // before them.
  std::unique_ptr<CMainFrame> m_frame;
  int m_questions = 0;
  std::vector<std::string> m_boxes;
  bool m_bStuck = false;
};

sim::BoardConfig Row(uint16_t din) {
  sim::BoardConfig config;
  config.din = din;
  return config;
}

TEST_F(SeveralPortsRunTest, FourPortsRunAtOnceAndAnUnpluggedBoardFailsInItsRowAlone) {
  sim::BoardConfig unplugged;
  // The board hangs up a quarter of a second after the byte; a block's echo is awaited longer.
  unplugged.faults.hangUpAt = sim::ByteSite{sim::Stream::Block, 4};
  StartBoards({Row(0x0510), Row(0x0520), Row(0x0810), unplugged});
  const std::string record = m_temp.Path().toStdString() + "/runs.jsonl";
  // A line already in the file shows whether saving appends or overwrites.
  std::ofstream(record) << "{\"kept\":true}\n";

  // Cell and result texts are copied out inside the callback, because the dialog is closed once it
  // returns.
  std::vector<std::string> results;
  std::vector<std::vector<std::string>> table;
  Run({}, [&](CSeveralPortsDialog& dialog) {
    for (int row = 0; row < CSeveralPortsDialog::kPorts; ++row) {
      results.push_back(dialog.Result(row).toStdString());
    }
    for (int row = 0; row < dialog.Table()->rowCount(); ++row) {
      std::vector<std::string> cells;
      for (int column = 0; column < dialog.Table()->columnCount(); ++column) {
        cells.push_back(dialog.Table()->item(row, column)->text().toStdString());
      }
      table.push_back(cells);
    }
    EXPECT_EQ(dialog.Progress(0)->value(), 100);
    EXPECT_TRUE(dialog.SaveRecordButton()->isEnabled());
    // Names the record file directly, so the click on Save Record below opens no file dialog.
    dialog.m_chooseRecordFile = [&](const std::string&) { return record; };
    dialog.SaveRecordButton()->click();
  });

  EXPECT_FALSE(m_bStuck);
  EXPECT_EQ(m_questions, 1) << "one question answers every board";
  EXPECT_TRUE(m_boxes.empty()) << "a board's message goes to its row, not a box: "
                               << (m_boxes.empty() ? "" : m_boxes.front());
  ASSERT_EQ(results.size(), 4u);
  for (std::size_t board : {0u, 1u, 2u}) {
    EXPECT_EQ(results[board], "succeeded");
    // Looks at the board's own flash, so a row that says "succeeded" is not taken at its word.
    ExpectFlashHolds(*m_boards[board], kUserFile);
    // The board must have finished with the session before LastRun can tell how it ended.
    EXPECT_TRUE(m_boards[board]->WaitIdle(10000));
    EXPECT_TRUE(m_boards[board]->LastRun().hostClosed);
  }
  // rfind from position 0 tests only the beginning, so the message may go on after this sentence.
  EXPECT_EQ(results[3].rfind("failed: Lost the connection to the target on COM4.", 0), 0u)
      << results[3];

  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0][0], "COM1");
  EXPECT_EQ(table[0][1], m_boards[0]->DevicePath());
  EXPECT_EQ(table[1][2], "0x0520");
  EXPECT_EQ(table[2][2], "0x0810");
  EXPECT_EQ(table[3][3], "failed");
  EXPECT_EQ(table[3][5].rfind("Lost the connection to the target on COM4.", 0), 0u);

  const std::string log = m_frame->RunPanel().Log().Text().toStdString();
  // The log pads the kind to a common width: "warning" with two spaces and "info" with five both
  // put the port at the tenth character.
  EXPECT_NE(log.find("warning  COM4: Lost the connection to the target on COM4."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("info     COM1: Programming completed succesfully !"), std::string::npos);

  // Save Record appended a line for each board to what the file held.
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // The line kept from before plus four records makes five, so lines[n] belongs to COMn: lines[2]
  // is COM2 and lines[4] the unplugged COM4.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "{\"kept\":true}");
  EXPECT_NE(lines[2].find("\"port\":\"COM2\""), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("\"passwordsProgrammed\":true"), std::string::npos) << lines[2];
  EXPECT_NE(lines[4].find("\"result\":\"failed\""), std::string::npos) << lines[4];
}

TEST_F(SeveralPortsRunTest, CancelStopsEveryBoardWithItsPortClosed) {
  sim::BoardConfig slowClear;
  // The late answer to Clear holds both boards in that step long enough for the watcher to find
  // them there.
  slowClear.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 30000};
  StartBoards({slowClear, slowClear});
  bool cancelled = false;
  std::vector<std::string> results;
  Run(
      [&](CSeveralPortsDialog& dialog) {
        // Waits until both rows show Clear; cancelling when only the first did could stop the
        // second board earlier, and its result would then read differently.
        if (!cancelled && dialog.Result(0) == QStringLiteral("Clearing device flash ...") &&
            dialog.Result(1) == QStringLiteral("Clearing device flash ...")) {
          cancelled = true;
          EXPECT_EQ(dialog.CloseButton()->text(), QStringLiteral("Cancel"));
          dialog.CloseButton()->click();
          EXPECT_TRUE(dialog.isVisible()) << "the dialog stays to show how far each board got";
        }
      },
      [&](CSeveralPortsDialog& dialog) {
        results = {dialog.Result(0).toStdString(), dialog.Result(1).toStdString()};
        EXPECT_EQ(dialog.CloseButton()->text(), QStringLiteral("Close"));
      });
  // Fails if the run ended, or reached its bound, without both rows being seen in Clear; the
  // results below would then say nothing about cancelling.
  ASSERT_TRUE(cancelled);
  // Both were stopped in Clear: each row says the board was left cleared.
  ASSERT_EQ(results.size(), 2u);
  for (const std::string& result : results) {
    EXPECT_EQ(result.rfind("interrupted: The run was stopped after the flash was cleared", 0), 0u)
        << result;
  }
  // Cancelling must close the port on the host's side too, which the board sees as hostClosed.
  for (const auto& board : m_boards) {
    EXPECT_TRUE(board->WaitIdle(10000));
    EXPECT_TRUE(board->LastRun().hostClosed);
  }
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
