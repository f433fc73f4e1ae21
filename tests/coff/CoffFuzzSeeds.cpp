// Writes a small seed corpus for the loader's fuzz target: sound files and the usual faults,
// so the fuzzer starts from inputs that reach the section reader and the symbol table.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/CoffWriter.h"

namespace {

// The same address, 0x0040, goes into each section, since the seeds only need well-formed headers.
// Unlike the address, the flags and words vary from section to section.
coffwriter::Section MakeSection(const char* name, uint16_t flags, std::vector<uint16_t> words) {
  coffwriter::Section section;
  section.name = name;
  section.flags = flags;
  section.virtualAddress = 0x0040;
  section.words = std::move(words);
  return section;
}

// Builds the sound file that each seed copies. Its symbols cover a name that fits COFF's
// eight-byte field, two that need the string table and one with an auxiliary entry; its sections
// include one without raw data and one on page 1.
coffwriter::File Linked() {
  coffwriter::File file;
  file.entryPoint = 0x0040;
  file.symbols.push_back(coffwriter::MakeSymbol("_main", 0x0040, 1));
  file.symbols.push_back(coffwriter::MakeSymbol("_board_serial_number", 0x0041, 2));
  // Applies to the symbol just added, so it has to come before the next push_back.
  file.symbols.back().auxEntries = 1;
  file.symbols.push_back(coffwriter::MakeSymbol("_calibration_table_of_the_board", 0x0000, 4));
  file.sections.push_back(MakeSection(".text", 0x0020, {0x1234, 0x5678, 0x9ABC}));
  file.sections.push_back(MakeSection(".data", 0x0040, {0x0001, 0x0002}));
  coffwriter::Section bss = MakeSection(".bss", 0x0080, {0, 0});
  bss.hasRawData = false;
  file.sections.push_back(bss);
  coffwriter::Section page1 = MakeSection(".xdata", 0x0000, {0x00FF});
  page1.page = 1;
  file.sections.push_back(page1);
  return file;
}

// Each seed after the first changes only a field or two of a fresh Linked() file, so the rest
// stays parseable and a mutation can get past the early checks.
std::vector<std::pair<std::string, coffwriter::File>> Seeds() {
  std::vector<std::pair<std::string, coffwriter::File>> seeds;
  seeds.emplace_back("linked.out", Linked());
  coffwriter::File unlinked = Linked();
  unlinked.flags = 0;
  unlinked.optionalHeaderSize = 0;
  seeds.emplace_back("unlinked.out", unlinked);
  coffwriter::File magic = Linked();
  magic.version = 0xC2;
  seeds.emplace_back("wrong-magic.out", magic);
  coffwriter::File wide = Linked();
  wide.optionalHeaderSize = 40;
  seeds.emplace_back("optional-header-40.out", wide);
  coffwriter::File noData = Linked();
  noData.sections[0].hasRawData = false;
  seeds.emplace_back("no-raw-data.out", noData);
  coffwriter::File hostile = Linked();
  hostile.sectionCountOverride = 0xFFFF;
  hostile.sections[1].sizeOverride = 0xFFFFFFFF;
  seeds.emplace_back("hostile.out", hostile);
  coffwriter::File noSymbols = Linked();
  noSymbols.symbols.clear();
  seeds.emplace_back("no-symbols.out", noSymbols);
  coffwriter::File symbolCount = Linked();
  symbolCount.symbolCountOverride = 0x0FFFFFFF;
  seeds.emplace_back("symbol-count.out", symbolCount);
  coffwriter::File stringTable = Linked();
  stringTable.stringTableSizeOverride = 0xFFFFFFF0;
  seeds.emplace_back("string-table-size.out", stringTable);
  // Symbol 1 is used because its name is longer than eight bytes and is therefore reached through
  // an offset; "_main" sits in the symbol entry itself.
  coffwriter::File stringOffset = Linked();
  stringOffset.symbols[1].stringOffsetOverride = 0x7FFFFFFF;
  seeds.emplace_back("string-offset.out", stringOffset);
  return seeds;
}

}  // namespace

// Exits with 2 on wrong usage and 1 at the first file that can't be written; seeds written before
// that stay in DIR.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const auto& [name, file] : Seeds()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    if (!coffwriter::WriteFile(path, file)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
