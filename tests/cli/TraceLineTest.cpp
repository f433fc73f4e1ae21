#include <gtest/gtest.h>

#include <deque>
#include <set>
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

// Whether a USB adapter's driver took the low-latency flag is told before any byte; a device
// with nothing to tell (a pseudo-terminal) adds no line.
TEST(TraceLine, WhatTheDeviceMadeOfItsSettingsOpensTheTrace) {
  for (const std::string note : {"low latency: on", ""}) {
    std::ostringstream trace;
    auto inner = std::make_unique<ScriptedLine>(std::deque<std::vector<uint8_t>>{{0xAA}});
    inner->m_note = note;
    {
      CTraceLine line(std::move(inner), trace, {});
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
  const CTraceLine line(std::move(inner), trace, {});
  EXPECT_EQ(line.DeliveryLatency(), std::chrono::milliseconds(17));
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

// What happens on the line, one step at a time.
struct Crossing {
  bool write;
  std::vector<uint8_t> bytes;
};

std::string Trace(const std::vector<Crossing>& crossings, std::set<uint16_t> secrets) {
  std::deque<std::vector<uint8_t>> reads;
  for (const Crossing& c : crossings) {
    if (!c.write) {
      reads.push_back(c.bytes);
    }
  }
  std::ostringstream trace;
  {
    CTraceLine line(std::make_unique<ScriptedLine>(reads), trace, std::move(secrets));
    for (const Crossing& c : crossings) {
      uint8_t buffer[16];
      if (c.write) {
        line.Write(c.bytes.data(), c.bytes.size());
      } else {
        line.Read(buffer, sizeof buffer);
      }
    }
  }
  return trace.str();
}

// The sync byte, its answer, then the kernel: the answer must come between the two, even when
// the last byte sent might have been the first half of a password word.
TEST(TraceLine, LinesComeInTheOrderTheBytesCrossed) {
  struct Case {
    const char* what;
    std::vector<Crossing> crossings;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no byte could begin a password",
       {{true, {0x0d}}, {false, {0xaa}}, {true, {0x10, 0x20}}, {false, {0x10}}},
       {"TX 0d", "RX aa", "TX 10 20", "RX 10"}},
      {"a byte that could begin one, and does not",
       {{true, {0x0d, 0xc3}}, {false, {0xaa}}, {true, {0x00}}, {false, {0xc3}}},
       {"TX 0d c3", "RX aa", "TX 00", "RX c3"}},
      {"a password word split by an answer",
       {{true, {0x0d, 0xc3}}, {false, {0xaa}}, {true, {0xa5, 0x01}}, {false, {0x0d}}},
       {"TX 0d **", "RX aa", "TX ** 01", "RX 0d"}},
      {"a word in one direction, the next byte in the other",
       {{false, {0x34}}, {true, {0x34}}, {false, {0x12}}, {true, {0x12}}},
       {"RX **", "TX **", "RX **", "TX **"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(Trace(c.crossings, {0xA5C3, 0x1234})), c.lines);
  }
}

// A word that ends on the high byte of another password word is still followed: 0x1234 then
// 0x5612 in the bytes 34 12 56.
TEST(TraceLine, OverlappingPasswordWordsAreBothMasked) {
  const std::string trace =
      Trace({{true, {0x34, 0x12}}, {true, {0x56}}, {true, {0x78}}}, {0x1234, 0x5612});
  EXPECT_EQ(Bytes(trace, "TX"), (std::vector<std::string>{"**", "**", "**", "78"}));
}

TEST(TraceLine, AFailedTraceWriteIsReportedOnce) {
  std::ostream broken(nullptr);  // every write fails
  int reports = 0;
  {
    CTraceLine line(std::make_unique<ScriptedLine>(std::deque<std::vector<uint8_t>>{}), broken,
                    {0xA5C3}, [&reports](const std::string&) { ++reports; });
    const uint8_t sent[] = {0x0d, 0x01};
    line.Write(sent, sizeof sent);
    line.Write(sent, sizeof sent);
  }
  EXPECT_EQ(reports, 1);
}

}  // namespace
