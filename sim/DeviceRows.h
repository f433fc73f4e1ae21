#pragma once

#include <chrono>
#include <cstdint>

namespace sim {

// One device row: what the kernel reports and how the flash behind it is laid out.
struct DeviceRow {
  uint16_t key;        // DIN word AND 0xFFF0
  const char* folder;  // algorithm folder under Algos/
  bool codeSecurity;   // passwords at kPasswordAddress lock Clear and Erase
  int sectors;
};

inline constexpr uint32_t kSectorWords = 0x2000;
inline constexpr uint32_t kPasswordAddress = 0x0040;  // four words, in sector 0
inline constexpr int kPasswordWords = 4;

// How long the algorithms keep the flash busy with real flash timing, the same on every row
// (their sectors are alike). Clear programs every word of a sector to 0 before Erase, so that
// the erase pulses do not over-erase cells: a sector's 8192 words at about 30 us each with
// verify. Erase repeats erase pulses of a few milliseconds, each followed by a read of the
// whole sector, until every cell reads erased. Program writes one word with its pulses and
// verify. Four sectors stay under half of the 4 s a host waits for a status byte.
inline constexpr std::chrono::milliseconds kClearPerSector{250};
inline constexpr std::chrono::milliseconds kErasePerSector{400};
inline constexpr std::chrono::microseconds kProgramPerWord{40};

// The row of a DIN word. A DIN outside the table gets the first row's flash and no security:
// a host refuses such a device before it reaches the flash.
const DeviceRow& RowOf(uint16_t din);

}  // namespace sim
