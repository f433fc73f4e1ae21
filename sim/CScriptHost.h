#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/CSimCoffReader.h"

namespace sim {

// A minimal host for the board's own tests and benchmarks: it opens the host's end of the
// line itself and speaks the link protocol from plain bytes, apart from any code of the real
// host, so that the board is checked against the protocol and not against one implementation
// of it. Every wait is bounded.
class CScriptHost {
 public:
  struct Program {
    std::vector<CSimCoffReader::Section> sections;
    uint32_t entryPoint = 0;
  };

  CScriptHost() = default;
  ~CScriptHost();
  CScriptHost(const CScriptHost&) = delete;
  CScriptHost& operator=(const CScriptHost&) = delete;

  // Opens the line raw at 38400 8N1 without flow control and drops whatever waits on it;
  // adjust, when given, changes those settings first.
  bool Open(const std::string& path, const std::function<void(termios&)>& adjust = {});
  void Close();
  const std::string& Error() const { return m_error; }

  bool Write(const std::vector<uint8_t>& bytes);
  // Up to count bytes: returns when they are all there or after timeoutMs in all.
  std::vector<uint8_t> Read(size_t count, int timeoutMs);
  // What one read of the line gives once something has arrived: the bytes there by then.
  // Empty after timeoutMs without any.
  std::vector<uint8_t> ReadSome(int timeoutMs);
  // Whatever arrives until the line has been quiet for quietMs.
  std::vector<uint8_t> ReadUntilQuiet(int quietMs);
  bool LineDead() const { return m_dead; }               // the board's end has closed
  std::size_t BytesRead() const { return m_bytesRead; }  // since Open

  // Protocol steps; each false with Error() set when the board's answer is not the expected.
  bool Sync();  // one 0x0D, answer 0xAA
  bool SendEchoed(const std::vector<uint8_t>& bytes);
  bool ReadPacket(uint16_t& din);
  bool ReadStatus(uint8_t& status);
  bool SendFlag(uint16_t flag);  // and take the two answer bytes

  static bool LoadProgram(const std::string& path, Program& program, std::string& error);
  static std::vector<uint8_t> Words(const std::vector<uint16_t>& words);
  static std::vector<uint8_t> KernelStream(const Program& program);
  static std::vector<uint8_t> AlgorithmStream(const Program& program);
  static std::vector<uint8_t> Block(uint16_t address, const std::vector<uint16_t>& words);

 private:
  bool Fail(const std::string& error);

  int m_fd = -1;
  bool m_dead = false;
  std::size_t m_bytesRead = 0;
  std::string m_error;
};

}  // namespace sim
