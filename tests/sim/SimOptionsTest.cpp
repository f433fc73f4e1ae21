/*
 * Turns lists of command-line arguments into CSimOptions and checks either the settings that come
 * out or the reason given for a refusal. Three value-parameterized suites share the work: rows
 * that must parse carry their own check, rows that must fail carry a piece of the expected
 * message, and lock file rows carry the text of a file. Each test body parses into a fresh
 * CSimOptions, so no row depends on another or on the order of the tests. A new case is normally
 * just a new row in one of the tables.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SimHarness.h"
#include "sim/CSimOptions.h"

namespace simtest {
namespace {

// One accepted command line. The check is a function because the rows look at quite different
// settings; a failed ASSERT inside it leaves only the check, which is enough since the test body
// does nothing after it. Names must be unique within a suite and hold only letters, digits and
// underscores, as googletest demands of parameter names.
struct GoodCase {
  const char* name;
  std::vector<std::string> arguments;
  std::function<void(const sim::CSimOptions&)> check;
};

class SimOptionsGoodTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(SimOptionsGoodTest, Parses) {
  sim::CSimOptions options;
  std::string error;
  // Stops here on a refusal, so that no check reads options that were parsed only in part.
  ASSERT_TRUE(options.Parse(GetParam().arguments, error)) << error;
  GetParam().check(options);
}

INSTANTIATE_TEST_SUITE_P(
    Options, SimOptionsGoodTest,
    ::testing::Values(
        GoodCase{"defaults",
                 {},
                 [](const sim::CSimOptions& o) {
                   // No arguments at all is a valid command line: it gives one erased, unlocked
                   // board, and Board() can be read without any --board.
                   EXPECT_EQ(o.Board().din, 0x0510);
                   EXPECT_EQ(o.Board().baud, 38400);
                   EXPECT_EQ(o.Board().start, sim::StartState::Erased);
                   EXPECT_FALSE(o.Board().lockPasswords);
                   EXPECT_TRUE(o.AlgosDir().empty());
                   EXPECT_EQ(o.Boards().size(), 1u);
                   EXPECT_EQ(o.Board().latencyMs, 0);
                   EXPECT_EQ(o.Board().flashTiming, sim::FlashTiming::Instant);
                   EXPECT_EQ(o.Board().bootLoader, sim::BootLoader::Strict);
                 }},
        GoodCase{
            "bootLoaderPerBoard",
            {"--boards", "3", "--boot-loader", "lenient", "--board", "2", "--boot-loader=strict"},
            [](const sim::CSimOptions& o) {
              // The size must be right before the boards are indexed. Boards count from 1 on the
              // command line and from 0 here: lenient goes to all three, then --board 2 makes only
              // Boards()[1] strict.
              ASSERT_EQ(o.Boards().size(), 3u);
              EXPECT_EQ(o.Boards()[0].bootLoader, sim::BootLoader::Lenient);
              EXPECT_EQ(o.Boards()[1].bootLoader, sim::BootLoader::Strict);
              EXPECT_EQ(o.Boards()[2].bootLoader, sim::BootLoader::Lenient);
            }},
        GoodCase{"latencyAndFlashTiming",
                 {"--latency", "16", "--flash-timing=real"},
                 [](const sim::CSimOptions& o) {
                   // The two spellings of an option, with its value as the next argument or after
                   // an equals sign, may be mixed on one command line.
                   EXPECT_EQ(o.Board().latencyMs, 16);
                   EXPECT_EQ(o.Board().flashTiming, sim::FlashTiming::Real);
                 }},
        // Options before any --board are every board's; after --board K, board K's alone.
        GoodCase{"perBoardFaults",
                 {"--boards",         "3",         "--baud",      "9600", "--din",   "0520",
                  "--link",           "/tmp/b",    "--flash-out", "f",    "--board", "2",
                  "--hang-up",        "block:2",   "--din",       "0810", "--board", "3",
                  "--no-sync-answer", "--latency", "16"},
                 [](const sim::CSimOptions& o) {
                   const std::vector<sim::BoardConfig>& b = o.Boards();
                   ASSERT_EQ(b.size(), 3u);
                   // With more than one board the board's number is appended to the link and to
                   // the flash file, so /tmp/b becomes /tmp/b1 to /tmp/b3 and the boards do not
                   // share a path.
                   const std::vector<std::string> links = {"/tmp/b1", "/tmp/b2", "/tmp/b3"};
                   const std::vector<std::string> flashes = {"f1", "f2", "f3"};
                   for (size_t i = 0; i < b.size(); ++i) {
                     EXPECT_EQ(b[i].baud, 9600) << i;
                     EXPECT_EQ(b[i].linkPath, links[i]);
                     EXPECT_EQ(o.FlashOutOf(i), flashes[i]);
                     // Comparing with the index checks both sides at once: board 2 has the fault
                     // and boards 1 and 3 do not. The two lines below do the same for board 3.
                     EXPECT_EQ(b[i].faults.hangUpAt.has_value(), i == 1) << i;
                     EXPECT_EQ(b[i].faults.noSyncAnswer, i == 2) << i;
                     EXPECT_EQ(b[i].latencyMs, i == 2 ? 16 : 0) << i;
                   }
                   // Board 2 replaces the common 0520 with its own 0810. Board 3 still has 0520,
                   // because --board 3 ends the reach of board 2's options.
                   EXPECT_EQ(b[0].din, 0x0520);
                   EXPECT_EQ(b[1].din, 0x0810);
                   EXPECT_EQ(b[2].din, 0x0520);
                   // The number in block:2 is kept as written; unlike a board number it is not
                   // shifted by one.
                   EXPECT_EQ(b[1].faults.hangUpAt->stream, sim::Stream::Block);
                   EXPECT_EQ(b[1].faults.hangUpAt->index, 2u);
                 }},
        GoodCase{"boardOptionsBeforeBoards",
                 {"--din", "0810", "--boards", "2", "--board", "1", "--din", "0510"},
                 [](const sim::CSimOptions& o) {
                   // An option given before --boards still reaches the boards which that option
                   // adds: 0810 is set while there is one board, yet board 2 has it too. Board 1
                   // then takes 0510 for itself.
                   ASSERT_EQ(o.Boards().size(), 2u);
                   EXPECT_EQ(o.Boards()[0].din, 0x0510);
                   EXPECT_EQ(o.Boards()[1].din, 0x0810);
                 }},
        // One board keeps the names it was given.
        GoodCase{"oneBoardKeepsItsNames",
                 {"--link", "/tmp/l", "--flash-out", "f", "--board", "1", "--latency", "5"},
                 [](const sim::CSimOptions& o) {
                   // The number is appended only when there are several boards, and naming board 1
                   // does not change that. --board 1 is accepted without --boards, since there is
                   // one board by default.
                   EXPECT_EQ(o.Board().linkPath, "/tmp/l");
                   EXPECT_EQ(o.FlashOutOf(0), "f");
                   EXPECT_EQ(o.Board().latencyMs, 5);
                 }},
        GoodCase{"board",
                 {"--din", "0x052f", "--baud=0", "--link", "/tmp/l", "--flash-out", "f"},
                 [](const sim::CSimOptions& o) {
                   // The value is hexadecimal with or without 0x and in either letter case. A baud
                   // of 0 is a valid setting, while the refused cases below show that -1 is not.
                   EXPECT_EQ(o.Board().din, 0x052F);
                   EXPECT_EQ(o.Board().baud, 0);
                   EXPECT_EQ(o.Board().linkPath, "/tmp/l");
                   EXPECT_EQ(o.FlashOut(), "f");
                 }},
        GoodCase{"algos",
                 {"--write-algos", "home", "--run"},
                 [](const sim::CSimOptions& o) {
                   // A slash is added to the directory, so that file names can be appended to it
                   // directly.
                   EXPECT_EQ(o.AlgosDir(), "home/");
                   EXPECT_TRUE(o.RunAfterAlgos());
                 }},
        GoodCase{"programFrom",
                 {"--program-from", "app.out"},
                 [](const sim::CSimOptions& o) {
                   // One option sets two things: where the program comes from and that the board
                   // starts programmed instead of erased.
                   EXPECT_EQ(o.Board().start, sim::StartState::Programmed);
                   EXPECT_EQ(o.Board().coffPath, "app.out");
                 }},
        GoodCase{"echoAndHangUp",
                 {"--echo-alter=block:12", "--hang-up", "run:100"},
                 [](const sim::CSimOptions& o) {
                   // The faults are optional values, so each is asserted to be there before it is
                   // dereferenced. The option's name chooses the kind of echo fault, and its value
                   // gives the stream and a decimal index: block:12 is index 12, not 0x12.
                   ASSERT_TRUE(o.Board().faults.echo);
                   EXPECT_EQ(o.Board().faults.echo->at.stream, sim::Stream::Block);
                   EXPECT_EQ(o.Board().faults.echo->at.index, 12u);
                   EXPECT_EQ(o.Board().faults.echo->kind, sim::EchoFaultKind::Alter);
                   ASSERT_TRUE(o.Board().faults.hangUpAt);
                   EXPECT_EQ(o.Board().faults.hangUpAt->stream, sim::Stream::Run);
                   EXPECT_EQ(o.Board().faults.hangUpAt->index, 100u);
                 }},
        GoodCase{"blockStatusAndDelay",
                 {"--status", "block:3:85", "--status-delay", "erase:500"},
                 [](const sim::CSimOptions& o) {
                   // A block's status needs the block number as a middle part, while erase takes
                   // none. The last numbers differ in base: the status 85 is hexadecimal and
                   // becomes 0x85, the delay 500 is decimal milliseconds.
                   ASSERT_TRUE(o.Board().faults.status);
                   EXPECT_EQ(o.Board().faults.status->at.of, sim::StatusOf::Block);
                   EXPECT_EQ(o.Board().faults.status->at.block, 3u);
                   EXPECT_EQ(o.Board().faults.status->code, 0x85);
                   ASSERT_TRUE(o.Board().faults.statusDelay);
                   EXPECT_EQ(o.Board().faults.statusDelay->at.of, sim::StatusOf::Erase);
                   EXPECT_EQ(o.Board().faults.statusDelay->delayMs, 500);
                 }},
        GoodCase{"packetAndSync",
                 {"--sync-answer", "aa,AA", "--first-true", "2", "--second-true", "0",
                  "--packet-extra", "33", "--packet-bytes", "5", "--no-sync-answer"},
                 [](const sim::CSimOptions& o) {
                   // Byte lists are hexadecimal, separated by commas and in either letter case, so
                   // aa,AA gives the same byte twice and 33 gives 0x33. Five packet bytes are
                   // accepted here; six are refused below.
                   const sim::Faults& f = o.Board().faults;
                   EXPECT_EQ(f.syncAnswer, (std::vector<uint8_t>{0xAA, 0xAA}));
                   EXPECT_EQ(f.firstTrueWord, 2);
                   EXPECT_EQ(f.secondTrueWord, 0);
                   EXPECT_EQ(f.packetExtra, std::vector<uint8_t>{0x33});
                   EXPECT_EQ(f.packetBytes, 5u);
                   EXPECT_TRUE(f.noSyncAnswer);
                 }},
        GoodCase{"lastFlag",
                 {"--no-flag-answer", "last"},
                 [](const sim::CSimOptions& o) {
                   // The word last stands in for a block number and is stored as the constant
                   // kFinalBlock. Other words, such as first, are refused.
                   EXPECT_EQ(o.Board().faults.noFlagAnswer, sim::kFinalBlock);
                 }},
        GoodCase{"plugCycle",
                 {"--boards", "2", "--board", "2", "--plug-cycle", "400:250"},
                 [](const sim::CSimOptions& o) {
                   // The cycle belongs to board 2 alone. Its value is the idle time and then the
                   // time away, both in milliseconds.
                   EXPECT_FALSE(o.Boards()[0].plugCycle);
                   ASSERT_TRUE(o.Boards()[1].plugCycle);
                   EXPECT_EQ(o.Boards()[1].plugCycle->idleMs, 400);
                   EXPECT_EQ(o.Boards()[1].plugCycle->awayMs, 250);
                 }},
        GoodCase{"help", {"-h"}, [](const sim::CSimOptions& o) { EXPECT_TRUE(o.Help()); }}),
    CaseName<GoodCase>);

// One refused command line. The error is a fragment to be found anywhere in the message, so a row
// can pin the whole reason or just its kind.
struct BadCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* error;
};

class SimOptionsBadTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(SimOptionsBadTest, IsRefusedWithAReason) {
  sim::CSimOptions options;
  std::string error;
  EXPECT_FALSE(options.Parse(GetParam().arguments, error));
  // The message is searched even if Parse wrongly succeeded, as the line above does not stop the
  // test.
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// Many rows sit just past a limit: 12345 is five hexadecimal digits and does not fit 16 bits, 1001
// is too long a latency, and 0 and 33 are too few and too many boards. Others pin the order of
// options: --boards must come before --board, and a setting for every board, such as --baud,
// before the first --board. The last row shows that a value is checked in the same way when it is
// given for one board.
INSTANTIATE_TEST_SUITE_P(
    Options, SimOptionsBadTest,
    ::testing::Values(
        BadCase{"dinTooLarge", {"--din", "12345"}, "invalid value '12345' for --din"},
        BadCase{"dinNotHex", {"--din", "xyz"}, "invalid value"},
        BadCase{"negativeBaud", {"--baud", "-1"}, "invalid value"},
        BadCase{"unknownStream", {"--echo-drop", "flash:1"}, "invalid value"},
        BadCase{"siteWithoutIndex", {"--hang-up", "kernel"}, "invalid value"},
        BadCase{"zeroStatus", {"--status", "clear:0"}, "invalid value"},
        BadCase{"badBlockNumber", {"--status", "block:x:1"}, "invalid value"},
        BadCase{"sixPacketBytes", {"--packet-bytes", "6"}, "invalid value"},
        BadCase{"badFlagBlock", {"--no-flag-answer", "first"}, "invalid value"},
        BadCase{"emptyByteList", {"--sync-answer", ""}, "invalid value"},
        BadCase{"unknownOption", {"--frobnicate", "1"}, "unknown option --frobnicate"},
        BadCase{"missingValue", {"--din"}, "--din needs a value"},
        BadCase{"strayArgument", {"stray"}, "unexpected argument 'stray'"},
        BadCase{"missingLockFile", {"--lock-file", "/nonexistent/lock"}, "cannot read"},
        BadCase{"latencyTooLong", {"--latency", "1001"}, "invalid value '1001' for --latency"},
        BadCase{"latencyNegative", {"--latency", "-1"}, "invalid value"},
        BadCase{"unknownFlashTiming", {"--flash-timing", "slow"}, "invalid value 'slow'"},
        BadCase{"unknownBootLoader",
                {"--boot-loader", "loose"},
                "invalid value 'loose' for --boot-loader"},
        BadCase{"noBoards", {"--boards", "0"}, "invalid value '0' for --boards"},
        BadCase{"plugCycleWithoutAway", {"--plug-cycle", "400"}, "invalid value '400'"},
        BadCase{"plugCycleNoIdle", {"--plug-cycle", "0:100"}, "for --plug-cycle"},
        BadCase{"plugCycleNegative", {"--plug-cycle", "400:-1"}, "for --plug-cycle"},
        BadCase{"tooManyBoards", {"--boards", "33"}, "invalid value '33' for --boards"},
        BadCase{"boardZero", {"--boards", "2", "--board", "0"}, "invalid value '0' for --board"},
        BadCase{"boardBeyondBoards", {"--boards", "2", "--board", "3"}, "there is no board 3 of 2"},
        BadCase{
            "boardBeforeBoards", {"--board", "2", "--boards", "2"}, "give --boards before --board"},
        BadCase{"programOptionAfterBoard",
                {"--boards", "2", "--board", "1", "--baud", "0"},
                "--baud applies to every board: give it before the first --board"},
        BadCase{"perBoardValueChecked",
                {"--boards", "2", "--board", "2", "--status", "clear:0"},
                "invalid value 'clear:0' for --status"}),
    CaseName<BadCase>);

// The text is written to the file unchanged, so each row controls its own separators and line
// ends.
struct LockFileCase {
  const char* name;
  const char* text;
  bool good;
};

class SimLockFileTest : public ::testing::TestWithParam<LockFileCase> {};

// The passwords come from a file, so that they do not show in the process list.
TEST_P(SimLockFileTest, HoldsExactlyFourHexWords) {
  TempDir dir;
  std::string path = dir.Path() + "lock";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before Parse
  // opens the file.
  std::ofstream(path) << GetParam().text;
  sim::CSimOptions options;
  std::string error;
  // One assertion serves both kinds of row. It also guards the branch below, which reads the
  // passwords or the error depending on the expected result.
  ASSERT_EQ(options.Parse({"--lock-file", path}, error), GetParam().good) << error;
  if (GetParam().good) {
    ASSERT_TRUE(options.Board().lockPasswords);
    // The words keep the order they have in the file, and beef and BEEF give the same value.
    EXPECT_EQ(*options.Board().lockPasswords,
              (std::array<uint16_t, 4>{0x1111, 0x2222, 0x3333, 0xBEEF}));
  } else {
    // A wrong count, a word that is not hexadecimal and a word that is too wide are all answered
    // with this same reason.
    EXPECT_NE(error.find("four hexadecimal words"), std::string::npos) << error;
  }
}

// Blanks, commas and line ends all separate words, and a final line end is optional. In the last
// row 10000 is hexadecimal for 65536, one more than 16 bits can hold.
INSTANTIATE_TEST_SUITE_P(Files, SimLockFileTest,
                         ::testing::Values(LockFileCase{"blanks", "1111 2222 3333 beef\n", true},
                                           LockFileCase{"commasAndLines", "1111,2222\n3333,BEEF",
                                                        true},
                                           LockFileCase{"three", "1111 2222 3333", false},
                                           LockFileCase{"five", "1 2 3 4 5", false},
                                           LockFileCase{"notHex", "1111 2222 3333 wxyz", false},
                                           LockFileCase{"tooWide", "1111 2222 3333 10000", false}),
                         CaseName<LockFileCase>);

}  // namespace
}  // namespace simtest
