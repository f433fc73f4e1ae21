/*
 * Reads a linked program file into memory and picks out the page 0 sections that carry data, each
 * as an address and 16-bit words, along with the entry point. Read checks the file's size, then
 * ReadHeaders makes sure that every header lies inside the file, and only then does ReadSection
 * index into them. U16 and U32 do no bounds checks, so this order must hold.
 */
#include "sim/CSimCoffReader.h"

#include <fstream>
#include <iterator>

namespace sim {
namespace {

constexpr size_t kFileHeaderSize = 22;
constexpr size_t kOptionalHeaderSize = 28;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint16_t kVersion = 0xC1;
constexpr uint16_t kNoUnresolvedReferences = 0x0002;
constexpr uint16_t kLoadedKinds = 0x0004 | 0x0008 | 0x0020 | 0x0040 | 0x0100 | 0x0200 | 0x0400;
// Far more than any flash holds; a larger file is not a program for this board.
constexpr std::streamoff kLargestFile = 16 * 1024 * 1024;

// Flags of zero are accepted as well as any of the kinds above; empty sections and those on
// another page are dropped.
bool Selected(uint16_t flags, uint32_t size, uint8_t page) {
  return (flags == 0 || (flags & kLoadedKinds) != 0) && size != 0 && page == 0;
}

}  // namespace

uint16_t CSimCoffReader::U16(size_t offset) const {
  return static_cast<uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8));
}

// Low word first, as the bytes are within a word: C1 00 02 00 reads as 0x000200C1.
uint32_t CSimCoffReader::U32(size_t offset) const {
  return U16(offset) | (static_cast<uint32_t>(U16(offset + 2)) << 16);
}

bool CSimCoffReader::Read(const std::string& path, std::string& error) {
  m_sections.clear();
  m_entryPoint = 0;
  // Opened at its end so that tellg gives the size before anything is read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  if (in.tellg() > kLargestFile) {
    error = path + " is too large for a program file";
    return false;
  }
  in.seekg(0);
  m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!ReadHeaders(error)) {
    error = path + ": " + error;
    return false;
  }
  for (unsigned k = 0; k < m_sectionHeaders; ++k) {
    if (!ReadSection(m_firstSectionHeader + kSectionHeaderSize * k, error)) {
      error = path + ": " + error;
      return false;
    }
  }
  return true;
}

bool CSimCoffReader::ReadHeaders(std::string& error) {
  if (m_bytes.size() < kFileHeaderSize) {
    error = "shorter than a file header";
    return false;
  }
  if (U16(0) != kVersion) {
    error = "not an object file of this target (version word is not 0xC1)";
    return false;
  }
  if ((U16(18) & kNoUnresolvedReferences) == 0 || U16(16) == 0) {
    error = "not a linked program";
    return false;
  }
  if (U16(16) < kOptionalHeaderSize || m_bytes.size() < kFileHeaderSize + U16(16)) {
    error = "optional header missing or cut short";
    return false;
  }
  m_entryPoint = U32(kFileHeaderSize + 16);
  m_sectionHeaders = U16(2);
  // Uses the declared length, so a longer optional header is stepped over: 28 puts the first
  // section header at 50, 32 puts it at 54.
  m_firstSectionHeader = kFileHeaderSize + U16(16);
  if (m_bytes.size() < m_firstSectionHeader + kSectionHeaderSize * m_sectionHeaders) {
    error = "section headers run past the end of the file";
    return false;
  }
  return true;
}

bool CSimCoffReader::ReadSection(size_t header, std::string& error) {
  Section section;
  section.name.assign(reinterpret_cast<const char*>(&m_bytes[header]), 8);
  // A name that fills all 8 bytes has no terminator.
  section.name.resize(section.name.find('\0') == std::string::npos ? 8 : section.name.find('\0'));
  section.address = U32(header + 12);
  uint32_t size = U32(header + 16);
  uint32_t rawData = U32(header + 20);
  // Leaving a section out is not an error, so the caller goes on to the next.
  if (!Selected(U16(header + 36), size, m_bytes[header + 39]) || rawData == 0) {
    return true;
  }
  // size counts words. Halving the bytes that remain avoids doubling size, which could wrap in 32
  // bits; in a file of 100 bytes with rawData 60, at most 20 words fit.
  if (rawData > m_bytes.size() || size > (m_bytes.size() - rawData) / 2) {
    error = "data of section " + section.name + " runs past the end of the file";
    return false;
  }
  for (uint32_t i = 0; i < size; ++i) {
    section.words.push_back(U16(rawData + 2 * size_t{i}));
  }
  m_sections.push_back(std::move(section));
  return true;
}

}  // namespace sim
