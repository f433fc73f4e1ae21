#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/AlgoImages.h"
#include "sim/CSimBoard.h"
#include "sim/CSimFlash.h"

namespace sim {

// What the board puts on the line, in order; the pacer gives each byte its time.
struct Outgoing {
  enum class Kind { Byte, Pause, HangUp };
  Kind kind = Kind::Byte;
  uint8_t byte = 0;
  std::chrono::microseconds pause{0};  // for Kind::Pause: the line stays quiet this long
};
using Outbox = std::vector<Outgoing>;

// The target's side of the link, one received byte at a time: boot loader, flash kernel and
// the algorithms, with the configured faults. It knows nothing of time or of the line; the
// caller serialises every call and the reads of the report and flash it writes to.
class CTargetEngine {
 public:
  CTargetEngine(const BoardConfig& config, CSimFlash& flash);

  // A host opened the line: the boot loader runs again (the RAM state is gone, the flash
  // stays). Results of the run go to *report, which must outlive the run.
  void BeginRun(Report* report);
  // A host opened the line of a board that has not been powered again since its boot loader
  // answered: what that run left on the core still runs, and nothing on the line answers.
  void BeginRunWithoutBoot(Report* report);
  void Receive(uint8_t byte, Outbox& out);
  // Everything Receive has put in an outbox so far has gone out on the line.
  void OnTheLine();

 private:
  enum class State { Boot, Kernel, Security, Algorithm, Block, Flag, Done, Halted, HungUp };
  struct Site {
    uint32_t run = 0;
    bool inStream = false;
    Stream stream = Stream::Run;
    uint32_t index = 0;
  };

  void Locate();
  bool At(const ByteSite& site) const;
  bool At(const StatusSite& site, const StatusSite& here) const;
  void Fault(const std::string& what);
  void Echo(uint8_t byte, Outbox& out);
  void SendWord(uint16_t word, Outbox& out);
  // busy: how long the flash worked before the status, kept only with real flash timing.
  void SendStatus(const StatusSite& site, uint8_t status, std::chrono::microseconds busy,
                  Outbox& out);

  void OnBoot(uint8_t byte, Outbox& out);
  void OnStream(uint8_t byte, Outbox& out);
  void OnSecurity(uint8_t byte, Outbox& out);
  void OnBlock(uint8_t byte, Outbox& out);
  void OnFlag(uint8_t byte, Outbox& out);

  void StartStream(std::vector<uint8_t> expected, State state);
  void StreamComplete(Outbox& out);
  void SendPacket(Outbox& out);
  void FinishSecurity();
  void RunAlgorithm(Outbox& out);
  void ProgramBlock(Outbox& out);
  // tried: the words the flash was asked to program, the failing one included.
  uint8_t WriteBlock(uint32_t address, const std::vector<uint16_t>& words, size_t& tried);
  bool Refused() const { return m_locked && !m_unlocked; }
  uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t word) const;

  const BoardConfig& m_config;
  const Faults& m_faults;
  const DeviceRow& m_row;
  CSimFlash& m_flash;
  Report* m_report = nullptr;

  State m_state = State::Boot;
  Site m_site;
  uint32_t m_runBytes = 0;
  uint32_t m_streamBytes[7] = {};
  bool m_discardSync = false;
  std::vector<uint8_t> m_expected;
  size_t m_position = 0;
  Algo m_algo = Algo::Clear;
  std::vector<uint8_t> m_received;  // security words, the block in progress or the flag word
  uint16_t m_sectorMask = 0;
  bool m_locked = false;
  bool m_unlocked = false;
  uint32_t m_blockNumber = 0;
};

}  // namespace sim
