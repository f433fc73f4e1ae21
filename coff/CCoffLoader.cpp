#include "coff/CCoffLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/PosixError.h"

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

// Names a path that exists but cannot be read as a file (a directory, a device, a FIFO whose
// open would block); empty when the path is a regular file or does not exist.
std::string NotAFileReason(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
    return {};
  }
  if (std::filesystem::is_directory(status)) {
    return std::make_error_code(std::errc::is_a_directory).message();
  }
  return "Not a regular file";
}

}  // namespace

CCoffLoader::CCoffLoader(IPrompts& prompts) : m_prompts(prompts) {}

CCoffLoader::~CCoffLoader() = default;

int CCoffLoader::Load() {
  m_bError = 0;
  m_bDamaged = false;
  // A failed load leaves no records of an earlier one for anybody to walk.
  m_wordImage.Clear();
  m_symbolTable.Clear();
  m_sectionPages.clear();
  if (!OpenFile()) {
    return 0;
  }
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
  m_pFile.close();
  return m_bError ? 0 : 1;
}

uint32_t CCoffLoader::EntryPoint() const {
  return Get32(m_optHeader.data() + 16);
}

// Read-only: the loader never writes, and a write-protected file must load.
bool CCoffLoader::OpenFile() {
  if (m_pFile.is_open()) {
    m_pFile.close();
  }
  m_pFile.clear();
  std::string reason = NotAFileReason(m_strPath);
  if (reason.empty()) {
    // Unbuffered: reads are few and exact, and a buffer would only copy each one twice.
    m_pFile.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    m_pFile.open(m_strPath, std::ios::in | std::ios::binary);
    if (m_pFile.is_open()) {
      m_pFile.seekg(0, std::ios::end);
      const std::streamoff end = m_pFile.tellg();
      m_nFileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
      return true;
    }
    reason = errno != 0 ? PosixError("", errno) : "";
  }
  ReportFailure("ERROR: Unable to open" + m_strPath + "\nConversion aborted", reason);
  return false;
}

void CCoffLoader::ReadFileHeader() {
  if (!ReadAt(0, m_fileHeader.data(), m_fileHeader.size())) {
    ReportDamaged("The file holds " + std::to_string(m_nFileSize) +
                  " bytes, fewer than its 22-byte header.");
    return;
  }
  if (Get16(m_fileHeader.data()) != kVersion) {
    ReportFailure(std::string("File contains the wrong magic number.\n") +
                      "It's not in KORVAN Fix Point Assembly format\n" + kAborted,
                  "");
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
  if (offset > m_nFileSize || count > m_nFileSize - offset) {
    return false;
  }
  m_pFile.clear();
  m_pFile.seekg(static_cast<std::streamoff>(offset));
  m_pFile.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
  return m_pFile.good() && static_cast<uint64_t>(m_pFile.gcount()) == count;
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
