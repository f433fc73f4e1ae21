#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/DeviceRows.h"

namespace sim {

// Status bytes of the algorithms that the flash decides.
inline constexpr uint8_t kStatusOk = 0x00;
inline constexpr uint8_t kStatusOutside = 0x01;    // word outside the selected sectors
inline constexpr uint8_t kStatusNotErased = 0x02;  // a bit would have to go from 0 to 1
inline constexpr uint8_t kStatusLocked = 0x80;     // code security not unlocked

// The flash of one device row: sectors of kSectorWords words from address 0. Not thread-safe;
// the board guards it with its own lock.
class CSimFlash {
 public:
  explicit CSimFlash(const DeviceRow& row);

  uint32_t Size() const { return static_cast<uint32_t>(m_words.size()); }
  uint16_t Word(uint32_t address) const;  // 0xFFFF outside
  const std::vector<uint16_t>& Words() const { return m_words; }
  void Erase();  // every word 0xFFFF, as a new board's flash
  // Start-state writes go straight into the cell; false outside the flash.
  bool Set(uint32_t address, uint16_t value);
  // Sector n takes part when bit n of the mask is set; bits beyond the row's sectors are
  // ignored. Returns the number of sectors filled.
  int Fill(uint16_t sectorMask, uint16_t value);
  // Programs one word the way flash does (bits only go from 1 to 0); returns a status.
  uint8_t Program(uint32_t address, uint16_t value, uint16_t sectorMask);
  std::array<uint16_t, kPasswordWords> Passwords() const;
  // Code security is on and the password words are not all erased.
  bool Locked() const;

  // "sector N 0xFIRST-0xLAST" then lines "ADDR: w w w w w w w w" (hex, 8 words a line) for each
  // sector; written to a temporary file and renamed, so a reader never sees half of it.
  bool WriteFile(const std::string& path, std::string& error) const;

 private:
  bool InSelectedSector(uint32_t address, uint16_t sectorMask) const;
  std::string Text() const;

  const DeviceRow& m_row;
  std::vector<uint16_t> m_words;
};

}  // namespace sim
