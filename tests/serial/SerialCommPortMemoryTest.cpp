#include <gtest/gtest.h>
#include <unistd.h>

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
using serial_test::ReadExactly;
using serial_test::WaitUntil;

std::unique_ptr<CMemoryLine> NewLine() {
  std::string reason;
  std::unique_ptr<CMemoryLine> line = CMemoryLine::Create(reason);
  EXPECT_NE(line, nullptr) << reason;
  return line;
}

TEST(MemoryLinePortTest, TransmitRingTakesA9999thByteButNotA10000th) {
  std::unique_ptr<CMemoryLine> line = NewLine();
  ASSERT_NE(line, nullptr);
  CFileDescriptor target = line->TakePeer();
  // The target reads nothing yet, so once the line itself is full every queued byte stays in
  // the ring.
  ASSERT_TRUE(line->LimitSendBuffer(1));
  const std::size_t stuffed = serial_test::StuffUntilFull(line->Fd());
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

  // Exactly the 9999 accepted bytes reach the target, after what stuffed the line.
  const std::vector<uint8_t> got =
      ReadExactly(target.Get(), stuffed + CSerialCommPort::kRingCapacity);
  ASSERT_EQ(got.size(), stuffed + CSerialCommPort::kRingCapacity);
  EXPECT_TRUE(std::equal(burst.begin(), burst.end(), got.begin() + static_cast<long>(stuffed)));

  // Once drained, the worker's next pass goes ahead too.
  ASSERT_EQ(port.SendBytes(&extra, 1), 1);
  EXPECT_EQ(ReadExactly(target.Get(), 1), std::vector<uint8_t>{extra});
  EXPECT_TRUE(prompts.Messages().empty());
}

TEST(MemoryLinePortTest, BytesOfOneCallBeforeTheRingFillsStayQueued) {
  std::unique_ptr<CMemoryLine> line = NewLine();
  ASSERT_NE(line, nullptr);
  CFileDescriptor target = line->TakePeer();
  ASSERT_TRUE(line->LimitSendBuffer(1));
  const std::size_t stuffed = serial_test::StuffUntilFull(line->Fd());
  RecordingPrompts prompts;
  std::vector<std::unique_ptr<CMemoryLine>> lines;
  lines.push_back(std::move(line));
  CSerialCommPort port(prompts, CMemoryLine::OpenerHanding(std::move(lines)));
  ASSERT_EQ(port.OpenPort(), 1);

  const std::vector<uint8_t> burst = Pattern(CSerialCommPort::kRingCapacity + 2, 9);
  EXPECT_EQ(port.SendBytes(burst.data(), static_cast<int>(burst.size())), 0);

  const std::vector<uint8_t> got =
      ReadExactly(target.Get(), stuffed + CSerialCommPort::kRingCapacity);
  ASSERT_EQ(got.size(), stuffed + CSerialCommPort::kRingCapacity);
  EXPECT_TRUE(std::equal(got.begin() + static_cast<long>(stuffed), got.end(), burst.begin()));
}

TEST(MemoryLinePortTest, RefusedSettingsAreReportedAndTheNextOpenStartsClean) {
  std::unique_ptr<CMemoryLine> refusing = NewLine();
  std::unique_ptr<CMemoryLine> good = NewLine();
  ASSERT_NE(refusing, nullptr);
  ASSERT_NE(good, nullptr);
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
  ASSERT_NE(line, nullptr);
  CFileDescriptor target = line->TakePeer();
  CMemoryLine* memory = line.get();
  std::vector<std::unique_ptr<CMemoryLine>> lines;
  lines.push_back(std::move(line));
  RecordingPrompts prompts;
  CSerialCommPort port(prompts, CMemoryLine::OpenerHanding(std::move(lines)));
  ASSERT_EQ(port.OpenPort(), 1);
  EXPECT_EQ(memory->PurgeCalls(), 1);

  // The target talks first, and its bytes sit in the line while a burst goes out.
  const std::vector<uint8_t> greeting = Pattern(300, 1);
  ASSERT_EQ(::write(target.Get(), greeting.data(), greeting.size()), 300);
  const std::vector<uint8_t> burst = Pattern(3000, 2);
  for (uint8_t byte : burst) {
    ASSERT_EQ(port.SendBytes(&byte, 1), 1);
  }
  EXPECT_EQ(ReadExactly(target.Get(), burst.size()), burst);

  ASSERT_TRUE(WaitUntil([&] { return port.ReceivedCount() == greeting.size(); }));
  std::vector<uint8_t> got(greeting.size());
  for (uint8_t& byte : got) {
    ASSERT_EQ(port.ReadByte(byte), 1);
  }
  EXPECT_EQ(got, greeting);
  EXPECT_EQ(memory->PurgeCalls(), 1);
}

}  // namespace
