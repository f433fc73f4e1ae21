#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <vector>

#include "cli/CTraceLine.h"

namespace {

// A line that hands out scripted chunks on Read and takes everything on Write.
class ScriptedLine : public ISerialLine {
 public:
  explicit ScriptedLine(std::deque<std::vector<uint8_t>> reads) : m_reads(std::move(reads)) {}
  Result Configure(const LineSettings&) override { return Result::Done(); }
  void Purge() override {}
  void Raise(LineSignal) override {}
  LineWaitResult Wait(const LineInterest&, std::optional<std::chrono::milliseconds>) override {
    return {};
  }
  LineIo Read(uint8_t* buffer, std::size_t size) override {
    std::vector<uint8_t> chunk = m_reads.front();
    m_reads.pop_front();
    std::copy(chunk.begin(),
              chunk.begin() + static_cast<std::ptrdiff_t>(std::min(size, chunk.size())), buffer);
    return LineIo{LineIo::Status::Done, chunk.size(), ""};
  }
  LineIo Write(const uint8_t*, std::size_t size) override {
    return LineIo{LineIo::Status::Done, size, ""};
  }
  std::string ConfigureNote() const override { return m_note; }
  std::chrono::milliseconds DeliveryLatency() const override { return m_latency; }

  std::string m_note;
  std::chrono::milliseconds m_latency{0};

 private:
  std::deque<std::vector<uint8_t>> m_reads;
};

// Every "xx" byte of the trace's data lines, in order, per direction.
std::vector<std::string> Bytes(const std::string& trace, const std::string& direction) {
  std::vector<std::string> bytes;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string stamp, dir, byte;
    words >> stamp >> dir;
    if (dir != direction) {
      continue;
    }
    while (words >> byte) {
      bytes.push_back(byte);
    }
  }
  return bytes;
}

// The places marked are hidden wherever the chunks split them; the same values elsewhere are
// data and are shown.
TEST(TraceLine, MarkedPlacesAreHiddenAndEqualDataIsShown) {
  std::ostringstream trace;
  {
    CTraceLine line(std::make_unique<ScriptedLine>(
                        std::deque<std::vector<uint8_t>>{{0x10, 0xc3}, {0xa5, 0xc3, 0xa5}}),
                    trace);
    line.MarkSecret(LineWay::Sent, 2, 2);
    line.MarkSecret(LineWay::Received, 1, 2);
    const uint8_t first[] = {0xc3, 0xa5, 0xc3};
    const uint8_t second[] = {0xa5, 0xc3, 0xa5};
    line.Write(first, sizeof first);
    line.Write(second, sizeof second);
    uint8_t buffer[8];
    line.Read(buffer, sizeof buffer);
    line.Read(buffer, sizeof buffer);
  }
  EXPECT_EQ(Bytes(trace.str(), "TX"),
            (std::vector<std::string>{"c3", "a5", "**", "**", "c3", "a5"}));
  EXPECT_EQ(Bytes(trace.str(), "RX"), (std::vector<std::string>{"10", "**", "**", "c3", "a5"}));
}

// Whether a USB adapter's driver took the low-latency flag is told before any byte; a device
// with nothing to tell (a pseudo-terminal) adds no line.
TEST(TraceLine, WhatTheDeviceMadeOfItsSettingsOpensTheTrace) {
  for (const std::string note : {"low latency: on", ""}) {
    std::ostringstream trace;
    auto inner = std::make_unique<ScriptedLine>(std::deque<std::vector<uint8_t>>{{0xAA}});
    inner->m_note = note;
    {
      CTraceLine line(std::move(inner), trace);
      ASSERT_TRUE(line.Configure(LineSettings{}).Ok());
      uint8_t buffer[4];
      line.Read(buffer, sizeof buffer);
    }
    std::istringstream lines(trace.str());
    std::string first;
    std::getline(lines, first);
    if (note.empty()) {
      EXPECT_NE(first.find(" RX aa"), std::string::npos) << trace.str();
    } else {
      EXPECT_EQ(first, "# " + note) << trace.str();
    }
  }
}

// A traced run knocks for the boot loader as slowly as the line beneath needs: the trace must
// not hide the adapter's latency timer.
TEST(TraceLine, SaysTheLatencyOfTheLineItTraces) {
  auto inner = std::make_unique<ScriptedLine>(std::deque<std::vector<uint8_t>>{});
  inner->m_latency = std::chrono::milliseconds(17);
  std::ostringstream trace;
  const CTraceLine line(std::move(inner), trace);
  EXPECT_EQ(line.DeliveryLatency(), std::chrono::milliseconds(17));
}

// Each data line without its stamp ("TX 0d c3"), in the order written.
std::vector<std::string> Lines(const std::string& trace) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') {
      lines.push_back(line.substr(line.find(' ') + 1));
    }
  }
  return lines;
}

// The sync byte, its answer, then the kernel: the answer comes between the two, and a mark
// across the answer hides only its own direction's bytes.
TEST(TraceLine, LinesComeInTheOrderTheBytesCrossedAndPassThrough) {
  std::ostringstream trace;
  {
    CTraceLine line(std::make_unique<ScriptedLine>(std::deque<std::vector<uint8_t>>{{0xaa}}),
                    trace);
    line.MarkSecret(LineWay::Sent, 1, 2);
    const uint8_t knock[] = {0x0d, 0xc3};
    const uint8_t kernel[] = {0xa5, 0x01};
    line.Write(knock, sizeof knock);
    uint8_t byte = 0;
    line.Read(&byte, 1);
    EXPECT_EQ(byte, 0xaa);
    line.Write(kernel, sizeof kernel);
  }
  EXPECT_EQ(Lines(trace.str()), (std::vector<std::string>{"TX 0d **", "RX aa", "TX ** 01"}));
}

TEST(TraceLine, AFailedTraceWriteIsReportedOnce) {
  std::ostream broken(nullptr);  // every write fails
  int reports = 0;
  {
    CTraceLine line(std::make_unique<ScriptedLine>(std::deque<std::vector<uint8_t>>{}), broken,
                    [&reports](const std::string&) { ++reports; });
    const uint8_t sent[] = {0x0d, 0x01};
    line.Write(sent, sizeof sent);
    line.Write(sent, sizeof sent);
  }
  EXPECT_EQ(reports, 1);
}

}  // namespace
