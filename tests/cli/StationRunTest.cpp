/*
 * Runs the command-line program as a child process against simulated boards and checks its exit
 * status, its output and the record it writes. The fixture prepares a home folder, an image and
 * two boards, and WriteJob() writes a job that a test can alter before starting the station. The
 * tests expect 0 after Ctrl-C, 1 when the numbers run out and 2 for a job that cannot be run.
 * Board, job and settings paths lie under one temporary folder, so the program runs of a test
 * share their state.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/Sha256.h"
#include "sim/CSimBoard.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr auto kRunLimit = 60s;  // liveness only
const char* const kImage = KESTRIN_SOURCE_DIR "/examples/station/board.out";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// kestrin-cli station against two slots of simulated boards that come and go, the second
// slot's boards all failing.
class StationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(m_dir.Path() + "home/", error)) << error;
    // This separate run stores the home folder in the settings under m_dir, where the station
    // started later finds it; the tree has to be written first.
    ASSERT_EQ(Cli({"home", m_dir.Path() + "home/"})->Wait(kRunLimit), 0);
    std::filesystem::copy_file(kImage, m_dir.Path() + "board.out");
    for (int slot = 1; slot <= 2; ++slot) {
      sim::BoardConfig config;
      config.baud = 0;
      config.linkPath = Slot(slot);
      config.plugCycle = sim::PlugCycle{300, 200};
      // Only the second slot gets the fault, so a result can be told from its slot: the first
      // passes, the second fails.
      if (slot == 2) {
        config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Block, 1}, 0x02};
      }
      m_boards.push_back(std::make_unique<sim::CSimBoard>(config));
      ASSERT_TRUE(m_boards.back()->Start(error)) << error;
    }
  }
  // Used both for a board's link and for the job's slot, so the two names always match.
  std::string Slot(int slot) const { return m_dir.Path() + "slot" + std::to_string(slot); }
  std::unique_ptr<ChildProcess> Cli(std::vector<std::string> args) {
    args.insert(args.begin(), KESTRIN_CLI);
    return std::make_unique<ChildProcess>(args, SettingsUnder(m_dir.Path()), "");
  }
  std::string WriteJob(const Json& changes = Json::object()) {
    Json job = {{"image", "board.out"},
                {"sha256", CSha256::OfFile(m_dir.Path() + "board.out")},
                {"sectors", {0, 1}},
                {"lock", "default-setting"},
                {"slots", {Slot(1), Slot(2)}},
                {"number",
                 {{"symbol", "_board_serial"},
                  {"words", 2},
                  {"format", "bcd"},
                  {"counter", {{"file", "serial.counter"}, {"start", 1}, {"last", 9999}}}}},
                {"record", "station.jsonl"}};
    // update() replaces whole top-level fields and does not merge nested ones, so a test that
    // changes "number" has to give all of it, symbol and format included.
    job.update(changes);
    const std::string path = m_dir.Path() + "job.json";
    std::ofstream(path) << job.dump();
    return path;
  }

  TempDir m_dir{"station-run-"};
  // Declared after m_dir and so destroyed before it: the boards are gone before the folder that
  // holds their links.
  std::vector<std::unique_ptr<sim::CSimBoard>> m_boards;
};

TEST_F(StationRunTest, RunsUntilCtrlCAndEndsWithTotalsAndEveryPortClosed) {
  auto station = Cli({"station", WriteJob()});
  // Three passes and two failures make the five records asked for at the end. More boards may
  // finish before the signal takes effect, so that check is a lower bound.
  ASSERT_TRUE(station->ReadUntil(
      [&] {
        return Count(station->Out(), ": PASSED") >= 3 && Count(station->Out(), ": FAILED") >= 2;
      },
      kRunLimit))
      << station->Out() << station->Err();
  station->Signal(SIGINT);
  // The output and the record are read only after the process has ended, when nothing more can be
  // added to them.
  ASSERT_EQ(station->Wait(kRunLimit), 0) << station->Err();
  const std::string out = station->Out();
  EXPECT_NE(out.find(Slot(2) + ": FAILED, number "), std::string::npos) << out;
  EXPECT_NE(out.find("Program algorithm failed to program flash"), std::string::npos) << out;
  EXPECT_NE(out.find("station ended\n"), std::string::npos) << out;
  EXPECT_NE(out.find(Slot(2) + ": 0 passed, "), std::string::npos) << out;
  EXPECT_NE(out.find("boards per hour"), std::string::npos) << out;
  for (const auto& board : m_boards) {
    EXPECT_TRUE(board->WaitIdle(5000)) << "the station's port is still open";
  }

  std::ifstream in(m_dir.Path() + "station.jsonl");
  std::set<uint64_t> kept;
  size_t records = 0;
  for (std::string line; std::getline(in, line); ++records) {
    const Json record = Json::parse(line);
    ASSERT_TRUE(record.contains("slot") && record.contains("serialNumber")) << line;
    // Compares two truth values, so it fails both for a failure on slot 1 and for a success on
    // slot 2.
    EXPECT_EQ(record["result"] == "succeeded", record["slot"] == Slot(1)) << line;
    if (record["result"] == "succeeded") {
      // insert() reports false for a number already in the set, which would mean two passed boards
      // carry the same one. Failed boards are left out, as their numbers may be given again.
      EXPECT_TRUE(kept.insert(record["serialNumber"].get<uint64_t>()).second) << line;
    }
  }
  EXPECT_GE(records, 5u);
}

// Failed boards give their numbers back, so the boards that pass keep the list's numbers, each
// once; when the list is used up the station stops before it touches another board.
TEST_F(StationRunTest, AListOfNumbersFeedsTheBoardsUntilItIsUsedUp) {
  const std::string list = "# three boards\n7001\n7002\n7003\n";
  std::ofstream(m_dir.Path() + "numbers.txt") << list;
  auto station = Cli({"station", WriteJob({{"number",
                                            {{"symbol", "_board_serial"},
                                             {"words", 2},
                                             {"format", "bcd"},
                                             {"list", {{"file", "numbers.txt"}}}}}})});
  ASSERT_EQ(station->Wait(kRunLimit), 1) << station->Out() << station->Err();
  const std::string out = station->Out();
  EXPECT_NE(out.find("stopped: every number of the list " + m_dir.Path() + "numbers.txt"),
            std::string::npos)
      << out;
  for (const auto& board : m_boards) {
    EXPECT_TRUE(board->WaitIdle(5000)) << "the station's port is still open";
  }
  std::ifstream in(m_dir.Path() + "station.jsonl");
  std::set<uint64_t> kept;
  for (std::string line; std::getline(in, line);) {
    const Json record = Json::parse(line);
    const uint64_t number = record["serialNumber"].get<uint64_t>();
    // Holds for failed boards too: a number comes from the list whatever the result.
    EXPECT_TRUE(number >= 7001 && number <= 7003) << line;
    if (record["result"] == "succeeded") {
      EXPECT_TRUE(kept.insert(number).second) << line;
    }
  }
  EXPECT_GE(kept.size(), 2u) << "one number may be held by the failing slot when the list ends";
  std::ifstream again(m_dir.Path() + "numbers.txt");
  // The station must leave the list file as it was, comment line included.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), list);
}

// A slot that finds the numbers used up stops the station, but a board another slot is
// programming is finished first: stopped halfway it would be left half erased, and the number
// it held would never be written. The board here is paced at 38400 baud and answers again after
// each run; the other slot has no adapter and asks for a number every half second.
TEST_F(StationRunTest, UsedUpNumbersLetTheBoardInWorkFinish) {
  sim::BoardConfig config;
  // The fixture's two boards are running as well, but this job's slots do not name them. No plug
  // cycle is set here.
  config.linkPath = m_dir.Path() + "paced";
  sim::CSimBoard paced(config);
  std::string error;
  ASSERT_TRUE(paced.Start(error)) << error;
  std::ofstream(m_dir.Path() + "numbers.txt") << "7001\n7002\n7003\n";
  auto station =
      Cli({"station", WriteJob({{"slots", {config.linkPath, m_dir.Path() + "no-adapter"}},
                                {"number",
                                 {{"symbol", "_board_serial"},
                                  {"words", 2},
                                  {"format", "bcd"},
                                  {"list", {{"file", "numbers.txt"}}}}}})});
  ASSERT_EQ(station->Wait(kRunLimit), 1) << station->Out() << station->Err();
  const std::string out = station->Out();
  // The slot without an adapter must not use up a number, so all three have to appear as passed on
  // the paced board.
  for (const char* number : {"7001", "7002", "7003"}) {
    EXPECT_NE(out.find(config.linkPath + ": PASSED, number " + number), std::string::npos) << out;
  }
  EXPECT_NE(out.find("no-adapter: stopped: every number of the list"), std::string::npos) << out;
  // One run for each number; a fourth would be a board started with no number left for it.
  EXPECT_EQ(paced.Runs(), 3) << "a board was started and stopped halfway";
}

TEST_F(StationRunTest, AJobItCannotRunOpensNoPort) {
  struct Case {
    const char* what;
    Json changes;
    const char* error;
  };
  const Case cases[] = {
      {"another image's digest",
       {{"sha256", std::string(64, '0')}},
       "is not the image the job names"},
      {"a unit id to scan", {{"scanUnitId", true}}, "cannot ask for one"},
      {"a record it cannot open", {{"record", "no/such/folder/r.jsonl"}}, "cannot be opened"},
      {"a used-up counter",
       {{"number",
         {{"symbol", "_board_serial"},
          {"words", 2},
          {"format", "bcd"},
          {"counter", {{"file", "used.counter"}, {"start", 1}, {"last", 9999}}}}}},
       "every number of the counter"},
  };
  // Written once for all cases, as only the last one names this counter file.
  std::ofstream(m_dir.Path() + "used.counter") << "{\"next\": null, \"returned\": []}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto station = Cli({"station", WriteJob(c.changes)});
    EXPECT_EQ(station->Wait(kRunLimit), 2);
    EXPECT_NE(station->Err().find(c.error), std::string::npos) << station->Err();
  }
  // Checked after all the cases, so a run started by any of them would show here.
  for (const auto& board : m_boards) {
    EXPECT_EQ(board->Runs(), 0);
  }
}

}  // namespace
