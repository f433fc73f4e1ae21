/*
 * Builds the table of failures that a run must report, each with the change to the simulated board
 * that provokes it and the messages it must end in. RunFaultCase() applies a case to a fresh board
 * configuration, runs it and compares the messages whole and in order. Spacing, tabs and spelling
 * in these strings are therefore part of the expectation.
 */
#include "FaultCatalog.h"

#include "platform/Paths.h"

namespace fault_catalog {

const char* const kDone =
    "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t";

namespace {

// Must stay above kEchoTimeout, which is built from it: strings in one file are initialized in the
// order they are written.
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

PassWordAnswer FirstSectorOnly() {
  // Leaves only sector 0 selected. The image of the fault test also has words at 0x2000, in sector
  // 1, so programming must fail with code 0x0001.
  PassWordAnswer answer = BoardRunFixture::Passwords();
  answer.m_bFlagS1 = 0;
  answer.m_bFlagS2 = 0;
  answer.m_bFlagS3 = 0;
  return answer;
}

}  // namespace

// Each row gives name, fault and messages, then optionally device code, missing file and answer.
// home has to be the directory the run uses, because the messages for a missing algorithm quote
// the path under it.
std::vector<FaultCase> Cases(const std::string& home) {
  using sim::EchoFaultKind;
  using sim::StatusOf;
  using sim::Stream;
  const auto algos = [&](const char* path) {
    return "ERROR: Unable to open" + paths::UnderHome(home, path) + "\nConversion aborted";
  };
  // A row with an empty fault fails through its later fields. A missing algorithm gives two
  // messages, first the one with the path and then the one naming the device.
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
         // With no packet to follow, the echo stays one byte short until the wait runs out. The
         // next case drops the same byte but lets the packet come, and so ends in a mismatch.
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
         // Holding back the status keeps the line quiet behind the lost echo; otherwise the status
         // would fill the gap and the run would report a mismatch instead of a timeout.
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
         // The message shows the code as four lower-case hex digits: 0x85 becomes 0x0085, and 0xC3
         // in the next case 0x00c3.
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
         // Counted from 0, so this is the second block's status, and the image must need at least
         // two blocks.
         c.faults.status = sim::StatusCodeFault{{StatusOf::Block, 1}, 0x42};
       },
       {"Program algorithm failed to program flash ! \t\t\t\nError code 0x0042"}},
      {"Clear status late",
       [](auto& c) {
         // The echo arrives whole here, unlike in the lost-echo case with the same delay, so the
         // wait that runs out is the one for the status.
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
         // As with Clear, the delay keeps the status from standing in for the lost echo.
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
         // None of these words is among the fixture's unlock passwords, 1111 to 4444, so the board
         // stays locked and Clear reports 0x80.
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

}  // namespace fault_catalog
