#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Reads the page-0 sections with data of a linked object file (version 0xC1, 22-byte file
// header, 28-byte optional header, 40-byte section headers): what a flash holds once that file
// has been programmed into it. Anything the file does not really hold is refused.
class CSimCoffReader {
 public:
  struct Section {
    std::string name;
    uint32_t address;
    std::vector<uint16_t> words;
  };

  bool Read(const std::string& path, std::string& error);
  const std::vector<Section>& Sections() const { return m_sections; }
  uint32_t EntryPoint() const { return m_entryPoint; }

 private:
  bool ReadHeaders(std::string& error);
  bool ReadSection(size_t headerOffset, std::string& error);
  uint16_t U16(size_t offset) const;
  uint32_t U32(size_t offset) const;

  std::vector<uint8_t> m_bytes;
  std::vector<Section> m_sections;
  uint32_t m_entryPoint = 0;
  size_t m_firstSectionHeader = 0;
  unsigned m_sectionHeaders = 0;
};

}  // namespace sim
