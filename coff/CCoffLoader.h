#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "coff/CCoffSymbolTable.h"
#include "coff/CWordImage.h"
#include "platform/FileBytes.h"
#include "platform/IPrompts.h"

// Reads one COFF object file of the target's linker (version word 0xC1) into the word image:
// for each selected section its size word, its address word, then its data words (its section
// count is the image's). The owner
// sets m_strPath and calls Load; every problem is reported through the prompts with the error
// kind, and Load's result only says whether the file was read without any.
//
// Used on the programmer's thread only. prompts must outlive the loader.
class CCoffLoader {
 public:
  explicit CCoffLoader(IPrompts& prompts);
  virtual ~CCoffLoader();

  CCoffLoader(const CCoffLoader&) = delete;
  CCoffLoader& operator=(const CCoffLoader&) = delete;

  // 1 when the file was read without any failure, 0 otherwise (messages already shown).
  int Load();
  // The same, from a file's bytes already read (its path is taken for m_strPath): the image is
  // made of exactly those bytes. A read that was stopped is no failure to report: 0, silently.
  int LoadBytes(const FileBytes& file);

  // The entry-point field of the optional header (offset 16, 32 bits).
  uint32_t EntryPoint() const;
  // Filled by Load when m_bReadSymbols was set; empty otherwise.
  const CCoffSymbolTable& SymbolTable() const { return m_symbolTable; }

  // A plain programming run needs no symbols, and a file whose symbol table alone is damaged
  // still programs as it always has; a run that places a number by a symbol asks for them, and
  // then a damaged table refuses the file like a damaged section.
  bool m_bReadSymbols = false;

  std::string m_strPath;
  CWordImage m_wordImage;
  uint8_t m_bError = 0;
  int32_t m_nSectionHeaders = 0;
  std::array<uint8_t, 22> m_fileHeader{};
  std::array<uint8_t, 28> m_optHeader{};
  int32_t m_nFilePos = 0;
  uint32_t m_nOptHeaderSize = 0;
  std::string m_strError;

 private:
  bool AcceptFile(const FileBytes& file);
  void ReadFileHeader();
  void ReadOptionalHeader();
  void ReadSections();
  void ReadSection(int32_t index, const uint8_t* header);
  void ReadSymbols();
  bool AcceptSection(const std::string& name, uint32_t size);
  bool FitsAddressSpace(const std::string& name, uint32_t address, uint32_t size);
  void AppendRecord(uint16_t address, const std::vector<uint8_t>& bytes);
  bool ReadAt(uint64_t offset, uint8_t* bytes, uint64_t count);
  void ReportFailure(const std::string& text, const std::string& detail);
  void ReportDamaged(const std::string& detail);

  IPrompts& m_prompts;
  // The bytes being loaded, during LoadBytes only.
  const std::vector<uint8_t>* m_pBytes = nullptr;
  // Size of the file; every read is checked against it before anything is allocated.
  uint64_t m_nFileSize = 0;
  // Data words appended by this load; a sound file stores each section's data once, so more
  // than the file's bytes can hold means sections share or invent their data.
  uint64_t m_nDataWords = 0;
  // A structural fault or a file of another format ends the load at once: what follows it
  // cannot be trusted.
  bool m_bDamaged = false;
  std::vector<uint8_t> m_sectionPages;  // every section header's page, in header order
  CCoffSymbolTable m_symbolTable;
};
