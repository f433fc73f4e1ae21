#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "SimHarness.h"
#include "sim/CBurstClock.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

// The adapter's timer, driven by hand: when held bytes go to the host.
class SimBurstClockTest : public ::testing::Test {
 protected:
  sim::CBurstClock m_adapter{50};
  const Clock::time_point m_start = Clock::now();
  Clock::time_point At(int ms) const { return m_start + milliseconds(ms); }
};

TEST_F(SimBurstClockTest, ALoneByteWaitsAWholePeriod) {
  m_adapter.Hold({0xAA}, At(0));
  ASSERT_TRUE(m_adapter.Holding());
  EXPECT_EQ(m_adapter.NextBurst(), At(50));
}

TEST_F(SimBurstClockTest, BytesReadyBeforeTheBurstGoWithIt) {
  m_adapter.Hold({1}, At(0));
  m_adapter.Hold({2, 3}, At(30));
  EXPECT_EQ(m_adapter.NextBurst(), At(50));
  EXPECT_EQ(m_adapter.Held(), (Bytes{1, 2, 3}));
}

// While the board has more on its way the timer keeps its beat; a period without bytes is
// no burst, and bytes after a long pause go with the first beat after them.
TEST_F(SimBurstClockTest, KeepsItsBeatWhileMoreIsPending) {
  m_adapter.Hold({1}, At(0));
  m_adapter.Delivered(1, true);
  EXPECT_FALSE(m_adapter.Holding());
  m_adapter.Hold({2}, At(60));
  EXPECT_EQ(m_adapter.NextBurst(), At(100));
  m_adapter.Delivered(1, true);
  m_adapter.Hold({3}, At(1003));
  EXPECT_EQ(m_adapter.NextBurst(), At(1050));
  m_adapter.Delivered(1, true);
  m_adapter.Hold({4}, At(1100));
  EXPECT_EQ(m_adapter.NextBurst(), At(1100)) << "a byte ready on the beat goes on that beat";
}

TEST_F(SimBurstClockTest, StopsWhenNothingIsPendingAndStartsAgainWithTheNextByte) {
  m_adapter.Hold({1}, At(0));
  m_adapter.Delivered(1, false);
  m_adapter.Hold({2}, At(70));
  EXPECT_EQ(m_adapter.NextBurst(), At(120));
}

// The host's end took only part of a burst: the rest goes as soon as it has room.
TEST_F(SimBurstClockTest, KeepsTheRestOfABurstDue) {
  m_adapter.Hold({1, 2, 3}, At(0));
  m_adapter.Delivered(1, true);
  EXPECT_EQ(m_adapter.Held(), (Bytes{2, 3}));
  EXPECT_EQ(m_adapter.NextBurst(), At(50));
}

TEST_F(SimBurstClockTest, ForgetsEverythingWhenTheHostLeaves) {
  m_adapter.Hold({1}, At(0));
  m_adapter.Clear();
  EXPECT_FALSE(m_adapter.Holding());
  m_adapter.Hold({2}, At(10));
  EXPECT_EQ(m_adapter.NextBurst(), At(60));
}

TEST(SimBurstClockOffTest, IsOffWithoutALatency) {
  EXPECT_FALSE(sim::CBurstClock(0).On());
  EXPECT_TRUE(sim::CBurstClock(1).On());
}

// What a host sees through the adapter: the pieces its reads return and when.
class SimLatencyTest : public SimTest {
 protected:
  struct Piece {
    Clock::time_point at;
    size_t size;
  };

  void StartPaced(int baud, int latencyMs) {
    sim::BoardConfig config = Config();
    config.baud = baud;
    config.latencyMs = latencyMs;
    ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  }
  // Sends the first count bytes of the kernel and reads their echo piece by piece.
  std::vector<Piece> EchoPieces(size_t count) {
    Bytes sent = Kernel();
    sent.resize(count);
    EXPECT_TRUE(m_host.Write(sent)) << m_host.Error();
    Bytes echo;
    std::vector<Piece> pieces;
    auto deadline = Clock::now() + milliseconds(kAnswerMs);
    while (echo.size() < count && Clock::now() < deadline) {
      Bytes piece = m_host.ReadSome(kAnswerMs);
      if (piece.empty()) {
        break;
      }
      pieces.push_back({Clock::now(), piece.size()});
      echo.insert(echo.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(echo, sent);
    return pieces;
  }
  // Pieces that follow each other closely are one burst, read in parts.
  static size_t Bursts(const std::vector<Piece>& pieces) {
    size_t bursts = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      bursts += i == 0 || pieces[i].at - pieces[i - 1].at > milliseconds(20) ? 1 : 0;
    }
    return bursts;
  }
};

// 20 bytes take about 5 ms on the line at 38400 baud, well within one period of the timer.
TEST_F(SimLatencyTest, AnEchoArrivesInAFewBursts) {
  ASSERT_NO_FATAL_FAILURE(StartPaced(38400, 50));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  ASSERT_TRUE(m_host.Sync()) << m_host.Error();
  std::vector<Piece> pieces = EchoPieces(20);
  EXPECT_LE(Bursts(pieces), 2u);
  EXPECT_LE(pieces.size(), 4u);
}

// The timer starts with the byte, so the answer to a sync waits at least one period.
TEST_F(SimLatencyTest, ALoneAnswerWaitsForTheAdaptersTimer) {
  ASSERT_NO_FATAL_FAILURE(StartPaced(38400, 50));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  auto sent = Clock::now();
  ASSERT_TRUE(m_host.Sync()) << m_host.Error();
  EXPECT_GE(Clock::now() - sent, milliseconds(50));
  EXPECT_EQ(EndRun().reached, sim::Phase::Kernel);
}

// Without a latency the bytes come as the line carries them: at 1200 baud 20 bytes take
// 167 ms and leave in batches of eight, so a host reads them in more than one piece.
TEST_F(SimLatencyTest, WithoutLatencyTheLinePacesTheBytes) {
  ASSERT_NO_FATAL_FAILURE(StartPaced(1200, 0));
  ASSERT_NO_FATAL_FAILURE(OpenHost());
  ASSERT_TRUE(m_host.Sync()) << m_host.Error();
  EXPECT_GE(EchoPieces(20).size(), 2u);
}

// Behind an adapter's timer the answer to a sync byte reaches the host after more than a tick.
// A host that knocks again every tick until it hears it has the first knock after the answer
// taken for the kernel's first byte by the strict boot loader; one that waits for the answer's
// time is heard once. (A long timer, so that a board thread the system runs late still has its
// answer out before the next knock comes.)
TEST_F(SimLatencyTest, AKnockThatCrossesTheAnswerBreaksTheStrictBootLoader) {
  struct Case {
    int knockEveryMs;
    bool broken;
  };
  for (const Case c : {Case{10, true}, Case{500, false}}) {
    SCOPED_TRACE(c.knockEveryMs);
    ASSERT_NO_FATAL_FAILURE(StartPaced(38400, 60));
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    Bytes answer;
    for (int knock = 0; knock < 20 && answer.empty(); ++knock) {
      ASSERT_TRUE(m_host.Write({0x0D})) << m_host.Error();
      answer = m_host.ReadSome(c.knockEveryMs);
    }
    EXPECT_EQ(answer, Bytes{0xAA});
    const Bytes kernel = Kernel();
    const Bytes start(kernel.begin(), kernel.begin() + 4);
    ASSERT_TRUE(m_host.Write(start)) << m_host.Error();
    // Echoed unless the board took the late knock for the kernel's first byte.
    EXPECT_EQ(m_host.Read(start.size(), c.broken ? 300 : kAnswerMs), c.broken ? Bytes{} : start);

    const sim::Report run = EndRun();
    EXPECT_EQ(run.syncBytes, 1u);
    EXPECT_EQ(run.streamMismatch.rfind("kernel:0 ", 0) == 0, c.broken) << run.streamMismatch;
  }
}

// The kernel and the packet pass the adapter intact, and a hang-up still lets the bytes
// before it reach the host.
TEST_F(SimLatencyTest, AHangUpWaitsForTheBytesTheAdapterHolds) {
  sim::BoardConfig config = Config();
  config.latencyMs = 16;
  config.faults.hangUpAt = sim::ByteSite{sim::Stream::Security, 1};
  ASSERT_NO_FATAL_FAILURE(StartBoard(config));
  ASSERT_NO_FATAL_FAILURE(ToSecurity(0x0510));
  ASSERT_TRUE(m_host.Write({0x0F, 0x00}));
  EXPECT_EQ(m_host.Read(2, kAnswerMs), Bytes{0x0F});
  EXPECT_TRUE(m_board->WaitIdle(kAnswerMs));
  EXPECT_TRUE(m_board->HungUp());
}

}  // namespace
}  // namespace simtest
