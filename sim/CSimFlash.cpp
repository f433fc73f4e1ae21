/*
 * Models a device's flash as an array of 16-bit words that starts out erased, 0xFFFF throughout.
 * Set, Fill and Erase overwrite cells outright, while Program follows the flash rule and answers
 * with a status byte. Reads through Word, the password check included, give the erased value
 * beyond the end. WriteFile renders the array as text and puts it in place by a rename.
 */
#include "sim/CSimFlash.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace sim {
namespace {

constexpr uint32_t kWordsPerLine = 8;

std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFF));
  return text;
}

}  // namespace

// The row is kept by reference, so it must outlive the flash.
CSimFlash::CSimFlash(const DeviceRow& row)
    : m_row(row), m_words(static_cast<size_t>(row.sectors) * kSectorWords, 0xFFFF) {}

uint16_t CSimFlash::Word(uint32_t address) const {
  return address < Size() ? m_words[address] : 0xFFFF;
}

void CSimFlash::Erase() {
  std::fill(m_words.begin(), m_words.end(), uint16_t{0xFFFF});
}

bool CSimFlash::Set(uint32_t address, uint16_t value) {
  if (address >= Size()) {
    return false;
  }
  m_words[address] = value;
  return true;
}

int CSimFlash::Fill(uint16_t sectorMask, uint16_t value) {
  int filled = 0;
  for (int sector = 0; sector < m_row.sectors; ++sector) {
    if (sectorMask & (1u << sector)) {
      auto first = m_words.begin() + static_cast<long>(sector * kSectorWords);
      std::fill(first, first + kSectorWords, value);
      ++filled;
    }
  }
  return filled;
}

// The size test comes first: it keeps the sector number below the row's sector count, so the shift
// picks a bit that stands for a real sector.
bool CSimFlash::InSelectedSector(uint32_t address, uint16_t sectorMask) const {
  return address < Size() && (sectorMask & (1u << (address / kSectorWords)));
}

uint8_t CSimFlash::Program(uint32_t address, uint16_t value, uint16_t sectorMask) {
  if (!InSelectedSector(address, sectorMask)) {
    return kStatusOutside;
  }
  uint16_t& cell = m_words[address];
  // Each 1 bit wanted must still be 1 in the cell. A cell of 0x00FF takes 0x000F but refuses
  // 0x0100, because 0x00FF & 0x0100 is 0; writing the same value twice passes.
  if ((cell & value) != value) {
    return kStatusNotErased;
  }
  cell = value;
  return kStatusOk;
}

std::array<uint16_t, kPasswordWords> CSimFlash::Passwords() const {
  std::array<uint16_t, kPasswordWords> words{};
  for (int i = 0; i < kPasswordWords; ++i) {
    words[i] = Word(kPasswordAddress + static_cast<uint32_t>(i));
  }
  return words;
}

bool CSimFlash::Locked() const {
  if (!m_row.codeSecurity) {
    return false;
  }
  // One word that differs from 0xFFFF is enough, so password words cleared to 0x0000 count as
  // locked too, until they are erased.
  for (uint16_t word : Passwords()) {
    if (word != 0xFFFF) {
      return true;
    }
  }
  return false;
}

std::string CSimFlash::Text() const {
  std::string text;
  text.reserve(m_words.size() * 6);
  for (int sector = 0; sector < m_row.sectors; ++sector) {
    uint32_t first = static_cast<uint32_t>(sector) * kSectorWords;
    text += "sector " + std::to_string(sector) + " 0x" + Hex4(first) + "-0x" +
            Hex4(first + kSectorWords - 1) + "\n";
    for (uint32_t line = first; line < first + kSectorWords; line += kWordsPerLine) {
      text += Hex4(line) + ":";
      for (uint32_t i = 0; i < kWordsPerLine; ++i) {
        text.append(" ").append(Hex4(m_words[line + i]));
      }
      text += "\n";
    }
  }
  return text;
}

bool CSimFlash::WriteFile(const std::string& path, std::string& error) const {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << Text();
    // Flushing before the test brings buffered write errors into the stream state; the inner block
    // then closes the file ahead of the rename.
    out.flush();
    if (!out) {
      error = "cannot write " + temporary;
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace sim
