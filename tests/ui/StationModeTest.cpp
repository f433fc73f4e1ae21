#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "TempSettings.h"
#include "platform/CIniSettingsStore.h"
#include "platform/SettingsNames.h"
#include "platform/Sha256.h"
#include "programmer/CStationSetup.h"
#include "serial/DeviceLine.h"
#include "sim/CSimBoard.h"
#include "support/RecordingPrompts.h"
#include "ui/CMainFrame.h"
#include "ui/res/ResourceIds.h"

namespace {

using Json = nlohmann::json;

const char* const kImage = KESTRIN_SOURCE_DIR "/examples/station/board.out";
constexpr int kBoundMs = 30000;  // liveness only: a board takes well under a second

// The main window opening station jobs whose slots are simulated boards in this process, one
// board per slot; its settings and home directory are the test's own.
class StationModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string home = Dir() + "home/";
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(home, error)) << error;
    ASSERT_EQ(m_settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                               settings_names::kInstallPath, home),
              SettingsStatus::Ok);
    std::filesystem::copy_file(kImage, Dir() + "board.out");
    m_frame = std::make_unique<CMainFrame>(m_prompts, m_settings,
                                           DeviceLineOpener([](int) { return std::string(); }));
    m_frame->OnCreate();
    m_frame->show();
  }

  std::string Dir() const { return m_temp.Path().toStdString() + "/"; }

  // A board per slot; failing: its Program algorithm fails at the second block. Each stays
  // in its slot for the test, and as a real board does, it answers the knock only once.
  void StartBoards(const std::vector<bool>& failing) {
    for (const bool fails : failing) {
      sim::BoardConfig config;
      config.baud = 0;
      config.plugCycle = sim::PlugCycle{600000, 200};
      if (fails) {
        config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Block, 1}, 0x02};
      }
      m_boards.push_back(std::make_unique<sim::CSimBoard>(config));
      std::string error;
      ASSERT_TRUE(m_boards.back()->Start(error)) << error;
    }
  }

  std::string WriteJob(const Json& changes = Json::object()) {
    Json ports = Json::array();
    for (const auto& board : m_boards) {
      ports.push_back(board->DevicePath());
    }
    Json job = {{"image", "board.out"},
                {"sha256", CSha256::OfFile(Dir() + "board.out")},
                {"sectors", {0, 1}},
                {"lock", "default-setting"},
                {"slots", ports},
                {"number",
                 {{"symbol", "_board_serial"},
                  {"words", 2},
                  {"format", "bcd"},
                  {"counter", {{"file", "serial.counter"}, {"start", 1000}, {"last", 9999}}}}},
                {"record", "station.jsonl"}};
    job.update(changes);
    const std::string path = Dir() + "job.json";
    std::ofstream(path) << job.dump();
    return path;
  }

  bool WaitForState(size_t slot, const QString& state) {
    return QTest::qWaitFor([&] { return m_frame->Station()->Tile(slot).StateText() == state; },
                           kBoundMs);
  }

  std::vector<Json> Records() const {
    std::vector<Json> records;
    std::ifstream in(Dir() + "station.jsonl");
    for (std::string line; std::getline(in, line);) {
      records.push_back(Json::parse(line));
    }
    return records;
  }

  bool EngineeringShown() const {
    return m_frame->DeviceMenu()->menuAction()->isVisible() &&
           m_frame->findChild<QToolBar*>()->isVisible() &&
           m_frame->Action(res::ID_PROGRAM_FLASH)->isVisible() &&
           m_frame->Action(res::ID_PORT_SETTINGS)->isVisible();
  }

  TempSettings m_temp;  // before the store, which reads where the settings live
  CIniSettingsStore m_settings;
  RecordingPrompts m_prompts;
  std::vector<std::unique_ptr<sim::CSimBoard>> m_boards;
  std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(StationModeTest, TilesShowPassAndFailAndLeavingClosesEveryPortAndBringsTheMenusBack) {
  ASSERT_NO_FATAL_FAILURE(StartBoards({false, true}));
  m_frame->setWindowTitle(QStringLiteral("Untitled - Kestrin"));
  ASSERT_TRUE(m_frame->OpenJob(WriteJob()));
  ASSERT_NE(m_frame->Station(), nullptr);
  EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("job.json - Kestrin"));
  EXPECT_FALSE(m_frame->DeviceMenu()->menuAction()->isVisible());
  EXPECT_FALSE(m_frame->findChild<QToolBar*>()->isVisible());
  EXPECT_FALSE(m_frame->Action(res::ID_PROGRAM_FLASH)->isVisible());
  EXPECT_TRUE(m_frame->Action(res::ID_LEAVE_STATION_MODE)->isVisible());

  ASSERT_TRUE(WaitForState(0, QStringLiteral("PASS")));
  ASSERT_TRUE(WaitForState(1, QStringLiteral("FAIL")));
  CStationTile& passed = m_frame->Station()->Tile(0);
  CStationTile& failed = m_frame->Station()->Tile(1);
  EXPECT_EQ(passed.CountsText(), QStringLiteral("1 passed, 0 failed"));
  EXPECT_EQ(failed.CountsText(), QStringLiteral("0 passed, 1 failed"));
  EXPECT_TRUE(passed.NumberText().startsWith(QStringLiteral("Number 100")))
      << passed.NumberText().toStdString();
  EXPECT_TRUE(failed.ReasonText().contains(QStringLiteral("Program algorithm failed")))
      << failed.ReasonText().toStdString();
  // The colour is a help, never the only sign: the words differ and the colours do too.
  EXPECT_NE(passed.palette().color(QPalette::Window), failed.palette().color(QPalette::Window));

  m_frame->Action(res::ID_LEAVE_STATION_MODE)->trigger();
  EXPECT_EQ(m_frame->Station(), nullptr);
  for (const auto& board : m_boards) {
    EXPECT_TRUE(board->WaitIdle(5000)) << "a station port is still open";
  }
  EXPECT_TRUE(EngineeringShown());
  EXPECT_FALSE(m_frame->Action(res::ID_LEAVE_STATION_MODE)->isVisible());
  EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Untitled - Kestrin"));
  const std::vector<Json> records = Records();
  ASSERT_EQ(records.size(), 2u);
  for (const Json& record : records) {
    const bool fromPassingSlot = record["slot"] == m_boards[0]->DevicePath();
    EXPECT_EQ(record["result"] == "succeeded", fromPassingSlot) << record.dump();
    EXPECT_FALSE(record.contains("unitId")) << record.dump();
  }
}

// Slots whose ports are not there (yet): every tile shown, none over another, in a grid whose
// rows and columns differ by one at most.
TEST_F(StationModeTest, TilesReflowIntoANearSquareGridForAnyNumberOfSlots) {
  for (const int count : {1, 2, 3, 5, 8, 9, 16}) {
    SCOPED_TRACE(count);
    Json ports = Json::array();
    for (int i = 0; i < count; ++i) {
      ports.push_back(Dir() + "absent" + std::to_string(i));
    }
    ASSERT_TRUE(m_frame->OpenJob(WriteJob({{"slots", ports}})));
    QTest::qWait(50);
    std::set<int> columns;
    std::set<int> rows;
    std::vector<QRect> places;
    for (int i = 0; i < count; ++i) {
      CStationTile& tile = m_frame->Station()->Tile(static_cast<size_t>(i));
      EXPECT_TRUE(tile.isVisible());
      EXPECT_EQ(tile.StateText(), QStringLiteral("WAITING"));
      const QRect place(tile.mapTo(m_frame.get(), QPoint(0, 0)), tile.size());
      for (const QRect& other : places) {
        EXPECT_FALSE(place.intersects(other));
      }
      places.push_back(place);
      columns.insert(place.x());
      rows.insert(place.y());
    }
    EXPECT_LE(std::abs(static_cast<int>(columns.size()) - static_cast<int>(rows.size())), 1);
    EXPECT_LE(m_frame->height(), m_frame->screen()->availableGeometry().height());
  }
  m_frame->OnLeaveStationMode();
}

TEST_F(StationModeTest, ABadJobIsOneMessageNamingItsFieldAndOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(StartBoards({false}));
  const std::string job = WriteJob({{"slot", Json::array()}});
  CStationSetup check;
  std::string expected;
  ASSERT_FALSE(check.Prepare(job, m_settings, expected));

  EXPECT_FALSE(m_frame->OpenJob(job));
  const std::vector<RecordingPrompts::Shown> shown = m_prompts.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, expected);
  EXPECT_NE(shown[0].text.find("\"slot\""), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].kind, MessageKind::Error);
  EXPECT_EQ(m_frame->Station(), nullptr);
  EXPECT_TRUE(EngineeringShown());
  QTest::qWait(300);
  EXPECT_EQ(m_boards[0]->Runs(), 0);
  EXPECT_FALSE(std::filesystem::exists(Dir() + "station.jsonl"));
}

// A slot with no unit id does not knock; a scanned id goes to it, into its board's record, and
// is used up by that board. Closing the window ends the station as leaving does.
TEST_F(StationModeTest, AScannedUnitIdReachesTheBoardsRecordAndTheNextBoardNeedsANewOne) {
  ASSERT_NO_FATAL_FAILURE(StartBoards({false}));
  ASSERT_TRUE(m_frame->OpenJob(WriteJob({{"scanUnitId", true}})));
  QLineEdit* scan = m_frame->Station()->UnitIdEdit();
  ASSERT_NE(scan, nullptr);
  m_frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
  EXPECT_EQ(QApplication::focusWidget(), scan) << "the scanner would type elsewhere";
  QTest::qWait(500);
  EXPECT_EQ(m_boards[0]->Runs(), 0) << "the slot knocked without a unit id";

  QTest::keyClicks(scan, QStringLiteral("   "));
  QTest::keyClick(scan, Qt::Key_Return);
  EXPECT_TRUE(m_frame->Station()->ScanNote()->text().contains(QStringLiteral("empty")))
      << m_frame->Station()->ScanNote()->text().toStdString();
  QTest::qWait(300);
  EXPECT_EQ(m_boards[0]->Runs(), 0);

  QTest::keyClicks(scan, QStringLiteral(" UNIT-0042 "));  // a scanner's padding is no part of it
  QTest::keyClick(scan, Qt::Key_Return);
  EXPECT_TRUE(scan->text().isEmpty());
  ASSERT_TRUE(WaitForState(0, QStringLiteral("PASS")));
  CStationTile& tile = m_frame->Station()->Tile(0);
  EXPECT_EQ(tile.UnitIdText(), QStringLiteral("Unit UNIT-0042"));
  EXPECT_TRUE(tile.ReasonText().contains(QStringLiteral("unit id")))
      << tile.ReasonText().toStdString();
  QTest::keyClicks(scan, QStringLiteral("UNIT-0043"));
  QTest::keyClick(scan, Qt::Key_Return);
  QTest::keyClicks(scan, QStringLiteral("UNIT-0044"));
  QTest::keyClick(scan, Qt::Key_Return);
  EXPECT_TRUE(m_frame->Station()->ScanNote()->text().contains(QStringLiteral("no slot")))
      << m_frame->Station()->ScanNote()->text().toStdString();

  m_frame->close();
  EXPECT_EQ(m_frame->Station(), nullptr);
  EXPECT_TRUE(m_boards[0]->WaitIdle(5000)) << "the station's port is still open";
  const std::vector<Json> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["unitId"], "UNIT-0042");
  EXPECT_EQ(records[0]["result"], "succeeded");
}

// When one slot finds the numbers used up, the others stop too once their boards are done, even
// a slot that waits for a unit id and so has no port to wake the window. Ids go to the waiting
// slots in their order: the second scan is the first slot's again.
TEST_F(StationModeTest, UsedUpNumbersStopEverySlotOnceItsBoardIsDone) {
  ASSERT_NO_FATAL_FAILURE(StartBoards({false, false}));
  std::ofstream(Dir() + "numbers.txt") << "7001\n";
  ASSERT_TRUE(m_frame->OpenJob(WriteJob({{"scanUnitId", true},
                                         {"number",
                                          {{"symbol", "_board_serial"},
                                           {"words", 2},
                                           {"format", "bcd"},
                                           {"list", {{"file", "numbers.txt"}}}}}})));
  QLineEdit* scan = m_frame->Station()->UnitIdEdit();
  QTest::keyClicks(scan, QStringLiteral("UNIT-1"));
  QTest::keyClick(scan, Qt::Key_Return);
  ASSERT_TRUE(WaitForState(0, QStringLiteral("PASS")));
  QTest::keyClicks(scan, QStringLiteral("UNIT-2"));
  QTest::keyClick(scan, Qt::Key_Return);
  ASSERT_TRUE(WaitForState(0, QStringLiteral("STOPPED")));
  EXPECT_TRUE(m_frame->Station()->Tile(0).ReasonText().contains(QStringLiteral("every number")))
      << m_frame->Station()->Tile(0).ReasonText().toStdString();
  EXPECT_EQ(m_frame->Station()->Tile(0).CountsText(), QStringLiteral("1 passed, 0 failed"));
  EXPECT_TRUE(WaitForState(1, QStringLiteral("STOPPED")));
  EXPECT_EQ(m_boards[1]->Runs(), 0);
}

}  // namespace
