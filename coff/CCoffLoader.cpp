#include "coff/CCoffLoader.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr uint16_t kVersion = 0xC1;
constexpr uint16_t kFlagNoUnresolved = 0x0002;
// Regular sections (flags 0) and these kinds carry words for the target; the rest (for instance
// uninitialised data, 0x0080) have nothing to download.
constexpr uint16_t kLoadableFlags = 0x0004 | 0x0008 | 0x0020 | 0x0040 | 0x0100 | 0x0200 | 0x0400;
constexpr uint64_t kFileHeaderSize = 22;
constexpr uint64_t kSectionHeaderSize = 40;
// A record's size word is 16 bits wide.
constexpr uint32_t kMaxSectionWords = 0xFFFF;
constexpr uint32_t kLastAddress = 0xFFFF;  // the link carries 16-bit word addresses

const char kAborted[] = "Conversion aborted\n";

uint16_t Get16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t Get32(const uint8_t* bytes) {
  return static_cast<uint32_t>(Get16(bytes)) | (static_cast<uint32_t>(Get16(bytes + 2)) << 16);
}

bool IsSelected(uint16_t flags, uint32_t size, uint8_t page) {
  const bool loadable = flags == 0 || (flags & kLoadableFlags) != 0;
  return loadable && size != 0 && page == 0;
}

// The name field for a message: printable characters only, since the file may be anything.
std::string DisplayName(const uint8_t* header, int32_t index) {
  std::string name;
  for (size_t i = 0; i < 8 && header[i] != 0; ++i) {
    const bool printable = header[i] >= 0x20 && header[i] < 0x7F;
    name += printable ? static_cast<char>(header[i]) : '?';
  }
  if (name.empty()) {
    name.append("#").append(std::to_string(index));
  }
  return name;
}

}  // namespace

CCoffLoader::CCoffLoader(IPrompts& prompts) : m_prompts(prompts) {}

CCoffLoader::~CCoffLoader() = default;

int CCoffLoader::Load() {
  return LoadBytes(FileBytes::Read(m_strPath));
}

int CCoffLoader::LoadBytes(const FileBytes& file) {
  m_strPath = file.path;
  m_bError = 0;
  m_bDamaged = false;
  // A failed load leaves no records of an earlier one for anybody to walk.
  m_wordImage.Clear();
  m_symbolTable.Clear();
  m_sectionPages.clear();
  if (!AcceptFile(file)) {
    return 0;
  }
  m_pBytes = &file.bytes;
  m_nFileSize = file.bytes.size();
  m_nDataWords = 0;
  ReadFileHeader();
  if (!m_bDamaged) {
    ReadOptionalHeader();
  }
  if (!m_bDamaged) {
    ReadSections();
  }
  if (!m_bDamaged && m_bReadSymbols) {
    ReadSymbols();
  }
  if (m_bError) {
    m_symbolTable.Clear();
  }
  m_pBytes = nullptr;
  return m_bError ? 0 : 1;
}

uint32_t CCoffLoader::EntryPoint() const {
  return Get32(m_optHeader.data() + 16);
}

// The file was opened for reading only: the loader never writes, and a write-protected file
// must load.
bool CCoffLoader::AcceptFile(const FileBytes& file) {
  if (file.stopped) {
    return false;
  }
  if (file.tooLarge) {
    ReportFailure(std::string("File is too large.\n") + kAborted,
                  "It holds " + std::to_string(file.size) + " bytes; at most " +
                      std::to_string(FileBytes::kMostBytes) + " are read.");
    return false;
  }
  if (!file.failure.empty()) {
    ReportFailure("ERROR: Unable to open" + m_strPath + "\nConversion aborted", file.failure);
    return false;
  }
  return true;
}

void CCoffLoader::ReadFileHeader() {
  if (!ReadAt(0, m_fileHeader.data(), m_fileHeader.size())) {
    ReportDamaged("The file holds " + std::to_string(m_nFileSize) +
                  " bytes, fewer than its 22-byte header.");
    return;
  }
  // Past a wrong version word the file is some other format (a text, a picture): whatever its
  // later bytes would mean here (flags, sizes, offsets) is noise that would only add messages
  // about faults the file does not have.
  if (Get16(m_fileHeader.data()) != kVersion) {
    ReportFailure(std::string("File contains the wrong magic number.\n") +
                      "It's not in KORVAN Fix Point Assembly format\n" + kAborted,
                  "");
    m_bDamaged = true;
    return;
  }
  m_nOptHeaderSize = Get16(m_fileHeader.data() + 16);
  if ((Get16(m_fileHeader.data() + 18) & kFlagNoUnresolved) == 0) {
    ReportFailure(std::string("File contains unresolved external references\n") + kAborted, "");
  }
  m_nSectionHeaders = Get16(m_fileHeader.data() + 2);
  m_nFilePos = static_cast<int32_t>(kFileHeaderSize + m_nOptHeaderSize);
}

// The header is 28 bytes at offset 22 whatever its size field says; a larger size only moves
// the section headers further on.
void CCoffLoader::ReadOptionalHeader() {
  if (m_nOptHeaderSize == 0) {
    m_bError = 1;
    m_prompts.Message("\nConversion aborted: This file is not linked\n", MessageKind::Error, "");
    return;
  }
  std::array<uint8_t, 28> header{};
  if (!ReadAt(kFileHeaderSize, header.data(), header.size())) {
    ReportDamaged("The optional header at offset 22 needs 28 bytes; the file holds " +
                  std::to_string(m_nFileSize) + ".");
    return;
  }
  m_optHeader = header;
}

// The headers are read as one block, cut to the whole headers the file holds: a count of 65535
// costs one bounded read, and the first header past the end is reported once.
void CCoffLoader::ReadSections() {
  const uint64_t start = static_cast<uint64_t>(m_nFilePos);
  const uint64_t room = start < m_nFileSize ? (m_nFileSize - start) / kSectionHeaderSize : 0;
  const uint64_t present = std::min<uint64_t>(static_cast<uint64_t>(m_nSectionHeaders), room);
  std::vector<uint8_t> table(present * kSectionHeaderSize);
  if (!table.empty() && !ReadAt(start, table.data(), table.size())) {
    ReportDamaged("The section headers at offset " + std::to_string(start) + " could not be read.");
    return;
  }
  for (int32_t k = 0; k < m_nSectionHeaders && !m_bDamaged; ++k) {
    if (static_cast<uint64_t>(k) == present) {
      ReportDamaged("Section header " + std::to_string(k) + " of " +
                    std::to_string(m_nSectionHeaders) + " at offset " + std::to_string(m_nFilePos) +
                    " runs past the end of the file (" + std::to_string(m_nFileSize) + " bytes).");
      return;
    }
    m_nFilePos += static_cast<int32_t>(kSectionHeaderSize);
    m_sectionPages.push_back(table[k * kSectionHeaderSize + 39]);
    ReadSection(k, table.data() + k * kSectionHeaderSize);
  }
}

// A selected section without raw data is left out: its record would announce words it does not
// have, and every reader of the image steps over them.
void CCoffLoader::ReadSection(int32_t index, const uint8_t* header) {
  const uint32_t size = Get32(header + 16);
  const uint32_t rawData = Get32(header + 20);
  if (!IsSelected(Get16(header + 36), size, header[39]) || rawData == 0) {
    return;
  }
  const std::string name = DisplayName(header, index);
  const uint32_t address = Get32(header + 12);
  if (!AcceptSection(name, size) || !FitsAddressSpace(name, address, size)) {
    return;
  }
  std::vector<uint8_t> bytes(size * 2);
  if (!ReadAt(rawData, bytes.data(), bytes.size())) {
    ReportDamaged("The data of section " + name + " (" + std::to_string(size) +
                  " words at offset " + std::to_string(rawData) +
                  ") runs past the end of the file (" + std::to_string(m_nFileSize) + " bytes).");
    return;
  }
  AppendRecord(static_cast<uint16_t>(address), bytes);
}

void CCoffLoader::ReadSymbols() {
  std::string detail;
  const auto read = [this](uint64_t offset, uint8_t* bytes, uint64_t count) {
    return ReadAt(offset, bytes, count);
  };
  if (!m_symbolTable.Read(read, m_nFileSize, Get32(m_fileHeader.data() + 8),
                          Get32(m_fileHeader.data() + 12), m_sectionPages, detail)) {
    ReportDamaged(detail);
  }
}

// The link carries 16-bit addresses: a section at 0x10000 would be written over 0x0000, the
// reset vector, and the run would report success.
bool CCoffLoader::FitsAddressSpace(const std::string& name, uint32_t address, uint32_t size) {
  const uint64_t end = uint64_t{address} + (size > 0 ? size - 1 : 0);
  if (end <= kLastAddress) {
    return true;
  }
  char range[64];
  std::snprintf(range, sizeof range, "0x%X to 0x%llX", static_cast<unsigned>(address),
                static_cast<unsigned long long>(end));
  ReportFailure("Section " + name + " lies outside the target's address space.\n" + kAborted,
                "It covers " + std::string(range) + "; the target's addresses end at 0xFFFF.");
  m_bDamaged = true;
  return false;
}

// Refuses what no record can hold, and data that the file's bytes cannot account for, before
// anything is allocated for it.
bool CCoffLoader::AcceptSection(const std::string& name, uint32_t size) {
  if (size > kMaxSectionWords) {
    ReportFailure("Section " + name + " is too large.\n" + kAborted,
                  "It holds " + std::to_string(size) + " words; a section can hold at most " +
                      std::to_string(kMaxSectionWords) + ".");
    m_bDamaged = true;
    return false;
  }
  if (m_wordImage.SectionCount() == std::numeric_limits<int16_t>::max()) {
    ReportFailure(
        std::string("File contains too many sections.\n") + kAborted,
        "At most " + std::to_string(m_wordImage.SectionCount()) + " sections can be loaded.");
    m_bDamaged = true;
    return false;
  }
  m_nDataWords += size;
  if (m_nDataWords * 2 > m_nFileSize) {
    ReportDamaged("Up to section " + name + " the sections claim " +
                  std::to_string(m_nDataWords * 2) + " bytes of data; the file holds only " +
                  std::to_string(m_nFileSize) + " bytes.");
    return false;
  }
  return true;
}

void CCoffLoader::AppendRecord(uint16_t address, const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> words(bytes.size() / 2);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = Get16(bytes.data() + 2 * i);
  }
  m_wordImage.Append(address, words);
}

// Checks the range against the file size first, so a header's sizes and offsets never decide
// how much is read or allocated on their own.
bool CCoffLoader::ReadAt(uint64_t offset, uint8_t* bytes, uint64_t count) {
  if (m_pBytes == nullptr || offset > m_nFileSize || count > m_nFileSize - offset) {
    return false;
  }
  std::copy_n(m_pBytes->begin() + static_cast<std::ptrdiff_t>(offset), count, bytes);
  return true;
}

void CCoffLoader::ReportFailure(const std::string& text, const std::string& detail) {
  m_strError = text;
  m_bError = 1;
  m_prompts.Message(m_strError, MessageKind::Error, detail);
}

void CCoffLoader::ReportDamaged(const std::string& detail) {
  m_bDamaged = true;
  ReportFailure(std::string("File is truncated or damaged.\n") + kAborted, detail);
}
