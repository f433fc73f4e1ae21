/*
 * Serialises a File into COFF bytes in memory and writes them to disk. Build appends the parts
 * strictly in file order, while the offsets stored in the headers are computed beforehand from the
 * sizes of what follows. The size constants, the Put functions and the offset sums must therefore
 * agree: a field added to a header without changing its constant would shift everything after it.
 * Overrides replace only the stored field and leave the layout of the other bytes as it is.
 */
#include "tools/CoffWriter.h"

#include <cerrno>
#include <cstdio>

namespace coffwriter {
namespace {

constexpr size_t kFileHeaderSize = 22;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint16_t kOptionalHeaderMagic = 0x0108;
constexpr size_t kSymbolSize = 18;
constexpr size_t kInlineName = 8;

// Low byte first, whatever the host's byte order: 0x1234 becomes 0x34, 0x12. Put32 relies on this
// and sends the low half first.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

// Writes exactly 8 bytes: a shorter name is padded with zeros, a longer one is cut, and a name of
// 8 characters has no terminating zero.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  for (size_t i = 0; i < 8; ++i) {
    out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  }
}

uint16_t SectionCount(const File& file) {
  return file.sectionCountOverride.value_or(static_cast<uint16_t>(file.sections.size()));
}

// Auxiliary entries count as entries of their own: two symbols, one of them with a single
// auxiliary entry, give 3. An auxCountOverride has no influence here, because it does not change
// what is written.
uint32_t SymbolEntries(const File& file) {
  uint32_t entries = 0;
  for (const Symbol& symbol : file.symbols) {
    entries += 1u + symbol.auxEntries;
  }
  return entries;
}

// In bytes, two for each word. Sections without raw data add nothing, matching the ones Build
// skips.
size_t DataSize(const File& file) {
  size_t size = 0;
  for (const Section& section : file.sections) {
    size += section.hasRawData ? 2 * section.words.size() : 0;
  }
  return size;
}

// The table starts right after the raw data. With a 28-byte optional header and one section of 3
// words that is 22 + 28 + 40 + 6 = 96. Without symbols the field is 0.
uint32_t SymbolTableOffset(const File& file) {
  size_t offset = kFileHeaderSize + file.optionalHeaderSize +
                  kSectionHeaderSize * file.sections.size() + DataSize(file);
  return file.symbols.empty() ? 0 : static_cast<uint32_t>(offset);
}

void PutFileHeader(std::vector<uint8_t>& out, const File& file) {
  Put16(out, file.version);
  Put16(out, SectionCount(file));
  Put32(out, 0);  // time stamp
  Put32(out, file.symbolTableOffsetOverride.value_or(SymbolTableOffset(file)));
  Put32(out, file.symbolCountOverride.value_or(SymbolEntries(file)));
  Put16(out, file.optionalHeaderSize);
  Put16(out, file.flags);
  Put16(out, 0);  // target id
}

// Exactly optionalHeaderSize bytes: the 28-byte header cut short or zero-padded, so that the
// section headers always start where the size field says they do.
void PutOptionalHeader(std::vector<uint8_t>& out, const File& file) {
  std::vector<uint8_t> header;
  Put16(header, kOptionalHeaderMagic);
  Put16(header, 0);  // version stamp
  Put32(header, 0);  // code size
  Put32(header, 0);  // initialised data size
  Put32(header, 0);  // uninitialised data size
  Put32(header, file.entryPoint);
  Put32(header, 0);  // code start
  Put32(header, 0);  // data start
  // The fields above come to 28 bytes, and the resize makes them match the size field: 0 drops
  // them all, 32 adds four zeros.
  header.resize(file.optionalHeaderSize, 0);
  out.insert(out.end(), header.begin(), header.end());
}

void PutSectionHeader(std::vector<uint8_t>& out, const Section& section, uint32_t rawDataOffset) {
  PutName(out, section.name);
  Put32(out, section.physicalAddress);
  Put32(out, section.virtualAddress);
  // The size is counted in 16-bit words, not bytes. A section without raw data needs the override
  // to show a size other than that of its words.
  Put32(out, section.sizeOverride.value_or(static_cast<uint32_t>(section.words.size())));
  Put32(out, section.rawDataOffsetOverride.value_or(rawDataOffset));
  Put32(out, 0);  // relocation offset
  Put32(out, 0);  // line-number offset
  Put16(out, 0);  // relocation count
  Put16(out, 0);  // line-number count
  Put16(out, section.flags);
  out.push_back(0);  // reserved
  out.push_back(section.page);
}

// The entries, then the string table when a name needs it (or its size is forced).
void PutSymbols(std::vector<uint8_t>& out, const File& file) {
  std::vector<uint8_t> strings;
  for (const Symbol& symbol : file.symbols) {
    // A forced string offset takes the long form even for a short name.
    if (symbol.name.size() <= kInlineName && !symbol.stringOffsetOverride) {
      PutName(out, symbol.name);
    } else {
      Put32(out, 0);
      // Offsets count from the start of the string table, including its 4-byte size field. The
      // first long name is thus at 4; if it has 13 characters and its zero, the next is at 18.
      Put32(out, symbol.stringOffsetOverride.value_or(static_cast<uint32_t>(strings.size() + 4)));
      strings.insert(strings.end(), symbol.name.begin(), symbol.name.end());
      strings.push_back(0);
    }
    Put32(out, symbol.value);
    Put16(out, static_cast<uint16_t>(symbol.section));
    Put16(out, 0);  // type
    out.push_back(symbol.storageClass);
    out.push_back(symbol.auxCountOverride.value_or(symbol.auxEntries));
    out.insert(out.end(), kSymbolSize * symbol.auxEntries, 0);
  }
  if (!strings.empty() || file.stringTableSizeOverride) {
    // The stored size includes its own 4 bytes. When it is forced and no name is long, these 4
    // bytes are the whole table.
    Put32(out, file.stringTableSizeOverride.value_or(static_cast<uint32_t>(strings.size() + 4)));
    out.insert(out.end(), strings.begin(), strings.end());
  }
}

}  // namespace

Symbol MakeSymbol(const std::string& name, uint32_t value, int16_t section) {
  Symbol symbol;
  symbol.name = name;
  symbol.value = value;
  symbol.section = section;
  return symbol;
}

std::vector<uint8_t> Build(const File& file) {
  std::vector<uint8_t> out;
  PutFileHeader(out, file);
  PutOptionalHeader(out, file);

  size_t dataOffset =
      kFileHeaderSize + file.optionalHeaderSize + kSectionHeaderSize * file.sections.size();
  // Two passes in the same order: the first writes all headers while adding up where each
  // section's data will lie, the second writes the data. Both must skip the same sections, or the
  // offsets would point to the wrong bytes.
  for (const Section& section : file.sections) {
    uint32_t rawDataOffset = section.hasRawData ? static_cast<uint32_t>(dataOffset) : 0;
    PutSectionHeader(out, section, rawDataOffset);
    if (section.hasRawData) {
      dataOffset += 2 * section.words.size();
    }
  }
  for (const Section& section : file.sections) {
    if (!section.hasRawData) {
      continue;
    }
    for (uint16_t word : section.words) {
      Put16(out, word);
    }
  }
  PutSymbols(out, file);
  return out;
}

bool WriteFile(const std::string& path, const File& file) {
  const std::vector<uint8_t> bytes = Build(file);
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  if (stream == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  // fclose may change errno, so the value left by a failed write is kept and restored for the
  // caller.
  const int writeErrno = errno;
  const bool closed = std::fclose(stream) == 0;
  if (!written) {
    errno = writeErrno;
  }
  // Buffered bytes may reach the disk only on closing, so a failed fclose also counts as a failed
  // write.
  return written && closed;
}

}  // namespace coffwriter
