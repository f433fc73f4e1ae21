#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BoardRunFixture.h"
#include "platform/Paths.h"

namespace {

using namespace std::chrono_literals;

const char* const kDone =
    "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t";
const std::string kTail = "\n\t\t\t\t                     ";
const std::string kMismatch =
    "Queue Comparison Error ! \n Returned character doesnt match the local queue\n Terminating "
    "Program.";
const std::string kEchoTimeout = "Timed out waiting for echo from target.\nTerminating" + kTail;
const std::string kAlgosMissing = "\n\t\t\t\t\t\t \nCould not continue on to programming";

// Byte 5 of a stream is well inside its first section, whatever the stream.
sim::EchoFault Echo(sim::Stream stream, sim::EchoFaultKind kind) {
  return sim::EchoFault{{stream, 5}, kind};
}

struct FaultCase {
  const char* name;
  std::function<void(sim::BoardConfig&)> fault;
  std::vector<std::string> messages;  // all but the last may come from the loader
  uint16_t din = 0x0510;
  const char* missingFile = nullptr;  // removed from the Algos tree for the run
  PassWordAnswer answer = BoardRunFixture::Passwords();
};

using BoardFaults = BoardRunFixture;

PassWordAnswer FirstSectorOnly() {
  PassWordAnswer answer = BoardRunFixture::Passwords();
  answer.m_bFlagS1 = 0;
  answer.m_bFlagS2 = 0;
  answer.m_bFlagS3 = 0;
  return answer;
}

std::vector<FaultCase> Cases(const std::string& home) {
  using sim::EchoFaultKind;
  using sim::StatusOf;
  using sim::Stream;
  const auto algos = [&](const char* path) {
    return "ERROR: Unable to open" + paths::UnderHome(home, path) + "\nConversion aborted";
  };
  return {
      {"no answer to sync",
       [](auto& c) { c.faults.noSyncAnswer = true; },
       {"Failed to synchronize communications !                            \n Terminating "
        "programmer"}},
      {"stray answer to sync",
       [](auto& c) { c.faults.syncAnswer = {0x55}; },
       {"Stray character received from Target \nTerminating Programmer\n\t\t\t\t\t"}},
      {"two answers to sync",
       [](auto& c) {
         c.faults.syncAnswer = {0xAA, 0xAA};
       },
       {" Error in serial communications: More than the expected number of characters was "
        "received !!"}},
      // A lost echo byte shows as a timeout only when nothing follows it; otherwise the next
      // byte the board sends (the packet, a status) takes its place and fails the comparison.
      {"kernel echo lost",
       [](auto& c) {
         c.faults.echo = Echo(Stream::Kernel, EchoFaultKind::Drop);
         c.faults.packetBytes = 0;
       },
       {"Timed out waiting for echo of kernel from target.\nTerminating" + kTail}},
      {"kernel echo lost before the packet",
       [](auto& c) { c.faults.echo = Echo(Stream::Kernel, EchoFaultKind::Drop); },
       {" " + kMismatch + "\t\t\n Error Transmitting the Kernel"}},
      {"kernel echo altered",
       [](auto& c) { c.faults.echo = Echo(Stream::Kernel, EchoFaultKind::Alter); },
       {" " + kMismatch + "\t\t\n Error Transmitting the Kernel"}},
      {"identification packet cut short",
       [](auto& c) { c.faults.packetBytes = 5; },
       {"Timed out waiting for DINR packet from target.\nTerminating Programmer." + kTail}},
      {"first TRUE word wrong",
       [](auto& c) { c.faults.firstTrueWord = 2; },
       {"Error encountered in getting the DIN packet from the Device \n The first TRUE word was "
        "incorrect"}},
      {"second TRUE word wrong",
       [](auto& c) { c.faults.secondTrueWord = 0; },
       {"Error encountered in getting the DIN packet from the Device \n The second TRUE word was "
        "incorrect"}},
      {"unknown device",
       [](auto&) {},
       {"Device returned an unidentified DIN Code. \n\nTerminating Programmer."},
       0x0530},
      {"VX7x algorithm missing",
       [](auto&) {},
       {algos("Algos\\VX7G\\Clear\\Clear.out"),
        "Could not open programming algos for the VX7x " + kAlgosMissing},
       0x0510,
       "Algos\\VX7G\\Clear\\Clear.out"},
      {"VX7x(R) algorithm missing",
       [](auto&) {},
       {algos("Algos\\VX7G\\Erase\\Erase.out"),
        "Could not open programming algos for the VX7x(R)" + kAlgosMissing},
       0x0520,
       "Algos\\VX7G\\Erase\\Erase.out"},
      {"VX7E algorithm missing",
       [](auto&) {},
       {algos("Algos\\VX7E\\Program\\Program.out"),
        "Could not open programming algos for the VX7E:" + kAlgosMissing},
       0x0810,
       "Algos\\VX7E\\Program\\Program.out"},
      {"security echo lost",
       [](auto& c) {
         c.faults.echo = sim::EchoFault{{Stream::Security, 1}, EchoFaultKind::Drop};
       },
       {"Timed out waiting for echo of sector command / passwords from target.\nTerminating "
        "Programmer" +
        kTail}},
      {"security echo altered",
       [](auto& c) {
         c.faults.echo = sim::EchoFault{{Stream::Security, 1}, EchoFaultKind::Alter};
       },
       {kMismatch}},
      {"a byte behind the packet", [](auto& c) { c.faults.packetExtra = {0x99}; }, {kMismatch}},
      {"Clear echo lost",
       [](auto& c) {
         c.faults.echo = Echo(Stream::Clear, EchoFaultKind::Drop);
         c.faults.statusDelay = sim::StatusDelayFault{{StatusOf::Clear, 0}, 5000};
       },
       {kEchoTimeout}},
      {"Erase echo altered",
       [](auto& c) { c.faults.echo = Echo(Stream::Erase, EchoFaultKind::Alter); },
       {kMismatch}},
      {"Program echo lost",
       [](auto& c) { c.faults.echo = Echo(Stream::Program, EchoFaultKind::Drop); },
       {kEchoTimeout}},
      {"Clear fails",
       [](auto& c) {
         c.faults.status = sim::StatusCodeFault{{StatusOf::Clear, 0}, 0x85};
       },
       {"Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x0085"}},
      {"Erase fails",
       [](auto& c) {
         c.faults.status = sim::StatusCodeFault{{StatusOf::Erase, 0}, 0xC3};
       },
       {"Erase Algorithm failed to erase flash ! \t\t\t\nError code 0x00c3"}},
      {"a block fails",
       [](auto& c) {
         c.faults.status = sim::StatusCodeFault{{StatusOf::Block, 1}, 0x42};
       },
       {"Program algorithm failed to program flash ! \t\t\t\nError code 0x0042"}},
      {"Clear status late",
       [](auto& c) {
         c.faults.statusDelay = sim::StatusDelayFault{{StatusOf::Clear, 0}, 5000};
       },
       {"Timed out waiting for clear status from target.\nTerminating" + kTail}},
      {"Erase status late",
       [](auto& c) {
         c.faults.statusDelay = sim::StatusDelayFault{{StatusOf::Erase, 0}, 5000};
       },
       {"Timed out waiting for erase algo status from target.\nTerminating Programmer." + kTail}},
      {"block status late",
       [](auto& c) {
         c.faults.statusDelay = sim::StatusDelayFault{{StatusOf::Block, 0}, 5000};
       },
       {"Timed out waiting for program algo status from target.\nTerminating" + kTail}},
      {"block echo lost",
       [](auto& c) {
         c.faults.echo = Echo(Stream::Block, EchoFaultKind::Drop);
         c.faults.statusDelay = sim::StatusDelayFault{{StatusOf::Block, 0}, 5000};
       },
       {"Timed out waiting for echo of program data from target.\nTerminating" + kTail}},
      {"block echo altered",
       [](auto& c) { c.faults.echo = Echo(Stream::Block, EchoFaultKind::Alter); },
       {kMismatch}},
      {"flag word unanswered",
       [](auto& c) { c.faults.noFlagAnswer = 0; },
       {"Timed out waiting for last block word echo from target.\nTerminating Programmer." +
        kTail}},
      {"locked device, wrong unlock passwords",
       [](auto& c) {
         c.lockPasswords = std::array<uint16_t, 4>{0xA5C3, 0xA5C3, 0xA5C3, 0xA5C3};
       },
       {"Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x0080"},
       0x0520},
      {"image outside the chosen sectors",
       [](auto&) {},
       {"Program algorithm failed to program flash ! \t\t\t\nError code 0x0001"},
       0x0510,
       nullptr,
       FirstSectorOnly()},
  };
}

TEST_F(BoardFaults, EveryFailureStopsTheRunAndTheNextRunSucceeds) {
  // Sector 0 and sector 1, so that one sector alone leaves part of the image out.
  ASSERT_NO_FATAL_FAILURE(
      WriteUserFile({Code(0x0100, Ramp(300, 0x1000)), Code(0x2000, Ramp(20, 0x2000))}));
  for (const FaultCase& c : Cases(m_home)) {
    SCOPED_TRACE(c.name);
    m_prompts.Clear();
    m_statesAtMessages.clear();
    if (c.missingFile != nullptr) {
      std::filesystem::remove(paths::UnderHome(m_home, c.missingFile));
    }
    sim::BoardConfig config;
    config.din = c.din;
    config.baud = 0;
    c.fault(config);
    ASSERT_NO_FATAL_FAILURE(StartBoard(config));
    m_prompts.AnswerEvery(c.answer);

    ASSERT_TRUE(Run(5ms));

    EXPECT_EQ(m_prompts.Texts(), c.messages) << m_board->Summary();
    ASSERT_FALSE(m_statesAtMessages.empty());
    EXPECT_EQ(m_statesAtMessages.back(), PS_STOP);
    if (m_statesAtMessages.size() > 1) {
      EXPECT_EQ(m_statesAtMessages.front(), PS_HOLD) << "a loader's message inside the step";
    }
    EXPECT_EQ(m_port.IsOpen(), 0);

    // The same programmer and port, a sound board and a complete Algos tree.
    std::string error;
    ASSERT_TRUE(sim::WriteAlgosTree(m_home, error)) << error;
    m_prompts.Clear();
    sim::BoardConfig sound;
    sound.din = c.din == 0x0530 ? 0x0510 : c.din;
    sound.baud = 0;
    ASSERT_NO_FATAL_FAILURE(StartBoard(sound));
    m_prompts.AnswerEvery(Passwords());
    ASSERT_TRUE(Run(5ms));
    EXPECT_EQ(m_prompts.Texts(), std::vector<std::string>{kDone});
    EXPECT_EQ(m_port.IsOpen(), 0);
  }
}

TEST_F(BoardFaults, CancelInTheDialogStopsTheRunSilentlyAndSendsNothingMore) {
  ASSERT_NO_FATAL_FAILURE(WriteUserFile({Code(0x0100, Ramp(10, 0x1000))}));
  sim::BoardConfig config;
  config.din = 0x0520;
  config.baud = 0;
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  m_prompts.AnswerEvery(std::nullopt);

  ASSERT_TRUE(Run(5ms));

  EXPECT_TRUE(m_prompts.Texts().empty());
  EXPECT_EQ(m_prompts.Requests().size(), 1u);
  EXPECT_EQ(m_port.IsOpen(), 0);
  ASSERT_TRUE(m_board->WaitIdle(10000));
  const sim::Report report = m_board->LastRun();
  EXPECT_EQ(report.reached, sim::Phase::Identified) << m_board->Summary();
  EXPECT_FALSE(report.sectorCommand.has_value());
  EXPECT_TRUE(report.streamMismatch.empty()) << report.streamMismatch;
}

TEST_F(BoardFaults, DeviceUnpluggedMidRunEndsTheRunWithAClosedPort) {
  ASSERT_NO_FATAL_FAILURE(WriteUserFile({Code(0x0100, Ramp(450, 0x1000))}));
  sim::BoardConfig config;
  config.baud = 0;
  config.faults.hangUpAt = sim::ByteSite{sim::Stream::Block, 300};
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  m_prompts.AnswerEvery(Passwords());

  // The board lets the bytes already on the wire arrive before it hangs up (a quarter of a
  // second); the real tick gives the block's echo wait longer than that.
  ASSERT_TRUE(Run(10ms));

  const std::vector<RecordingPrompts::Shown> shown = m_prompts.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Lost the connection to the target on COM1.\nThe serial device failed or was "
            "disconnected.\nTerminating Programmer");
  EXPECT_FALSE(shown[0].detail.empty());
  EXPECT_EQ(m_statesAtMessages, std::vector<int32_t>{PS_STOP});
  EXPECT_EQ(m_port.IsOpen(), 0);
  EXPECT_TRUE(m_board->HungUp());
}

}  // namespace
