/*
 * Drives the Program Several Ports dialog with no device behind any port, checking what its rows
 * show, when its buttons are enabled, and how it behaves when the question is cancelled or a port
 * will not open. The tests tick rows and click Program themselves, while a ModalWatcher answers
 * the password dialog that the click brings up. Outcomes are then read back from the rows, the
 * records, the table, the recorded prompts and the shared log.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <memory>
#include <string>

#include "ModalWatcher.h"
#include "platform/CMemorySettingsStore.h"
#include "platform/SettingsNames.h"
#include "serial/CComPortMap.h"
#include "sim/CSimBoard.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"
#include "ui/CDialogTemplate.h"
#include "ui/CPassWordDialog.h"
#include "ui/CRunLog.h"
#include "ui/CSeveralPortsDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

const char* const kUserFile = KESTRIN_SOURCE_DIR "/examples/blink.out";

// The dialog with a home directory of its own and ports that open nothing: every attempt to
// open one is counted.
class SeveralPortsDialogTest : public ::testing::Test {
 protected:
  SeveralPortsDialogTest()
      : m_dialog(m_prompts, m_settings, CountingOpener(), m_log, StepMode::Event) {
    // A fixed image stands in for the file choice, so no file dialog waits for an answer during a
    // run.
    m_dialog.m_chooseCoffFile = [] { return std::string(kUserFile); };
    std::string error;
    EXPECT_TRUE(sim::WriteAlgosTree(m_home.Path(), error)) << error;
    m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                     settings_names::kInstallPath, m_home.Path());
  }

  SerialLineOpener CountingOpener() {
    // The lambda keeps the fixture's this pointer for the counter, so the opener must not outlive
    // the fixture. The port number goes into the reason, which lets a test tell whose failure it
    // reads: port 2 gives "no device for COM2".
    return [this](int port, std::string& reason) -> std::unique_ptr<ISerialLine> {
      ++m_opens;
      reason = "no device for COM" + std::to_string(port);
      return nullptr;
    };
  }

  TempDir m_home;
  CMemorySettingsStore m_settings;
  RecordingPrompts m_prompts;
  CRunLog m_log;
  int m_opens = 0;
  // Declared last: the prompts, settings, log and counter its constructor is given must exist
  // before it, and it is destroyed before they are.
  CSeveralPortsDialog m_dialog;
};

TEST_F(SeveralPortsDialogTest, RowsShowEachPortsDeviceAndProgramNeedsATickedRow) {
  CComPortMap map(m_settings);
  ASSERT_TRUE(map.SetPath(3, "/dev/ttyUSB7"));
  // A second dialog, because the fixture built m_dialog before COM3 was mapped.
  CSeveralPortsDialog dialog(m_prompts, m_settings, CountingOpener(), m_log, StepMode::Event);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Program Several Ports"));
  for (int row = 0; row < CSeveralPortsDialog::kPorts; ++row) {
    // Rows count from 0 and ports from 1, so COM3, mapped above, is row 2.
    EXPECT_EQ(dialog.Check(row)->text(), QStringLiteral("COM%1").arg(row + 1));
    EXPECT_EQ(dialog.Check(row)->objectName(),
              CDialogTemplate::ControlName(res::IDC_SEVERAL_CHECK1 + row));
    EXPECT_FALSE(dialog.Check(row)->isChecked());
    EXPECT_EQ(dialog.Device(row)->text().toStdString(), map.Path(row + 1));
  }
  EXPECT_EQ(dialog.Device(2)->text(), QStringLiteral("/dev/ttyUSB7"));
  EXPECT_FALSE(dialog.ProgramButton()->isEnabled());
  EXPECT_FALSE(dialog.SaveRecordButton()->isEnabled()) << "no run, no record";
  dialog.Check(1)->setChecked(true);
  EXPECT_TRUE(dialog.ProgramButton()->isEnabled());
  dialog.Check(1)->setChecked(false);
  EXPECT_FALSE(dialog.ProgramButton()->isEnabled());
  EXPECT_EQ(dialog.Table()->columnCount(), 6);
  EXPECT_EQ(dialog.Table()->horizontalHeaderItem(5)->text(), QStringLiteral("Message"));
}

// The one question is asked before any port is touched, offering what the most any device
// row takes; Cancel there starts nothing.
TEST_F(SeveralPortsDialogTest, CancelAtTheQuestionOpensNoPort) {
  // Neither value can be -1 after the question is seen, so these also prove that it was asked.
  int enablePass = -1;
  int sectors = -1;
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* passwords = qobject_cast<CPassWordDialog*>(modal)) {
      enablePass = passwords->m_bEnablePass;
      sectors = passwords->m_nSectorCount;
      passwords->CancelButton()->click();
    }
  });
  m_dialog.Check(0)->setChecked(true);
  m_dialog.Check(3)->setChecked(true);
  m_dialog.ProgramButton()->click();
  EXPECT_EQ(enablePass, 1);
  EXPECT_EQ(sectors, 4);
  EXPECT_EQ(m_opens, 0);
  EXPECT_FALSE(m_dialog.Running());
  EXPECT_TRUE(m_prompts.Texts().empty());
  EXPECT_TRUE(m_dialog.ProgramButton()->isEnabled());
}

// A port that cannot be opened fails its own row with the reason, in the row and the log; no
// box is shown for it.
TEST_F(SeveralPortsDialogTest, APortThatCannotOpenFailsItsRowOnly) {
  ModalWatcher watcher([&](QWidget* modal) {
    if (auto* passwords = qobject_cast<CPassWordDialog*>(modal)) {
      passwords->OkButton()->click();
    }
  });
  m_dialog.Check(1)->setChecked(true);
  m_dialog.Check(2)->setChecked(true);
  m_dialog.ProgramButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return !m_dialog.Running(); }));
  // One attempt for each ticked row, with no second try after a failure.
  EXPECT_EQ(m_opens, 2);
  for (const int row : {1, 2}) {
    EXPECT_EQ(m_dialog.Result(row), QStringLiteral("failed: Failed to open COM%1").arg(row + 1));
  }
  EXPECT_EQ(m_dialog.Result(0), QString());
  // Rows that were not ticked leave no record, so index 0 is COM2 from row 1, not COM1.
  ASSERT_EQ(m_dialog.Records().size(), 2u);
  EXPECT_EQ(m_dialog.Records()[0].port, "COM2");
  EXPECT_EQ(m_dialog.Records()[0].detail, "no device for COM2");
  EXPECT_EQ(m_dialog.Table()->rowCount(), 2);
  // The text after << is evaluated only when the check fails, and then the list has a front.
  EXPECT_TRUE(m_prompts.Texts().empty()) << m_prompts.Texts().front();
  const std::string log = m_log.Text().toStdString();
  EXPECT_NE(log.find("COM2: Failed to open COM2"), std::string::npos) << log;
  EXPECT_NE(log.find("COM3: Could not start Programmer !"), std::string::npos) << log;
}

}  // namespace
