/*
 * Runs the real kestrin-cli as a child process against simulated boards and checks its exit
 * status, its two output streams, the boards' flash and the log of records. A test starts its
 * boards first, since their device paths go on the command line, then waits for the child before
 * it reads the log. A board's index in m_boards is also its place on the command line and, in a
 * fresh log, the place of its record. The exit statuses expected are 0 for success, 1 when a board
 * failed, 2 for a refused run, 3 for a cancelled one and 130 for an interrupted one.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/HostName.h"
#include "platform/Sha256.h"
#include "sim/CSimBoard.h"
#include "support/FlashCheck.h"
#include "support/LineSettings.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr auto kRunLimit = 60s;  // liveness bound only; a run at full speed takes well under 1 s
const char* const kProgram = KESTRIN_SOURCE_DIR "/examples/blink.out";

// kestrin-cli with several simulated boards in this process, settings and a home of the
// test's own.
class GangRunTest : public ::testing::Test {
 protected:
  // The tree must be there before the child starts, because ProgramAll passes this folder as
  // --home.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(Home(), error)) << error;
  }

  void StartBoards(std::vector<sim::BoardConfig> configs) {
    for (sim::BoardConfig& config : configs) {
      // Set for each board, so a baud given in a test's config has no effect.
      config.baud = 0;
      m_boards.push_back(std::make_unique<sim::CSimBoard>(std::move(config)));
      std::string error;
      ASSERT_TRUE(m_boards.back()->Start(error)) << error;
    }
  }

  // The names are appended directly, so these helpers rely on Path() ending in a slash.
  std::string Home() const { return m_dir.Path() + "home/"; }
  std::string Log() const { return m_dir.Path() + "runs.jsonl"; }
  std::string Device(std::size_t board) const { return m_boards[board]->DevicePath(); }

  std::unique_ptr<ChildProcess> Cli(std::vector<std::string> args) {
    args.insert(args.begin(), KESTRIN_CLI);
    // The child gets settings under the test's own folder, so what one call stores there, such as
    // a port map, can be found by the next call of the same test.
    return std::make_unique<ChildProcess>(args, SettingsUnder(m_dir.Path()), "");
  }

  // The example file onto every board started, each given with --device, then the options.
  std::unique_ptr<ChildProcess> ProgramAll(std::vector<std::string> options) {
    std::vector<std::string> args = {"program", kProgram, "--home", Home()};
    for (std::size_t board = 0; board < m_boards.size(); ++board) {
      // The devices go in board order; tests that compare records[board] with Device(board) depend
      // on it.
      args.insert(args.end(), {"--device", Device(board)});
    }
    args.insert(args.end(), options.begin(), options.end());
    return Cli(args);
  }

  // Every record of the log, each checked to be one valid line of JSON holding an object.
  std::vector<Json> Records() const {
    // A log that does not exist gives an empty list, not an error, so the tests assert the number
    // of records before they index them.
    std::vector<Json> records;
    std::ifstream in(Log());
    for (std::string line; std::getline(in, line);) {
      // With false as the third argument a malformed line does not throw but gives a discarded
      // value. That is no object, so the line fails the test and is left out of the result.
      const Json record = Json::parse(line, nullptr, false);
      EXPECT_TRUE(record.is_object()) << line;
      if (record.is_object()) {
        records.push_back(record);
      }
    }
    return records;
  }

  // Used after a refused run. It asks for both no run and no sync byte, so a host that merely
  // began to talk to a board is noticed too.
  bool NoBoardSawAByte() const {
    return std::all_of(m_boards.begin(), m_boards.end(), [](const auto& board) {
      return board->Runs() == 0 && board->LastRun().syncBytes == 0;
    });
  }

  TempDir m_dir;
  // Declared after m_dir and therefore destroyed before it: the boards are gone when the folder is
  // removed. The pointers keep each board at a fixed address while the vector grows.
  std::vector<std::unique_ptr<sim::CSimBoard>> m_boards;
};

// A value as its text: a string's characters, anything else as JSON writes it.
std::string Text(const Json& record, const std::string& name) {
  const auto found = record.find(name);
  if (found == record.end()) {
    // Differs from a value of null, which comes back as "null", so a failed comparison shows
    // whether the member was absent or empty.
    return "<missing>";
  }
  return found->is_string() ? found->get<std::string>() : found->dump();
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Seconds since 1970 of a record's start, "2026-03-05T07:08:09.042Z".
double Seconds(const std::string& start) {
  int year = 0;
  unsigned month = 0, day = 0;
  int hour = 0, minute = 0;
  double second = 0;
  EXPECT_EQ(std::sscanf(start.c_str(), "%d-%u-%uT%d:%d:%lfZ", &year, &month, &day, &hour, &minute,
                        &second),
            6)
      << start;
  const std::chrono::sys_days date =
      std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
  // For the example above, the date is day 20517, which gives 1772668800, and the time adds 7 *
  // 3600 + 8 * 60 + 9.042 = 25689.042, so the result is 1772694489.042.
  return static_cast<double>(date.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 +
         second;
}

sim::BoardConfig Row(uint16_t din) {
  sim::BoardConfig config;
  config.din = din;
  return config;
}

TEST_F(GangRunTest, BoardsOfEveryDeviceRowAreProgrammedAtOnceEachFlashExact) {
  // Boards 1 and 2 are the secured rows checked below. The last din, 0x0511, has no row of its own
  // here: its record must name it as read but give 0x0510 as the device row.
  StartBoards({Row(0x0510), Row(0x0520), Row(0x0810), Row(0x0511)});
  auto cli = ProgramAll({"--log", Log()});
  ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();

  for (std::size_t board = 0; board < m_boards.size(); ++board) {
    SCOPED_TRACE(Device(board));
    ExpectFlashHolds(*m_boards[board], kProgram);
    EXPECT_TRUE(Has(cli->Out(), Device(board) + ": Programming completed succesfully !\n"));
    EXPECT_EQ(m_boards[board]->Runs(), 1);
  }
  // The secured rows are locked with the one answer: the default password.
  for (std::size_t board : {1u, 2u}) {
    for (uint32_t address = 0x0040; address <= 0x0043; ++address) {
      EXPECT_EQ(m_boards[board]->FlashWord(address), 0xa5c3) << Device(board);
    }
  }
  EXPECT_TRUE(Has(cli->Out(), "Board  ")) << cli->Out();

  // Every board started before any had ended: they ran at once, not one after another.
  const std::vector<Json> records = Records();
  ASSERT_EQ(records.size(), 4u);
  double latestStart = 0;
  // Larger than any real time, so the first record's end replaces it.
  double earliestEnd = 1e300;
  for (const Json& record : records) {
    EXPECT_EQ(Text(record, "result"), "succeeded");
    const double start = Seconds(Text(record, "start"));
    latestStart = std::max(latestStart, start);
    earliestEnd = std::min(earliestEnd, start + std::stod(Text(record, "duration")));
  }
  // The runs all overlap if the last to start did so before the first to end. Starts at 0.0 and
  // 0.1 with a first end at 0.5 pass; one run from 0.0 to 0.5 and the next from 0.5 fail, as 0.5
  // is not below 0.5.
  EXPECT_LT(latestStart, earliestEnd);
  EXPECT_EQ(Text(records[0], "din"), "0x0510");
  EXPECT_EQ(Text(records[1], "deviceRow"), "0x0520");
  EXPECT_EQ(Text(records[2], "sectors"), "[0,1]");
  EXPECT_EQ(Text(records[3], "din"), "0x0511");
  EXPECT_EQ(Text(records[3], "deviceRow"), "0x0510");
  for (std::size_t board : {1u, 2u}) {
    EXPECT_EQ(Text(records[board], "passwordsProgrammed"), "true");
  }
  EXPECT_EQ(Text(records[0], "passwordsProgrammed"), "false");
}

TEST_F(GangRunTest, AnUnpluggedBoardFailsAloneNamedAndEveryBoardIsRecorded) {
  sim::BoardConfig unplugged;
  // The board hangs up a quarter of a second after the byte; a block's echo is awaited longer.
  unplugged.faults.hangUpAt = sim::ByteSite{sim::Stream::Block, 4};
  StartBoards({{}, {}, unplugged, {}});
  // The temporary stream is closed at the end of this statement, so the line is in the file before
  // the child starts.
  std::ofstream(Log()) << "{\"kept\":\"a record of an earlier run\"}\n";

  auto cli = ProgramAll({"--log", Log()});
  // One failed board is enough for status 1, although the other three succeed.
  ASSERT_EQ(cli->Wait(kRunLimit), 1) << cli->Err();

  const std::string lost = Device(2);
  EXPECT_TRUE(Has(cli->Err(), lost + ": Lost the connection to the target on " + lost + ".\n"))
      << cli->Err();
  for (std::size_t board : {0u, 1u, 3u}) {
    SCOPED_TRACE(Device(board));
    ExpectFlashHolds(*m_boards[board], kProgram);
    EXPECT_TRUE(Has(cli->Out(), Device(board) + ": Programming completed succesfully !\n"));
    EXPECT_FALSE(Has(cli->Err(), Device(board) + ": Lost"));
  }
  EXPECT_TRUE(m_boards[2]->HungUp());

  // The earlier record is kept, and each board of this run has one.
  std::vector<Json> records = Records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(Text(records[0], "kept"), "a record of an earlier run");
  // With the earlier record gone, the index of a record is again the index of its board.
  records.erase(records.begin());
  // The version is asked of the same program, so the test holds no number that would have to
  // change with a release.
  ChildProcess version({KESTRIN_CLI, "--version"}, {}, "");
  ASSERT_EQ(version.Wait(kRunLimit), 0);
  const std::string size = std::to_string(std::filesystem::file_size(kProgram));
  for (std::size_t board = 0; board < records.size(); ++board) {
    const Json& record = records[board];
    SCOPED_TRACE(Device(board));
    EXPECT_EQ(Text(record, "port"), Device(board));
    EXPECT_EQ(Text(record, "device"), Device(board));
    EXPECT_TRUE(record.at("usbSerial").is_null());  // a pseudo-terminal
    EXPECT_EQ(Text(record, "host"), HostName());
    EXPECT_EQ("kestrin-cli " + Text(record, "version") + "\n", version.Out());
    EXPECT_EQ(Text(record, "imageFile"), "blink.out");
    // Text gives the same characters for the number 12 and the string "12", so the type needs a
    // check of its own.
    EXPECT_TRUE(record.at("imageSize").is_number());
    EXPECT_EQ(Text(record, "imageSize"), size);
    EXPECT_EQ(Text(record, "imageSha256"), CSha256::OfFile(kProgram));
    EXPECT_EQ(Text(record, "din"), "0x0510");
    EXPECT_EQ(Text(record, "sectors"), "[0,1,2,3]");
    EXPECT_EQ(Text(record, "passwordsProgrammed"), "false");
    EXPECT_TRUE(record.at("duration").is_number());
    EXPECT_TRUE(Has(Text(record, "start"), "T")) << Text(record, "start");
  }
  EXPECT_EQ(Text(records[2], "result"), "failed");
  EXPECT_EQ(Text(records[2], "message"),
            "Lost the connection to the target on " + lost +
                ".\nThe serial device failed or was disconnected.\nTerminating Programmer");
  EXPECT_NE(Text(records[2], "detail"), "");
  for (std::size_t board : {0u, 1u, 3u}) {
    EXPECT_EQ(Text(records[board], "result"), "succeeded");
    // The log keeps the message whole, with its line breaks, spaces and tabs, while the output
    // shows it line by line.
    EXPECT_EQ(Text(records[board], "message"),
              "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t");
  }

  // The table names every board and how it ended.
  for (std::size_t board = 0; board < m_boards.size(); ++board) {
    // Columns are padded to the longest label: /dev/pts/9 and /dev/pts/10 differ in width.
    const std::size_t row = cli->Out().find('\n' + Device(board) + ' ');
    ASSERT_NE(row, std::string::npos) << cli->Out();
    const std::string line = cli->Out().substr(row + 1, cli->Out().find('\n', row + 1) - row - 1);
    // The left side is where the second column starts, after the padding; the right side searches
    // from 1 to pass over the port at 0 and find the device. They agree only if nothing but spaces
    // lies between the two columns.
    EXPECT_EQ(line.find_first_not_of(' ', Device(board).size()), line.find(Device(board), 1))
        << line;  // the device column follows the port's
    EXPECT_TRUE(Has(line, board == 2 ? "  failed  " : "  succeeded  ")) << line;
    EXPECT_TRUE(Has(line, board == 2 ? "Lost the connection to the target on " + lost
                                     : "Programming completed succesfully !"))
        << line;
  }
}

TEST_F(GangRunTest, InterruptStopsEveryBoardWithEveryPortClosed) {
  sim::BoardConfig slowClear;
  // The delayed answer to the clear holds each board in that step, so the signal arrives while all
  // of them are busy.
  slowClear.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 30000};
  StartBoards({slowClear, slowClear, slowClear});
  auto cli = ProgramAll({"--log", Log()});
  // Waits for all the boards, not just the first: a signal sent sooner could stop a board that had
  // not yet begun to clear.
  ASSERT_TRUE(cli->ReadUntil(
      [&] {
        for (std::size_t board = 0; board < m_boards.size(); ++board) {
          if (!Has(cli->Err(), Device(board) + ": Clearing device flash ...")) {
            return false;
          }
        }
        return true;
      },
      kRunLimit))
      << cli->Err();
  cli->Signal(SIGINT);
  // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C.
  EXPECT_EQ(cli->Wait(kRunLimit), 130);
  EXPECT_TRUE(Has(cli->Err(), "Interrupted; every port is closed.\n")) << cli->Err();
  // Each board sees the host close its end: the ports were closed, not abandoned.
  for (const auto& board : m_boards) {
    // The board notices the close in its own time, so its last run is read after it has become
    // idle.
    EXPECT_TRUE(board->WaitIdle(10000));
    EXPECT_TRUE(board->LastRun().hostClosed);
  }
  const std::vector<Json> records = Records();
  ASSERT_EQ(records.size(), 3u);
  for (const Json& record : records) {
    EXPECT_EQ(Text(record, "result"), "interrupted");
  }
}

// The table of boards goes to standard output: a reader that goes away (a pipe into head) ends
// the run as Ctrl+C does, and every board's line is given back as it was found.
TEST_F(GangRunTest, AReaderOfTheOutputGoneStopsEveryBoardAndGivesEveryLineBack) {
  sim::BoardConfig slowClear;
  slowClear.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 30000};
  StartBoards({slowClear, slowClear});
  std::vector<termios> found(m_boards.size());
  for (std::size_t board = 0; board < m_boards.size(); ++board) {
    ASSERT_TRUE(LineSettingsAt(Device(board), found[board]));
    MakeDistinctive(found[board]);
    ASSERT_TRUE(SetLineSettingsAt(Device(board), found[board]));
    // Read back after setting, because a terminal may not take over each setting as asked; what it
    // really holds is what must be found again after the run.
    ASSERT_TRUE(LineSettingsAt(Device(board), found[board]));
  }
  auto cli = ProgramAll({"--log", Log()});
  ASSERT_TRUE(cli->ReadUntil(
      [&] {
        return Has(cli->Err(), Device(0) + ": Clearing device flash ...") &&
               Has(cli->Err(), Device(1) + ": Clearing device flash ...");
      },
      kRunLimit))
      << cli->Err();
  // From here on, a write by the child to its standard output fails for want of a reader. No
  // signal is sent by the test, yet the status and the records must be those of an interrupt.
  cli->CloseReadEnd(ChildProcess::Stream::Out);
  EXPECT_EQ(cli->Wait(kRunLimit), 130) << cli->Err();
  for (std::size_t board = 0; board < m_boards.size(); ++board) {
    termios after{};
    ASSERT_TRUE(LineSettingsAt(Device(board), after));
    EXPECT_EQ(LineSettingsText(after), LineSettingsText(found[board])) << Device(board);
  }
  const std::vector<Json> records = Records();
  ASSERT_EQ(records.size(), 2u);
  for (const Json& record : records) {
    EXPECT_EQ(record.value("result", ""), "interrupted");
  }
}

TEST_F(GangRunTest, TheSameLineTwiceIsBadUsageBeforeAnyPortOpens) {
  const std::string link = m_dir.Path() + "board";
  sim::BoardConfig linked;
  linked.linkPath = link;
  StartBoards({linked, {}});
  // Gives port 3 the line of board 1, so that a --port and a --device can name one line. It must
  // finish before the cases run, as they rely on the stored map.
  auto map = Cli({"ports", "--map", "3", Device(1)});
  ASSERT_EQ(map->Wait(kRunLimit), 0) << map->Err();
  struct Case {
    std::vector<std::string> lines;
    std::string reason;
  };
  // Lines are compared by what they lead to, not by spelling: a link equals its target and a
  // mapped port its device. When the two spellings differ, the message adds a path in brackets.
  // Port 2 has no map here, and giving it twice is refused all the same.
  const Case cases[] = {
      {{"--device", Device(0), "--device", Device(0)},
       "--device " + Device(0) + " and --device " + Device(0) +
           " are the same line; give each board a line of its own"},
      {{"--device", Device(0), "--device", link, "--device", Device(1)},
       "--device " + Device(0) + " and --device " + link + " are the same line (" + link +
           "); give each board a line of its own"},
      {{"--device", Device(1), "--port", "3"},
       "--device " + Device(1) + " and --port 3 are the same line (" + Device(1) +
           "); give each board a line of its own"},
      {{"--port", "2", "--port", "2"},
       "--port 2 and --port 2 are the same line; give each board a line of its own"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"program", kProgram, "--home", Home()};
    args.insert(args.end(), c.lines.begin(), c.lines.end());
    auto cli = Cli(args);
    EXPECT_EQ(cli->Wait(kRunLimit), 2) << c.reason;
    // Compared whole, so the reason must be the one thing printed: no progress line may come
    // before it.
    EXPECT_EQ(cli->Err(), "kestrin-cli: " + c.reason + "\n");
    EXPECT_EQ(cli->Out(), "");
  }
  EXPECT_TRUE(NoBoardSawAByte());
}

// A record that could not be kept would be lost after the boards were programmed: the run is
// refused before any of them hears a byte.
TEST_F(GangRunTest, ALogThatCannotBeWrittenStopsTheRunBeforeAnyBoardSawAByte) {
  StartBoards({{}, {}});
  const std::string program = m_dir.Path() + "app.out";
  // The tests use the image in the source tree, so a copy is given here: if the program did write
  // its log over the image, just the copy would be harmed.
  std::filesystem::copy_file(kProgram, program);
  const std::string missingFolder = m_dir.Path() + "no-such-folder/runs.jsonl";
  const std::string fifo = m_dir.Path() + "runs.fifo";  // nobody reads it: an open would wait
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string log;
    std::string reason;
  };
  // The log path is in turn a FIFO, a file in a folder that does not exist, a folder, the image
  // and one of the boards. The last two could be opened for writing, so they have to be recognised
  // as inputs of the run.
  const Case cases[] = {
      {fifo, "cannot write the log file " + fifo + ": it is a FIFO that no program is reading"},
      {missingFolder, "cannot write the log file " + missingFolder + ": No such file or directory"},
      {m_dir.Path(), "cannot write the log file " + m_dir.Path() + ": Is a directory"},
      {program, "the log file " + program + " is " + program +
                    ", which this run reads; give the log a file of its own"},
      {Device(1), "the log file " + Device(1) + " is " + Device(1) +
                      ", which this run reads; give the log a file of its own"},
  };
  const std::string before = CSha256::OfFile(program);
  for (const Case& c : cases) {
    auto cli = Cli({"program", program, "--home", Home(), "--device", Device(0), "--device",
                    Device(1), "--log", c.log});
    EXPECT_EQ(cli->Wait(kRunLimit), 2) << c.log;
    EXPECT_EQ(cli->Err(), "kestrin-cli: " + c.reason + "\n");
  }
  // Appending even one record to the image would change this hash.
  EXPECT_EQ(CSha256::OfFile(program), before);
  EXPECT_FALSE(std::filesystem::exists(missingFolder));
  EXPECT_TRUE(NoBoardSawAByte());
}

// One board is a run of its own: its record is appended like any other.
TEST_F(GangRunTest, ARunOfOneBoardAppendsOneRecordPerRun) {
  // A secured row, so the password step comes up and the two options below have something to act
  // on.
  StartBoards({Row(0x0520)});
  auto first = ProgramAll({"--log", Log(), "--skip-password"});
  ASSERT_EQ(first->Wait(kRunLimit), 0) << first->Err();
  EXPECT_FALSE(Has(first->Out(), "Board  ")) << "a single board's output is as it always was";
  // Starts after the first run has ended, since both use the same board and log. Its record must
  // follow the first one, not replace it.
  auto second = ProgramAll({"--log", Log(), "--cancel-at-dialog"});
  ASSERT_EQ(second->Wait(kRunLimit), 3) << second->Err();

  const std::vector<Json> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Text(records[0], "result"), "succeeded");
  EXPECT_EQ(Text(records[0], "din"), "0x0520");
  EXPECT_EQ(Text(records[0], "passwordsProgrammed"), "false");  // skipped
  EXPECT_EQ(Text(records[1], "result"), "cancelled");
  // A null, not an empty array; at() also throws if the member is missing, so a cancelled run must
  // still write it.
  EXPECT_TRUE(records[1].at("sectors").is_null());  // nothing was sent
  EXPECT_EQ(Text(records[1], "message"), "");
}

}  // namespace
