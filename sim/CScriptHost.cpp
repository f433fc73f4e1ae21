/*
 * Plays the host over a non-blocking descriptor, each protocol step being a write, a read of a
 * fixed number of bytes, or both. Write and Read loop over partial transfers and poll against one
 * overall deadline; the protocol steps are built on them and check what came back. The static
 * functions turn a loaded program into the byte streams to send. All steps take from the same line
 * in sequence, so bytes that one leaves unread are met by the next.
 */
#include "sim/CScriptHost.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAnswerMs = 5000;  // generous: only a board that never answers takes this long

// Low byte first, and bits above 15 are dropped: 0x0510 goes out as 10 05.
void PutWord(std::vector<uint8_t>& out, uint32_t word) {
  out.push_back(static_cast<uint8_t>(word));
  out.push_back(static_cast<uint8_t>(word >> 8));
}

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::string HexText(const std::vector<uint8_t>& bytes) {
  std::string text;
  char one[4];
  for (uint8_t byte : bytes) {
    std::snprintf(one, sizeof one, "%02x ", byte);
    text += one;
  }
  return text.empty() ? "nothing" : text;
}

}  // namespace

CScriptHost::~CScriptHost() {
  Close();
}

bool CScriptHost::Fail(const std::string& error) {
  m_error = error;
  return false;
}

bool CScriptHost::Open(const std::string& path, const std::function<void(termios&)>& adjust) {
  Close();
  m_dead = false;
  m_bytesRead = 0;
  m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    return Fail("cannot open " + path + ": " + std::strerror(errno));
  }
  termios settings;
  ::tcgetattr(m_fd, &settings);
  ::cfmakeraw(&settings);
  // cfmakeraw sets 8 bits without parity but leaves stop bits and hardware flow control as it
  // found them. CLOCAL makes the line ignore modem control signals.
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~(CSTOPB | CRTSCTS);
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  ::cfsetspeed(&settings, B38400);
  if (adjust) {
    adjust(settings);
  }
  ::tcsetattr(m_fd, TCSANOW, &settings);
  ::tcflush(m_fd, TCIOFLUSH);
  return true;
}

void CScriptHost::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

bool CScriptHost::Write(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  // One deadline covers the whole buffer, so progress does not extend it.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
  while (done < bytes.size()) {
    long written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno != EAGAIN) {
      m_dead = true;
      return Fail(std::string("write failed: ") + std::strerror(errno));
    }
    pollfd fd{m_fd, POLLOUT, 0};
    // A poll that times out returns 0 and goes round again, so a last write is tried before the
    // step fails.
    if (MsLeft(deadline) == 0 || ::poll(&fd, 1, MsLeft(deadline)) < 0) {
      return Fail("the line took no more bytes");
    }
  }
  return true;
}

std::vector<uint8_t> CScriptHost::Read(size_t count, int timeoutMs) {
  std::vector<uint8_t> bytes;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (bytes.size() < count && !m_dead) {
    uint8_t buffer[4096];
    long got = ::read(m_fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (got > 0) {
      bytes.insert(bytes.end(), buffer, buffer + got);
      m_bytesRead += static_cast<std::size_t>(got);
      continue;
    }
    // End of file, or an error other than EAGAIN, marks the line dead and makes later Reads return
    // at once. Bytes already collected are still returned.
    if (got == 0 || errno != EAGAIN) {
      m_dead = true;
      break;
    }
    pollfd fd{m_fd, POLLIN, 0};
    if (MsLeft(deadline) == 0 || ::poll(&fd, 1, MsLeft(deadline)) <= 0) {
      break;
    }
  }
  return bytes;
}

std::vector<uint8_t> CScriptHost::ReadSome(int timeoutMs) {
  pollfd fd{m_fd, POLLIN, 0};
  if (m_dead || ::poll(&fd, 1, timeoutMs) <= 0) {
    return {};
  }
  uint8_t buffer[4096];
  long got = ::read(m_fd, buffer, sizeof buffer);
  if (got <= 0) {
    m_dead = got == 0 || errno != EAGAIN;
    return {};
  }
  m_bytesRead += static_cast<std::size_t>(got);
  return std::vector<uint8_t>(buffer, buffer + got);
}

std::vector<uint8_t> CScriptHost::ReadUntilQuiet(int quietMs) {
  std::vector<uint8_t> bytes;
  for (;;) {
    // Unless 4096 bytes come, Read waits out its whole window even after some have arrived, so
    // only a window with none in it ends the loop. A dead line ends it too.
    std::vector<uint8_t> more = Read(4096, quietMs);
    if (more.empty()) {
      return bytes;
    }
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
}

bool CScriptHost::Sync() {
  if (!Write({0x0D})) {
    return false;
  }
  // Only one byte is taken: if the board sends AA AA, this step passes and the second AA is met by
  // the next read.
  std::vector<uint8_t> answer = Read(1, kAnswerMs);
  if (answer != std::vector<uint8_t>{0xAA}) {
    return Fail("sync answered with " + HexText(answer));
  }
  return true;
}

bool CScriptHost::SendEchoed(const std::vector<uint8_t>& bytes) {
  if (!Write(bytes)) {
    return false;
  }
  // Asks for no more than was sent, so surplus bytes stay on the line, while a missing byte costs
  // the full kAnswerMs.
  std::vector<uint8_t> echo = Read(bytes.size(), kAnswerMs);
  if (echo != bytes) {
    return Fail("echo of " + std::to_string(bytes.size()) + " bytes came back as " +
                std::to_string(echo.size()) + " bytes" +
                (echo.size() == bytes.size() ? " that differ" : ""));
  }
  return true;
}

bool CScriptHost::ReadPacket(uint16_t& din) {
  std::vector<uint8_t> packet = Read(6, kAnswerMs);
  // The size is tested first because a timeout gives a short packet. 01 00 10 05 01 00 passes and
  // yields din 0x0510.
  if (packet.size() != 6 || packet[0] != 1 || packet[1] != 0 || packet[4] != 1 || packet[5] != 0) {
    return Fail("DIN packet was " + HexText(packet));
  }
  din = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
  return true;
}

bool CScriptHost::ReadStatus(uint8_t& status) {
  std::vector<uint8_t> byte = Read(1, kAnswerMs);
  if (byte.size() != 1) {
    return Fail("no status byte");
  }
  status = byte[0];
  return true;
}

bool CScriptHost::SendFlag(uint16_t flag) {
  if (!Write(Words({flag}))) {
    return false;
  }
  // The values of the two bytes are not checked, only that they arrive.
  if (Read(2, kAnswerMs).size() != 2) {
    return Fail("no answer to the flag word");
  }
  return true;
}

bool CScriptHost::LoadProgram(const std::string& path, Program& program, std::string& error) {
  CSimCoffReader reader;
  if (!reader.Read(path, error)) {
    return false;
  }
  program.sections = reader.Sections();
  program.entryPoint = reader.EntryPoint();
  return true;
}

std::vector<uint8_t> CScriptHost::Words(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint16_t word : words) {
    PutWord(bytes, word);
  }
  return bytes;
}

// Blocks back to back, with no flag words between them and no entry point at the end.
std::vector<uint8_t> CScriptHost::KernelStream(const Program& program) {
  std::vector<uint8_t> bytes;
  for (const CSimCoffReader::Section& section : program.sections) {
    std::vector<uint8_t> block = Block(static_cast<uint16_t>(section.address), section.words);
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

// Follows each block with a flag word, 1 after the last block and 0 after the others, then adds
// the low 16 bits of the entry point. Two sections give block, 0, block, 1, entry.
std::vector<uint8_t> CScriptHost::AlgorithmStream(const Program& program) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < program.sections.size(); ++i) {
    const CSimCoffReader::Section& section = program.sections[i];
    std::vector<uint8_t> block = Block(static_cast<uint16_t>(section.address), section.words);
    bytes.insert(bytes.end(), block.begin(), block.end());
    PutWord(bytes, i + 1 == program.sections.size() ? 1 : 0);
  }
  PutWord(bytes, program.entryPoint & 0xFFFF);
  return bytes;
}

// The count goes out as one less than the number of words: 3 words send 2, and 65536 send 0xFFFF.
// The words must not be empty, as the subtraction would wrap and send 0xFFFF too; CSimCoffReader
// keeps no section of size zero.
std::vector<uint8_t> CScriptHost::Block(uint16_t address, const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  PutWord(bytes, address);
  PutWord(bytes, static_cast<uint32_t>(words.size() - 1));
  for (uint16_t word : words) {
    PutWord(bytes, word);
  }
  return bytes;
}

}  // namespace sim
