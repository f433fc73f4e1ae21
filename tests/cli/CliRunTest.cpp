#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "support/FlashCheck.h"
#include "support/TempDir.h"
#include "target/CSimBoard.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 60s;  // liveness bound only; a run at full speed takes well under 1 s
const std::string kSuccess =
    "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t\n";

// kestrin-cli as a user runs it, against a simulated board in this process, with settings in
// a folder of the test's own.
class CliRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(Home(), error)) << error;
  }

  void StartBoard(sim::BoardConfig config) {
    config.baud = 0;
    m_board = std::make_unique<sim::CSimBoard>(std::move(config));
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
  }

  std::string Home() const { return m_dir.Path() + "home/"; }

  std::unique_ptr<ChildProcess> Cli(std::vector<std::string> args, std::string input = "") {
    args.insert(args.begin(), KESTRIN_CLI);
    return std::make_unique<ChildProcess>(
        args,
        std::vector<std::string>{"KESTRIN_MACHINE_CONFIG_DIR=" + m_dir.Path() + "machine",
                                 "KESTRIN_USER_CONFIG_DIR=" + m_dir.Path() + "user"},
        input);
  }

  // A programming run of the example file with the options given after the device.
  std::unique_ptr<ChildProcess> Program(std::vector<std::string> options, std::string input = "") {
    std::vector<std::string> args = {"program",  KESTRIN_SOURCE_DIR "/examples/blink.out",
                                     "--device", m_board->DevicePath(),
                                     "--home",   Home()};
    args.insert(args.end(), options.begin(), options.end());
    return Cli(args, input);
  }

  TempDir m_dir;
  std::unique_ptr<sim::CSimBoard> m_board;
};

TEST_F(CliRunTest, ProgramsTheBoardAndPrintsTheSuccessMessageOnStandardOutput) {
  StartBoard({});
  auto cli = Program({});
  ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
  EXPECT_EQ(cli->Out(), kSuccess);
  EXPECT_NE(cli->Err().find("Programming device  ...\n"), std::string::npos) << cli->Err();
  ExpectFlashHolds(*m_board, KESTRIN_SOURCE_DIR "/examples/blink.out");
}

TEST_F(CliRunTest, FailuresPrintTheirMessageOnStandardErrorAndExitOne) {
  sim::BoardConfig config;
  config.faults.status = sim::StatusCodeFault{{sim::StatusOf::Clear, 0}, 0x85};
  StartBoard(config);
  auto cli = Program({});
  ASSERT_EQ(cli->Wait(kRunLimit), 1);
  EXPECT_EQ(cli->Out(), "");
  EXPECT_NE(cli->Err().find("Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x0085\n"),
            std::string::npos)
      << cli->Err();
}

TEST_F(CliRunTest, AStartFailureExitsOneAfterBothMessages) {
  StartBoard({});
  auto cli =
      Cli({"program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--device", m_board->DevicePath()});
  ASSERT_EQ(cli->Wait(kRunLimit), 1);
  EXPECT_EQ(cli->Err(),
            "Failed to open the registry key for the install path\nCould not start Programmer !\n");
  EXPECT_EQ(m_board->Runs(), 0);
}

TEST_F(CliRunTest, BadUsageExitsTwoBeforeThePortIsOpened) {
  StartBoard({});
  const std::string badPasswords = m_dir.Path() + "bad.txt";
  std::ofstream(badPasswords) << "unlock 1 2 3\n";
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--passwords", badPasswords},
      {"--passwords", m_dir.Path() + "missing.txt"},
      {"--password", "a5c3"},
  };
  for (const auto& options : cases) {
    auto cli = Program(options);
    EXPECT_EQ(cli->Wait(kRunLimit), 2) << options.front();
    EXPECT_NE(cli->Err().find("kestrin-cli: "), std::string::npos) << cli->Err();
  }
  EXPECT_EQ(m_board->Runs(), 0);
}

TEST_F(CliRunTest, CancelAtTheDialogExitsThreeWithoutAMessage) {
  StartBoard({});
  auto cli = Program({"--cancel-at-dialog"});
  ASSERT_EQ(cli->Wait(kRunLimit), 3);
  EXPECT_EQ(cli->Out(), "");
  EXPECT_EQ(m_board->LastRun().reached, sim::Phase::Identified);
  EXPECT_FALSE(m_board->LastRun().sectorCommand.has_value());
}

TEST_F(CliRunTest, InterruptDuringAWaitClosesThePortAndExits130) {
  sim::BoardConfig config;
  config.faults.statusDelay = sim::StatusDelayFault{{sim::StatusOf::Clear, 0}, 30000};
  StartBoard(config);
  auto cli = Program({});
  ASSERT_TRUE(cli->ReadUntil(
      [&] { return cli->Err().find("Clearing device flash ...") != std::string::npos; }, kRunLimit))
      << cli->Err();
  cli->Signal(SIGINT);
  EXPECT_EQ(cli->Wait(kRunLimit), 130);
  // The board sees the host close its end: the port was closed, not abandoned.
  EXPECT_TRUE(m_board->WaitIdle(10000));
  EXPECT_TRUE(m_board->LastRun().hostClosed);
}

TEST_F(CliRunTest, TraceOfALockingRunShowsNoPasswordWord) {
  sim::BoardConfig config;
  config.din = 0x0520;
  StartBoard(config);
  const std::string trace = m_dir.Path() + "trace.txt";
  auto cli = Program({"--trace", trace, "--passwords", "-"},
                     "unlock 1234 5678 9abc def0\nlock 0f1e 2d3c 4b5a 6978\n");
  ASSERT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
  EXPECT_EQ(m_board->FlashWord(0x0040), 0x0f1e);
  EXPECT_EQ(m_board->FlashWord(0x0043), 0x6978);

  const uint16_t secrets[] = {0x1234, 0x5678, 0x9abc, 0xdef0, 0x0f1e, 0x2d3c, 0x4b5a, 0x6978};
  std::ifstream in(trace);
  std::string line;
  std::vector<std::string> tx, rx;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string stamp, direction, byte;
    words >> stamp >> direction;
    while (words >> byte) {
      (direction == "TX" ? tx : rx).push_back(byte);
    }
  }
  ASSERT_GT(tx.size(), 1000u);
  ASSERT_GT(rx.size(), 1000u);
  for (const auto* bytes : {&tx, &rx}) {
    for (std::size_t i = 0; i + 1 < bytes->size(); ++i) {
      for (uint16_t secret : secrets) {
        char low[3], high[3];
        std::snprintf(low, sizeof low, "%02x", secret & 0xFF);
        std::snprintf(high, sizeof high, "%02x", secret >> 8);
        EXPECT_FALSE((*bytes)[i] == low && (*bytes)[i + 1] == high) << "at byte " << i;
      }
    }
  }
}

TEST_F(CliRunTest, PortsMapIsKeptInTheUserSettingsAndUsedByPort) {
  StartBoard({});
  auto map = Cli({"ports", "--map", "2", m_board->DevicePath()});
  ASSERT_EQ(map->Wait(kRunLimit), 0) << map->Err();
  auto list = Cli({"ports"});
  ASSERT_EQ(list->Wait(kRunLimit), 0);
  EXPECT_NE(list->Out().find("COM2  " + m_board->DevicePath()), std::string::npos) << list->Out();

  auto cli =
      Cli({"program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--port", "2", "--home", Home()});
  EXPECT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
}

TEST_F(CliRunTest, HomeCommandSetsTheInstallPathThatRunsUse) {
  StartBoard({});
  auto home = Cli({"home", Home()});
  ASSERT_EQ(home->Wait(kRunLimit), 0) << home->Err();
  auto cli =
      Cli({"program", KESTRIN_SOURCE_DIR "/examples/blink.out", "--device", m_board->DevicePath()});
  EXPECT_EQ(cli->Wait(kRunLimit), 0) << cli->Err();
}

}  // namespace
