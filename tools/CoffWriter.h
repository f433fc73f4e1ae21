#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes object files in the target linker's COFF variant (version word 0xC1, 22-byte file
// header, 28-byte optional header, 40-byte section headers, little-endian). It is written apart
// from the loader on purpose: tests and the simulated board make their files with it, so a
// misreading in the loader cannot be mirrored here. Fields that a well-formed file derives
// (counts, offsets) can be overridden to make broken and hostile files.
namespace coffwriter {

struct Section {
  std::string name;  // up to 8 characters, NUL-padded
  uint32_t physicalAddress = 0;
  uint32_t virtualAddress = 0;
  std::vector<uint16_t> words;  // raw data, written little-endian
  uint16_t flags = 0x0020;      // STYP_TEXT by default
  uint8_t page = 0;
  bool hasRawData = true;                // false: raw-data offset 0, no data written
  std::optional<uint32_t> sizeOverride;  // size field; default words.size()
  std::optional<uint32_t> rawDataOffsetOverride;
};

// A symbol table entry. Names of up to 8 characters are stored in the entry; longer ones in the
// string table after the symbol table.
struct Symbol {
  std::string name;
  uint32_t value = 0;
  int16_t section = 1;                           // 1-based section number; 0 undefined, -1 absolute
  uint8_t storageClass = 2;                      // external
  uint8_t auxEntries = 0;                        // zero-filled auxiliary entries written after it
  std::optional<uint8_t> auxCountOverride;       // the entry's count of them; default auxEntries
  std::optional<uint32_t> stringOffsetOverride;  // written as a long name at this offset
};

struct File {
  uint16_t version = 0xC1;
  uint16_t flags = 0x0002;           // F_EXEC-style "no unresolved references" bit
  uint16_t optionalHeaderSize = 28;  // 0 makes an unlinked object file (no optional header written)
  uint32_t entryPoint = 0;
  std::vector<Section> sections;
  std::optional<uint16_t> sectionCountOverride;
  std::vector<Symbol> symbols;  // after the section data; a string table follows when needed
  std::optional<uint32_t> symbolTableOffsetOverride;
  std::optional<uint32_t> symbolCountOverride;  // default: entries written, auxiliary included
  std::optional<uint32_t> stringTableSizeOverride;
};

// An external symbol: name at value in section (1-based), no auxiliary entries.
Symbol MakeSymbol(const std::string& name, uint32_t value, int16_t section);

// The file's bytes: headers, then the section headers, then each section's raw data in order,
// then the symbol table and the string table.
// With an optional-header size above 28, the gap after the 28 written bytes is zero-filled.
std::vector<uint8_t> Build(const File& file);

// Writes Build(file) to path; false (with errno set) when the file cannot be written.
bool WriteFile(const std::string& path, const File& file);

}  // namespace coffwriter
