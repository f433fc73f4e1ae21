/*
 * Parses a symbol table, and the string table directly behind it, through a read function the
 * caller supplies, then answers lookups by name. Read checks the table's extent against the file
 * size and loads the strings before any entry is decoded, since long names point into them. It
 * then walks the raw entries, turning each primary one into a CoffSymbol and stepping over its
 * auxiliaries. Find searches the list that Read left behind.
 */
#include "coff/CCoffSymbolTable.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kEntrySize = 18;
constexpr uint64_t kStringSizeField = 4;

// Little-endian whatever the host's byte order or the pointer's alignment: bytes 34 12 give
// 0x1234.
uint16_t Get16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t Get32(const uint8_t* bytes) {
  return static_cast<uint32_t>(Get16(bytes)) | (static_cast<uint32_t>(Get16(bytes + 2)) << 16);
}

std::string Where(uint64_t offset) {
  return "at offset " + std::to_string(offset);
}

}  // namespace

bool CCoffSymbolTable::Read(const ReadAt& read, uint64_t fileSize, uint32_t offset, uint32_t count,
                            const std::vector<uint8_t>& sectionPages, std::string& detail) {
  m_symbols.clear();
  m_strings.clear();
  if (count == 0) {
    return true;
  }
  // Multiplied in 64 bits, as a large 32-bit count times 18 would wrap. Testing offset first keeps
  // the subtraction below from wrapping.
  const uint64_t tableSize = uint64_t{count} * kEntrySize;
  if (offset > fileSize || tableSize > fileSize - offset) {
    detail = "The symbol table " + Where(offset) + " (" + std::to_string(count) +
             " entries of 18 bytes) runs past the end of the file (" + std::to_string(fileSize) +
             " bytes).";
    return false;
  }
  std::vector<uint8_t> table(tableSize);
  if (!read(offset, table.data(), tableSize) ||
      !ReadStrings(read, fileSize, offset + tableSize, detail)) {
    // When a read fails rather than a check, detail is still as the caller passed it; if that was
    // empty, this sentence fills it.
    detail = detail.empty() ? "The symbol table " + Where(offset) + " could not be read." : detail;
    m_strings.clear();
    return false;
  }
  for (uint64_t index = 0; index < count;) {
    const uint8_t* entry = table.data() + index * kEntrySize;
    const uint8_t aux = entry[17];
    // With count 5 and index 3 only one entry follows, so aux may be 0 or 1.
    if (aux > count - index - 1) {
      detail = "Symbol " + std::to_string(index) + " has " + std::to_string(aux) +
               " auxiliary entries; the table ends before them.";
      m_symbols.clear();
      return false;
    }
    CoffSymbol symbol;
    if (!Name(entry, index, symbol.name, detail)) {
      m_symbols.clear();
      return false;
    }
    symbol.value = Get32(entry + 8);
    symbol.section = static_cast<int16_t>(Get16(entry + 12));
    symbol.storageClass = entry[16];
    // Section 2 takes sectionPages[1]; zero, negative or too large numbers keep page 0.
    if (symbol.section > 0 && static_cast<size_t>(symbol.section) <= sectionPages.size()) {
      symbol.page = sectionPages[static_cast<size_t>(symbol.section) - 1];
    }
    m_symbols.push_back(std::move(symbol));
    index += 1u + aux;
  }
  return true;
}

// A file without long names may end right after the table: then it has no string table.
bool CCoffSymbolTable::ReadStrings(const ReadAt& read, uint64_t fileSize, uint64_t at,
                                   std::string& detail) {
  if (at == fileSize) {
    return true;
  }
  uint8_t sizeField[kStringSizeField];
  // Read has already shown that the table ends within the file, so fileSize - at cannot wrap.
  if (fileSize - at < kStringSizeField || !read(at, sizeField, kStringSizeField)) {
    detail = "The string table " + Where(at) + " is cut short.";
    return false;
  }
  const uint32_t size = Get32(sizeField);
  if (size < kStringSizeField || size > fileSize - at) {
    detail = "The string table " + Where(at) + " claims " + std::to_string(size) +
             " bytes; the file holds " + std::to_string(fileSize - at) + " from there.";
    return false;
  }
  // The size field is kept in front, so the offsets stored in entries index m_strings directly.
  m_strings.resize(size);
  return read(at, m_strings.data(), size);
}

bool CCoffSymbolTable::Name(const uint8_t* entry, size_t index, std::string& name,
                            std::string& detail) const {
  // An inline name of exactly 8 bytes has no NUL; the search then stops at entry + 8.
  if (Get32(entry) != 0) {
    const uint8_t* end = std::find(entry, entry + 8, uint8_t{0});
    name.assign(entry, end);
    return true;
  }
  const uint32_t at = Get32(entry + 4);
  // The clamp keeps the pointer inside the buffer until the check below: offset 50 in a 20-byte
  // table gives an empty range, hence end == last.
  const uint8_t* begin = m_strings.data() + std::min<size_t>(at, m_strings.size());
  const uint8_t* last = m_strings.data() + m_strings.size();
  const uint8_t* end = std::find(begin, last, uint8_t{0});
  if (at < kStringSizeField || at >= m_strings.size() || end == last) {
    detail = "The name of symbol " + std::to_string(index) + " (string table offset " +
             std::to_string(at) + ") lies outside the string table of " +
             std::to_string(m_strings.size()) + " bytes or is not ended.";
    return false;
  }
  name.assign(begin, end);
  return true;
}

std::optional<CoffSymbol> CCoffSymbolTable::Find(const std::string& name, std::string& why) const {
  std::optional<CoffSymbol> found;
  bool undefined = false;
  for (const CoffSymbol& symbol : m_symbols) {
    if (symbol.name != name) {
      continue;
    }
    // Debugging entries (-2) are passed over like undefined ones; neither hides a definition found
    // elsewhere.
    if (symbol.section == 0 || symbol.section < -1) {
      undefined = true;
      continue;
    }
    // Repeats with equal value and page are accepted, while 0x100 on page 0 and 0x100 on page 1
    // conflict.
    if (found && (found->value != symbol.value || found->page != symbol.page)) {
      why = "the symbol " + name + " is defined more than once, at different addresses";
      return std::nullopt;
    }
    found = symbol;
  }
  if (!found) {
    why = undefined ? "the symbol " + name + " is not defined in the image"
                    : "the image has no symbol " + name;
  }
  return found;
}
