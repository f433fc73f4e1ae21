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
  bool Configure(const LineSettings&, std::string&) override { return true; }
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

TEST(TraceLine, PasswordWordsAreMaskedEvenAcrossChunksAndOddOffsets) {
  std::ostringstream trace;
  {
    // 0xA5C3 travels as c3 a5; here it is split over two reads and starts at an odd offset.
    CTraceLine line(std::make_unique<ScriptedLine>(
                        std::deque<std::vector<uint8_t>>{{0x01, 0x02, 0xc3}, {0xa5, 0x03}}),
                    trace, {0xA5C3, 0x1234});
    uint8_t buffer[8];
    line.Read(buffer, sizeof buffer);
    line.Read(buffer, sizeof buffer);
    const uint8_t sent[] = {0x34, 0x12, 0x0d, 0x34};
    line.Write(sent, sizeof sent);
  }
  EXPECT_EQ(Bytes(trace.str(), "RX"), (std::vector<std::string>{"01", "02", "**", "**", "03"}));
  EXPECT_EQ(Bytes(trace.str(), "TX"), (std::vector<std::string>{"**", "**", "0d", "34"}));
}

TEST(TraceLine, BytesWithoutSecretsPassThroughInOrder) {
  std::ostringstream trace;
  {
    CTraceLine line(std::make_unique<ScriptedLine>(std::deque<std::vector<uint8_t>>{{0xaa}}), trace,
                    {0xA5C3});
    uint8_t byte = 0;
    line.Read(&byte, 1);
    EXPECT_EQ(byte, 0xaa);
    const uint8_t sent[] = {0x0d, 0xc3, 0x00, 0xa5};
    line.Write(sent, sizeof sent);
  }
  EXPECT_EQ(Bytes(trace.str(), "RX"), (std::vector<std::string>{"aa"}));
  EXPECT_EQ(Bytes(trace.str(), "TX"), (std::vector<std::string>{"0d", "c3", "00", "a5"}));
}

}  // namespace
