/*
 * Finds a device row by its DIN word with the low four bits masked off, so 0x0812 matches the row
 * keyed 0x0810.
 */
#include "sim/DeviceRows.h"

#include <array>

namespace sim {
namespace {

// The first row is also the fallback of RowOf, so it has to stay one without code security.
constexpr std::array<DeviceRow, 3> kRows = {{
    {0x0510, "VX7G", false, 4},
    {0x0520, "VX7G", true, 4},
    {0x0810, "VX7E", true, 2},
}};

const DeviceRow* Find(uint16_t din) {
  for (const DeviceRow& row : kRows) {
    if (row.key == (din & 0xFFF0)) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

const DeviceRow& RowOf(uint16_t din) {
  const DeviceRow* row = Find(din);
  return row ? *row : kRows[0];
}

}  // namespace sim
