#pragma once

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

// The row of a DIN word. A DIN outside the table gets the first row's flash and no security:
// a host refuses such a device before it reaches the flash.
const DeviceRow& RowOf(uint16_t din);

}  // namespace sim
