/*
 * Runs a simulated board with at most one fault set and checks that the host sees fault-free
 * answers up to one exchange and the expected deviation there. Run builds the whole conversation
 * as pairs of bytes sent and bytes answered, and both parameterized tests replay it as far as the
 * step their case names. The fault cases derive the deviating answer from the fault-free one, then
 * check silence, flash and the run's report. The delay cases leave the bytes as they are and look
 * at when the status comes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SimHarness.h"

namespace simtest {
namespace {

using Bytes = std::vector<uint8_t>;

// One exchange of a fault-free run: what the host sends and what the board answers.
struct Step {
  Bytes send;
  // Holds the echo as well as what the board adds to it, such as a status byte.
  Bytes answer;
};

// Each value is the index of its exchange in the vector Run returns, so both must keep the same
// order.
enum StepIndex {
  kSync,
  kKernel,
  kSecurity,
  kClear,
  kErase,
  kProgram,
  kBlock0,
  kFlag0,
  kBlock1,
  kFlag1
};

// The ten words make 20 of this block's 24 bytes; changing their number moves the byte sites that
// lie in the second block.
const std::vector<uint16_t> kBlock0Words = {0x0D0A, 0x1311, 0xAAAA, 0x0000, 0x1234,
                                            0x5678, 0x9ABC, 0xDEF0, 0x0F0F, 0xF0F0};
const std::vector<uint16_t> kBlock1Words = {0x1111, 0x2222, 0x3333};

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The index must lie inside the bytes, as erasing at the end is undefined.
Bytes Without(Bytes bytes, size_t at) {
  bytes.erase(bytes.begin() + static_cast<long>(at));
  return bytes;
}

// Flipping all eight bits guarantees a different byte whatever the original was: 0x01 becomes
// 0xFE.
Bytes Inverted(Bytes bytes, size_t at) {
  bytes[at] = static_cast<uint8_t>(~bytes[at]);
  return bytes;
}

Bytes First(const Bytes& bytes, size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

struct FaultCase {
  const char* name;
  uint16_t din;
  // Left empty by a case that sets no fault, so it must be tested before it is called.
  std::function<void(sim::Faults&)> set;
  StepIndex step;  // the first exchange that differs from a fault-free run
  // The board's answer at that step, from the fault-free one and what the host sent.
  std::function<Bytes(const Bytes& answer, const Bytes& sent)> answer;
  const char* reported;  // the fault as the report names it; empty: none
  // When set, the board ends the run itself by dropping the line, and the test takes the report
  // without ending the run.
  bool hangsUp;
  uint32_t untouched;  // a flash word the fault keeps from being written (0xFFFF stays)
};

// Marks a case without a flash check; zero could not serve, because 0x0000 is an address that some
// cases check.
constexpr uint32_t kNone = 0xFFFFFFFF;

// A fault-free run of ten exchanges, to compare a faulty board with.
class SimRunTest : public SimTest {
 protected:
  std::vector<Step> Run(uint16_t din) const {
    // The mask ignores the lowest digit, so 0x0810 to 0x081F select two sectors and other devices
    // four. Both choices include the sector at 0x2000, which the second block needs.
    uint16_t sectors = (din & 0xFFF0) == 0x0810 ? 0x0003 : 0x000F;
    // Words go out low byte first: for 0x0510 the packet is 01 00 10 05 01 00.
    Bytes packet = sim::CScriptHost::Words({1, din, 1});
    // The passwords count only on devices with code security: the stream is 2 bytes for 0x0510 but
    // 10 for 0x0520 and 0x0810.
    Bytes security = Security(din, sectors, {0, 0, 0, 0});
    Bytes clear = Algorithm(din, "Clear");
    Bytes erase = Algorithm(din, "Erase");
    Bytes program = Algorithm(din, "Program");
    Bytes block0 = sim::CScriptHost::Block(0x0000, kBlock0Words);
    Bytes block1 = sim::CScriptHost::Block(0x2000, kBlock1Words);
    // Clear, Erase and each block are answered by their echo and a zero status. Program gets its
    // echo alone, since the blocks follow it. A flag word of 0 announces another block and 1 ends
    // the run.
    return {{{0x0D}, {0xAA}},
            {Kernel(), Concat(Kernel(), packet)},
            {security, security},
            {clear, Concat(clear, {0})},
            {erase, Concat(erase, {0})},
            {program, program},
            {block0, Concat(block0, {0})},
            {{0, 0}, {0, 0}},
            {block1, Concat(block1, {0})},
            {{1, 0}, {1, 0}}};
  }
};

class SimFaultTest : public SimRunTest, public ::testing::WithParamInterface<FaultCase> {};

// Plays the steps before the faulty one, compares that one with the case's own answer, and then
// expects nothing more from the board.
TEST_P(SimFaultTest, ChangesTheAnswerAtItsStepOnly) {
  const FaultCase c = GetParam();
  sim::BoardConfig config = Config(c.din);
  // Calling an empty std::function would throw, and the otherDin case has one.
  if (c.set) {
    c.set(config.faults);
  }
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  std::vector<Step> steps = Run(c.din);
  // Reading each earlier answer in full proves that the fault does not act too soon, and leaves no
  // old bytes in front of the faulty answer. For kSync the loop does not run.
  for (size_t i = 0; i < static_cast<size_t>(c.step); ++i) {
    ASSERT_TRUE(m_host.Write(steps[i].send));
    ASSERT_EQ(m_host.Read(steps[i].answer.size(), kAnswerMs), steps[i].answer) << "step " << i;
  }
  const Step& step = steps[c.step];
  Bytes expected = c.answer(step.answer, step.send);
  ASSERT_TRUE(m_host.Write(step.send));
  // This reads only as many bytes as are expected, so surplus ones show up in the silence check
  // below. That check also carries the cases that expect no bytes.
  EXPECT_EQ(m_host.Read(expected.size(), kAnswerMs), expected);

  if (c.hangsUp) {
    // The board works on its own thread, so the test waits for it to settle before asking about
    // its state.
    EXPECT_TRUE(m_board->WaitIdle(kAnswerMs));
    EXPECT_TRUE(m_board->HungUp());
    EXPECT_TRUE(m_host.Read(1, kAnswerMs).empty());  // at once: the line is gone
    // An empty read could also be a timeout; this tells a dead line from a quiet one.
    EXPECT_TRUE(m_host.LineDead());
    EXPECT_NE(m_board->Summary().find("end=hung-up"), std::string::npos);
  }
  ExpectSilence();
  if (c.untouched != kNone) {
    // A working Clear would have left 0x0000 here and a written block its data, so 0xFFFF shows
    // that neither took place.
    EXPECT_EQ(m_board->FlashWord(c.untouched), 0xFFFF);
  }
  sim::Report run = c.hangsUp ? m_board->LastRun() : EndRun();
  std::vector<std::string> reported;
  // Tests the first character, so a case without a fault needs an empty string, not a null
  // pointer. The exact comparison then also fails on a fault that was never reported or on an
  // additional one.
  if (*c.reported) {
    reported.push_back(c.reported);
  }
  EXPECT_EQ(run.faults, reported);
}

// For steps at which the board sends no byte at all, not even an echo.
Bytes Nothing(const Bytes&, const Bytes&) {
  return {};
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimFaultTest,
    ::testing::Values(
        FaultCase{"noSyncAnswer", 0x0510, [](sim::Faults& f) { f.noSyncAnswer = true; }, kSync,
                  Nothing, "no-sync-answer", false, kNone},
        FaultCase{"strayByteForSync", 0x0510, [](sim::Faults& f) { f.syncAnswer = {0x55}; }, kSync,
                  [](const Bytes&, const Bytes&) { return Bytes{0x55}; }, "sync-answer:55", false,
                  kNone},
        FaultCase{"twoBytesForSync", 0x0510,
                  [](sim::Faults& f) {
                    f.syncAnswer = {0xAA, 0xAA};
                  },
                  kSync,
                  [](const Bytes&, const Bytes&) {
                    return Bytes{0xAA, 0xAA};
                  },
                  "sync-answer:aa+aa", false, kNone},
        FaultCase{"kernelEchoDropped", 0x0510,
                  [](sim::Faults& f) {
                    // Only the one echo byte is missing; the rest of the kernel's echo and the
                    // packet still follow.
                    f.echo = {{sim::Stream::Kernel, 5}, sim::EchoFaultKind::Drop};
                  },
                  kKernel, [](const Bytes& a, const Bytes&) { return Without(a, 5); },
                  "echo-drop:kernel:5", false, kNone},
        FaultCase{"runByteAltered", 0x0510,
                  [](sim::Faults& f) {
                    // Run sites count from the start of the run, with the sync exchange as byte 0,
                    // so site 5 is index 4 of the kernel's answer.
                    f.echo = {{sim::Stream::Run, 5}, sim::EchoFaultKind::Alter};
                  },
                  kKernel, [](const Bytes& a, const Bytes&) { return Inverted(a, 4); },
                  "echo-alter:run:5", false, kNone},
        FaultCase{"securityEchoAltered", 0x0520,
                  [](sim::Faults& f) {
                    // Site 9 is the last of ten bytes: two for the sector command and eight for
                    // the four passwords.
                    f.echo = {{sim::Stream::Security, 9}, sim::EchoFaultKind::Alter};
                  },
                  kSecurity, [](const Bytes& a, const Bytes&) { return Inverted(a, 9); },
                  "echo-alter:security:9", false, kNone},
        FaultCase{"clearEchoDropped", 0x0810,
                  [](sim::Faults& f) {
                    f.echo = {{sim::Stream::Clear, 0}, sim::EchoFaultKind::Drop};
                  },
                  kClear, [](const Bytes& a, const Bytes&) { return Without(a, 0); },
                  "echo-drop:clear:0", false, kNone},
        FaultCase{"eraseEchoAltered", 0x0510,
                  [](sim::Faults& f) {
                    f.echo = {{sim::Stream::Erase, 10}, sim::EchoFaultKind::Alter};
                  },
                  kErase, [](const Bytes& a, const Bytes&) { return Inverted(a, 10); },
                  "echo-alter:erase:10", false, kNone},
        FaultCase{"programEchoOfEntryPointDropped", 0x0510,
                  [](sim::Faults& f) {
                    // 693 is 2 * 346 + 1, the high byte of word 346.
                    f.echo = {{sim::Stream::Program, 693}, sim::EchoFaultKind::Drop};
                  },
                  kProgram, [](const Bytes& a, const Bytes&) { return Without(a, 693); },
                  "echo-drop:program:693", false, kNone},
        // Block bytes count on from one block to the next; flag words are not among them.
        FaultCase{"secondBlockEchoDropped", 0x0510,
                  [](sim::Faults& f) {
                    // The first block takes bytes 0 to 23, so site 26 is index 2 of the second
                    // block.
                    f.echo = {{sim::Stream::Block, 26}, sim::EchoFaultKind::Drop};
                  },
                  kBlock1, [](const Bytes& a, const Bytes&) { return Without(a, 2); },
                  "echo-drop:block:26", false, kNone},
        FaultCase{"otherDin",
                  0x0530,
                  {},
                  kKernel,
                  [](const Bytes& a, const Bytes&) { return a; },
                  "",
                  false,
                  kNone},
        FaultCase{"firstTrueWord", 0x0510, [](sim::Faults& f) { f.firstTrueWord = 2; }, kKernel,
                  [](const Bytes&, const Bytes& s) {
                    return Concat(s, {0x02, 0x00, 0x10, 0x05, 0x01, 0x00});
                  },
                  "first-true:0002", false, kNone},
        FaultCase{"secondTrueWord", 0x0810, [](sim::Faults& f) { f.secondTrueWord = 0x0100; },
                  kKernel,
                  [](const Bytes&, const Bytes& s) {
                    // 0x0100 goes out as 00 01, the true word with its two bytes exchanged.
                    return Concat(s, {0x01, 0x00, 0x10, 0x08, 0x00, 0x01});
                  },
                  "second-true:0100", false, kNone},
        FaultCase{"bytesAfterPacket", 0x0510,
                  [](sim::Faults& f) {
                    f.packetExtra = {0x33, 0x44};
                  },
                  kKernel,
                  [](const Bytes& a, const Bytes&) {
                    return Concat(a, {0x33, 0x44});
                  },
                  "packet-extra:33+44", false, kNone},
        FaultCase{"fivePacketBytes", 0x0510, [](sim::Faults& f) { f.packetBytes = 5; }, kKernel,
                  [](const Bytes& a, const Bytes&) { return First(a, a.size() - 1); },
                  "packet-bytes:5", false, kNone},
        FaultCase{"noPacket", 0x0510, [](sim::Faults& f) { f.packetBytes = 0; }, kKernel,
                  [](const Bytes&, const Bytes& s) { return s; }, "packet-bytes:0", false, kNone},
        FaultCase{"clearStatus", 0x0510,
                  [](sim::Faults& f) {
                    // The echo stays whole and 0x85 takes the place of the zero status; the flash
                    // word at 0x0000 must not have been cleared.
                    f.status = {{sim::StatusOf::Clear, 0}, 0x85};
                  },
                  kClear, [](const Bytes&, const Bytes& s) { return Concat(s, {0x85}); },
                  "status:clear:85", false, 0x0000},
        FaultCase{"eraseStatus", 0x0520,
                  [](sim::Faults& f) {
                    // Clear has already run by this step, so a word that Erase leaves alone holds
                    // 0x0000 and the check for 0xFFFF cannot be used.
                    f.status = {{sim::StatusOf::Erase, 0}, 0x42};
                  },
                  kErase, [](const Bytes&, const Bytes& s) { return Concat(s, {0x42}); },
                  "status:erase:42", false, kNone},
        FaultCase{"secondBlockStatus", 0x0510,
                  [](sim::Faults& f) {
                    // Blocks count from zero, so the first is still programmed normally and the
                    // fault hits the one at 0x2000.
                    f.status = {{sim::StatusOf::Block, 1}, 0x07};
                  },
                  kBlock1, [](const Bytes&, const Bytes& s) { return Concat(s, {0x07}); },
                  "status:block:1:07", false, 0x2000},
        FaultCase{"firstFlagUnanswered", 0x0510, [](sim::Faults& f) { f.noFlagAnswer = 0; }, kFlag0,
                  Nothing, "no-flag-answer:0", false, kNone},
        FaultCase{"finalFlagUnanswered", 0x0510,
                  [](sim::Faults& f) { f.noFlagAnswer = sim::kFinalBlock; }, kFlag1, Nothing,
                  "no-flag-answer:last", false, kNone},
        FaultCase{"hangUpInKernel", 0x0510,
                  [](sim::Faults& f) {
                    // The sync exchange is byte 0, so two kernel echoes get out before the line
                    // drops at byte 3.
                    f.hangUpAt = sim::ByteSite{sim::Stream::Run, 3};
                  },
                  kKernel, [](const Bytes& a, const Bytes&) { return First(a, 2); },
                  "hang-up:run:3", true, kNone},
        FaultCase{"hangUpOnPasswords", 0x0810,
                  [](sim::Faults& f) { f.hangUpAt = sim::ByteSite{sim::Stream::Security, 0}; },
                  kSecurity, Nothing, "hang-up:security:0", true, kNone},
        FaultCase{"hangUpInBlock", 0x0510,
                  [](sim::Faults& f) {
                    // Four bytes are echoed before the line drops, and the block's first word
                    // never reaches the flash.
                    f.hangUpAt = sim::ByteSite{sim::Stream::Block, 4};
                  },
                  kBlock0, [](const Bytes& a, const Bytes&) { return First(a, 4); },
                  "hang-up:block:4", true, 0x0000}),
    CaseName<FaultCase>);

// The site and the step must name the same exchange, as {Block, 1} and kBlock1 do.
struct DelayCase {
  const char* name;
  sim::StatusSite site;
  StepIndex step;
};

class SimStatusDelayTest : public SimRunTest, public ::testing::WithParamInterface<DelayCase> {};

// The status is held back: nothing is there before the delay is over, then it comes.
TEST_P(SimStatusDelayTest, HoldsTheStatusBack) {
  const DelayCase c = GetParam();
  sim::BoardConfig config = Config(0x0510);
  // The delay has to outlast the short read below, yet end before kAnswerMs runs out in the read
  // after it.
  config.faults.statusDelay = sim::StatusDelayFault{c.site, 1000};
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  std::vector<Step> steps = Run(0x0510);
  for (size_t i = 0; i <= static_cast<size_t>(c.step); ++i) {
    const Step& step = steps[i];
    ASSERT_TRUE(m_host.Write(step.send));
    if (i == static_cast<size_t>(c.step)) {
      // The echo is as long as what was sent, so this leaves just the status outstanding. It holds
      // only for steps whose answer is an echo and one status byte.
      ASSERT_EQ(m_host.Read(step.send.size(), kAnswerMs), step.send);
      EXPECT_TRUE(m_host.Read(1, 300).empty()) << "status before its delay";
      EXPECT_EQ(m_host.Read(1, kAnswerMs), Bytes{0});
    } else {
      ASSERT_EQ(m_host.Read(step.answer.size(), kAnswerMs), step.answer) << "step " << i;
    }
  }
  sim::Report run = EndRun();
  // Stops the test here if the list is empty, since the next line reads its first element.
  ASSERT_EQ(run.faults.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the text open.
  EXPECT_EQ(run.faults[0].rfind("status-delay:", 0), 0u) << run.faults[0];
}

INSTANTIATE_TEST_SUITE_P(Sites, SimStatusDelayTest,
                         ::testing::Values(DelayCase{"clear", {sim::StatusOf::Clear, 0}, kClear},
                                           DelayCase{"erase", {sim::StatusOf::Erase, 0}, kErase},
                                           DelayCase{
                                               "secondBlock", {sim::StatusOf::Block, 1}, kBlock1}),
                         CaseName<DelayCase>);

}  // namespace
}  // namespace simtest
