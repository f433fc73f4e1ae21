#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SerialTestSupport.h"
#include "serial/CMemoryLine.h"
#include "serial/CSerialCommPort.h"
#include "support/RecordingPrompts.h"

namespace {

using serial_test::Pattern;
using serial_test::WaitUntil;

constexpr std::chrono::seconds kLiveness{10};

std::unique_ptr<CMemoryLine> NewLine() {
  return std::make_unique<CMemoryLine>();
}

SerialLineOpener HandingOnly(std::unique_ptr<CMemoryLine> line) {
  std::vector<std::unique_ptr<CMemoryLine>> lines;
  lines.push_back(std::move(line));
  return CMemoryLine::OpenerHanding(std::move(lines));
}

TEST(MemoryLinePortTest, TransmitRingTakesA9999thByteButNotA10000th) {
  std::unique_ptr<CMemoryLine> line = NewLine();
  CMemoryLinePeer target = line->Peer();
  CMemoryLine* memory = line.get();
  // The line takes nothing yet, so every queued byte stays in the ring.
  line->LimitSendBuffer(0);
  RecordingPrompts prompts;
  std::vector<std::unique_ptr<CMemoryLine>> lines;
  lines.push_back(std::move(line));
  CSerialCommPort port(prompts, CMemoryLine::OpenerHanding(std::move(lines)));
  port.SetParams(1, 38400, 0, 8, 1);
  ASSERT_EQ(port.OpenPort(), 1);

  const std::vector<uint8_t> burst = Pattern(CSerialCommPort::kRingCapacity, 5);
  ASSERT_EQ(port.SendBytes(burst.data(), static_cast<int>(burst.size()) - 1), 1);
  EXPECT_EQ(port.SendBytes(&burst.back(), 1), 1);
  const uint8_t extra = 0xEE;
  EXPECT_EQ(port.SendBytes(&extra, 1), 0);
  EXPECT_EQ(port.SendBytes(&extra, 1), 0);

  // The lock was left on the refusal: the programmer's next calls go ahead.
  uint8_t byte = 0;
  EXPECT_EQ(port.ReadByte(byte), 0);

  // Exactly the 9999 accepted bytes reach the target once the line takes bytes again.
  memory->LimitSendBuffer(64 * 1024);
  EXPECT_EQ(target.ReceiveExactly(CSerialCommPort::kRingCapacity, kLiveness), burst);

  // Once drained, the worker's next pass goes ahead too. The target may have the bytes a moment
  // before the worker has counted them out of the ring; a refused byte is not queued, so asking
  // again until the ring takes it queues exactly one.
  ASSERT_TRUE(WaitUntil([&] { return port.SendBytes(&extra, 1) == 1; }));
  EXPECT_EQ(target.ReceiveExactly(1, kLiveness), std::vector<uint8_t>{extra});
  EXPECT_TRUE(prompts.Messages().empty());
}

// What a run paces its sync knocks by: a byte's time at the port's settings, and the latency its
// line declared when the port opened it.
TEST(MemoryLinePortTest, SaysItsByteTimeAndWhatItsLineAddsToIt) {
  struct Case {
    LineSettings settings;
    std::chrono::microseconds byteTime;
  };
  const Case cases[] = {
      {{38400, 0, 8, 1}, std::chrono::microseconds(261)},  // 10 bits: 260.4 us, rounded up
      {{9600, 2, 8, 2}, std::chrono::microseconds(1250)},  // 12 bits with parity and 2 stop bits
      {{115200, 0, 7, 1}, std::chrono::microseconds(79)},  // 9 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.baud);
    std::unique_ptr<CMemoryLine> line = NewLine();
    line->DeclareDeliveryLatency(std::chrono::milliseconds(17));
    RecordingPrompts prompts;
    CSerialCommPort port(prompts, HandingOnly(std::move(line)));
    port.SetParams(1, c.settings.baud, c.settings.parity, c.settings.dataBits, c.settings.stopBits);
    EXPECT_EQ(port.ByteTime(), c.byteTime);
    EXPECT_EQ(port.DeliveryLatency(), std::chrono::milliseconds(0)) << "no line yet";

    ASSERT_EQ(port.OpenPort(), 1);

    EXPECT_EQ(port.DeliveryLatency(), std::chrono::milliseconds(17));
  }
}

TEST(MemoryLinePortTest, BytesOfOneCallBeforeTheRingFillsStayQueued) {
  std::unique_ptr<CMemoryLine> line = NewLine();
  CMemoryLinePeer target = line->Peer();
  CMemoryLine* memory = line.get();
  line->LimitSendBuffer(0);
  RecordingPrompts prompts;
  CSerialCommPort port(prompts, HandingOnly(std::move(line)));
  ASSERT_EQ(port.OpenPort(), 1);

  const std::vector<uint8_t> burst = Pattern(CSerialCommPort::kRingCapacity + 2, 9);
  EXPECT_EQ(port.SendBytes(burst.data(), static_cast<int>(burst.size())), 0);

  memory->LimitSendBuffer(64 * 1024);
  const std::vector<uint8_t> got = target.ReceiveExactly(CSerialCommPort::kRingCapacity, kLiveness);
  ASSERT_EQ(got.size(), CSerialCommPort::kRingCapacity);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), burst.begin()));
}

// A burst wakes the worker once at its end; one that fills half the ring must start going out
// before it ends, and every byte of it must reach the target.
TEST(MemoryLinePortTest, BurstGoesOutWholeAndALongOneStartsBeforeItEnds) {
  std::unique_ptr<CMemoryLine> line = NewLine();
  CMemoryLinePeer target = line->Peer();
  RecordingPrompts prompts;
  CSerialCommPort port(prompts, HandingOnly(std::move(line)));
  ASSERT_EQ(port.OpenPort(), 1);
  const std::vector<uint8_t> burst = Pattern(CSerialCommPort::kRingCapacity, 21);

  port.BeginBurst();
  for (const uint8_t& byte : burst) {
    ASSERT_EQ(port.SendBytes(&byte, 1), 1);
  }
  const std::vector<uint8_t> early = target.Receive(burst.size(), kLiveness);
  port.EndBurst();
  const std::vector<uint8_t> rest = target.ReceiveExactly(burst.size() - early.size(), kLiveness);

  EXPECT_FALSE(early.empty());
  std::vector<uint8_t> got = early;
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, burst);
}

TEST(MemoryLinePortTest, RefusedSettingsAreReportedAndTheNextOpenStartsClean) {
  std::unique_ptr<CMemoryLine> refusing = NewLine();
  std::unique_ptr<CMemoryLine> good = NewLine();
  refusing->FailConfigure("the device refused 38400 baud");
  CMemoryLine* goodLine = good.get();
  std::vector<std::unique_ptr<CMemoryLine>> lines;
  lines.push_back(std::move(refusing));
  lines.push_back(std::move(good));
  RecordingPrompts prompts;
  CSerialCommPort port(prompts, CMemoryLine::OpenerHanding(std::move(lines)));
  port.SetParams(2, 38400, 0, 8, 1);

  EXPECT_EQ(port.OpenPort(), 0);
  EXPECT_EQ(port.IsOpen(), 0);
  ASSERT_EQ(prompts.Messages().size(), 1u);
  EXPECT_EQ(prompts.Messages()[0].text, "Error: I could not set the port settings up ");
  EXPECT_EQ(prompts.Messages()[0].detail, "the device refused 38400 baud");

  ASSERT_EQ(port.OpenPort(), 1);
  EXPECT_EQ(port.IsOpen(), 1);
  EXPECT_EQ(goodLine->ConfiguredSettings().baud, 38400);
  EXPECT_EQ(goodLine->ConfiguredSettings().parity, 0);
  EXPECT_EQ(goodLine->ConfiguredSettings().dataBits, 8);
  EXPECT_EQ(goodLine->ConfiguredSettings().stopBits, 1);
  EXPECT_EQ(prompts.Messages().size(), 1u);
}

TEST(MemoryLinePortTest, LineIsPurgedOnceAtOpenAndNeverBySending) {
  std::unique_ptr<CMemoryLine> line = NewLine();
  CMemoryLinePeer target = line->Peer();
  CMemoryLine* memory = line.get();
  RecordingPrompts prompts;
  CSerialCommPort port(prompts, HandingOnly(std::move(line)));
  ASSERT_EQ(port.OpenPort(), 1);
  EXPECT_EQ(memory->PurgeCalls(), 1);

  // The target talks first, and its bytes sit in the line while a burst goes out.
  const std::vector<uint8_t> greeting = Pattern(300, 1);
  ASSERT_TRUE(target.Send(greeting));
  const std::vector<uint8_t> burst = Pattern(3000, 2);
  for (uint8_t byte : burst) {
    ASSERT_EQ(port.SendBytes(&byte, 1), 1);
  }
  EXPECT_EQ(target.ReceiveExactly(burst.size(), kLiveness), burst);

  ASSERT_TRUE(WaitUntil([&] { return port.ReceivedCount() == greeting.size(); }));
  std::vector<uint8_t> got(greeting.size());
  for (uint8_t& byte : got) {
    ASSERT_EQ(port.ReadByte(byte), 1);
  }
  EXPECT_EQ(got, greeting);
  EXPECT_EQ(memory->PurgeCalls(), 1);
}

// The thread that steps the programmer sleeps until the port has news for it: the bytes it
// waits for are in, or the transmit ring has drained.
TEST(MemoryLinePortTest, NewsComesWhenTheAwaitedBytesAreInAndWhenTheRingDrains) {
  std::unique_ptr<CMemoryLine> line = NewLine();
  CMemoryLinePeer target = line->Peer();
  RecordingPrompts prompts;
  CSerialCommPort port(prompts, HandingOnly(std::move(line)));
  std::atomic<int> news{0};
  port.SetNewsHandler([&] { ++news; });
  ASSERT_EQ(port.OpenPort(), 1);

  port.WatchReceived(3);
  ASSERT_TRUE(target.Send({1, 2}));
  ASSERT_TRUE(WaitUntil([&] { return port.ReceivedCount() == 2; }));
  const int beforeThird = news.load();
  ASSERT_TRUE(target.Send({3}));
  ASSERT_TRUE(WaitUntil([&] { return news.load() == beforeThird + 1; }));
  EXPECT_EQ(beforeThird, 0) << "two bytes are not the three awaited";

  // Already there when asked: told at once, on the asking thread.
  port.WatchReceived(2);
  EXPECT_EQ(news.load(), 2);

  const std::vector<uint8_t> burst = Pattern(500, 3);
  ASSERT_EQ(port.SendBytes(burst.data(), static_cast<int>(burst.size())), 1);
  EXPECT_EQ(target.ReceiveExactly(burst.size(), kLiveness), burst);
  EXPECT_TRUE(WaitUntil([&] { return news.load() >= 3; })) << "the ring drained";
}

// Before a wait is given up for want of bytes, the bytes that reached the line must count,
// even when the worker has not been scheduled to take them in yet.
TEST(MemoryLinePortTest, CatchUpTakesInWhatTheLineHoldsThoughTheWorkerDidNotLook) {
  std::unique_ptr<CMemoryLine> line = NewLine();
  CMemoryLinePeer target = line->Peer();
  line->IgnoreArrivals(true);
  RecordingPrompts prompts;
  CSerialCommPort port(prompts, HandingOnly(std::move(line)));
  ASSERT_EQ(port.OpenPort(), 1);
  ASSERT_TRUE(target.Send({0x01, 0x00, 0x10, 0x05, 0x01, 0x00}));

  port.CatchUp();

  EXPECT_EQ(port.ReceivedCount(), 6u);
}

}  // namespace
