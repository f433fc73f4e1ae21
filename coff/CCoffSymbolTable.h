#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One entry of a COFF symbol table, auxiliary entries left out.
struct CoffSymbol {
  std::string name;     // as stored: inline (up to 8 bytes) or from the string table, any length
  uint32_t value = 0;   // for a defined symbol, its address
  int16_t section = 0;  // 1-based section number; 0 undefined, -1 absolute, -2 debugging
  uint8_t storageClass = 0;
  uint8_t page = 0;  // the page of its section (0 program, 1 data); 0 when it has no section
};

// The symbol table of one COFF file and its string table: 18-byte entries (an inline name of
// up to 8 bytes, or four zero bytes and an offset into the string table), each followed by its
// auxiliary entries, then the string table (a 32-bit size that counts itself, then
// NUL-terminated names). Every count and offset the file gives is checked against the file's
// size before anything is read or allocated for it.
class CCoffSymbolTable {
 public:
  // Reads count bytes at offset into bytes; false when the file does not hold them.
  using ReadAt = std::function<bool(uint64_t offset, uint8_t* bytes, uint64_t count)>;

  // offset and count are the file header's; sectionPages[k] is section k+1's page. False with
  // a sentence for the user in detail when the table cannot be trusted; the table is then
  // empty.
  bool Read(const ReadAt& read, uint64_t fileSize, uint32_t offset, uint32_t count,
            const std::vector<uint8_t>& sectionPages, std::string& detail);
  void Clear() { m_symbols.clear(); }

  const std::vector<CoffSymbol>& Symbols() const { return m_symbols; }
  // The one symbol of that name with a place in the image (a section or an absolute value).
  // Nothing, with the reason in why, when there is none, it is undefined, or the name is
  // defined more than once at different places.
  std::optional<CoffSymbol> Find(const std::string& name, std::string& why) const;

 private:
  bool ReadStrings(const ReadAt& read, uint64_t fileSize, uint64_t at, std::string& detail);
  bool Name(const uint8_t* entry, size_t index, std::string& name, std::string& detail) const;

  std::vector<CoffSymbol> m_symbols;
  std::vector<uint8_t> m_strings;  // the string table, its size field included
};
