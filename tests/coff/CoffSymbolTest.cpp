/*
 * Writes small COFF images to a temporary directory, loads them and compares the symbol table or
 * the recorded messages with what was put in. The tests start from the same SymbolFile() image and
 * change fields or symbols in it. Load() uses one loader and one set of prompts for the whole
 * test, so a test that loads repeatedly has to clear the messages in between.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "coff/CCoffLoader.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"
#include "tools/CoffWriter.h"

namespace {

const char kDamaged[] = "File is truncated or damaged.\nConversion aborted\n";

// Code on page 0, a table on page 1, and names inline, exactly eight bytes and in the string
// table, one with an auxiliary entry between it and the next.
coffwriter::File SymbolFile() {
  coffwriter::File file;
  coffwriter::Section text;
  text.name = ".text";
  text.virtualAddress = 0x0040;
  text.words = {0x1111, 0x2222, 0x3333, 0x4444};
  coffwriter::Section table;
  table.name = ".xdata";
  table.flags = 0x0040;
  table.page = 1;
  table.virtualAddress = 0x0300;
  table.words = {0x0001};
  file.sections = {text, table};
  file.symbols.push_back(coffwriter::MakeSymbol("_main", 0x0040, 1));
  // Names() expects _serial8 directly after _main, so both auxiliary entries must be skipped and
  // not read as symbols.
  file.symbols.back().auxEntries = 2;
  // Eight characters fill the inline name field completely, which leaves no room for a terminating
  // zero.
  file.symbols.push_back(coffwriter::MakeSymbol("_serial8", 0x0042, 1));
  // Too long for the inline field, so the name goes through the string table. The damaged-table
  // cases reach it as symbols[2], so its position must stay.
  file.symbols.push_back(coffwriter::MakeSymbol("_board_serial_number_of_this_unit", 0x0043, 1));
  // Section numbers count from 1: 2 is .xdata, which puts this symbol on page 1.
  file.symbols.push_back(coffwriter::MakeSymbol("_calibration", 0x0300, 2));
  // Section 0 marks an undefined symbol and -1, on the next one, an absolute value; Find() refuses
  // the first and returns the second.
  file.symbols.push_back(coffwriter::MakeSymbol("_external_only", 0, 0));
  file.symbols.push_back(coffwriter::MakeSymbol("STACK_SIZE", 0x0100, -1));
  return file;
}

class CoffSymbolTest : public ::testing::Test {
 protected:
  int Load(const coffwriter::File& file, bool symbols = true) {
    const std::string path = m_temp.Path() + "image.out";
    EXPECT_TRUE(coffwriter::WriteFile(path, file));
    m_loader.m_strPath = path;
    m_loader.m_bReadSymbols = symbols;
    return m_loader.Load();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const CoffSymbol& symbol : m_loader.SymbolTable().Symbols()) {
      names.push_back(symbol.name);
    }
    return names;
  }

  TempDir m_temp{"coff-symbols-"};
  RecordingPrompts m_prompts;
  CCoffLoader m_loader{m_prompts};
};

TEST_F(CoffSymbolTest, NamesOfAnyLengthWithTheirValuesAndPages) {
  ASSERT_EQ(Load(SymbolFile()), 1)
      << (m_prompts.Messages().empty() ? "" : m_prompts.Messages()[0].detail);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"_main", "_serial8", "_board_serial_number_of_this_unit",
                                      "_calibration", "_external_only", "STACK_SIZE"}));
  const std::vector<CoffSymbol>& symbols = m_loader.SymbolTable().Symbols();
  EXPECT_EQ(symbols[2].value, 0x0043u);
  EXPECT_EQ(symbols[2].page, 0);
  EXPECT_EQ(symbols[3].page, 1) << "the page is its section's";
  EXPECT_EQ(symbols[3].section, 2);
  EXPECT_EQ(symbols[5].section, -1);
}

TEST_F(CoffSymbolTest, FindGivesTheOneDefinedPlaceOfAName) {
  coffwriter::File file = SymbolFile();
  file.symbols.push_back(coffwriter::MakeSymbol("_twice", 0x0041, 1));
  file.symbols.push_back(coffwriter::MakeSymbol("_twice", 0x0042, 1));
  file.symbols.push_back(coffwriter::MakeSymbol("_static", 0x0041, 1));
  // Both _static entries give 0x0041 in section 1, so the name still has one place; the _twice
  // entries give 0x0041 and 0x0042 and are refused.
  file.symbols.push_back(coffwriter::MakeSymbol("_static", 0x0041, 1));
  ASSERT_EQ(Load(file), 1);
  struct Case {
    const char* name;
    std::optional<uint32_t> value;
    const char* why;
  };
  // _serial is a prefix of _serial8 and must still be missing, so the whole name counts. An empty
  // reason is found in any string, so the rows with a value check the value alone.
  const Case cases[] = {
      {"_board_serial_number_of_this_unit", 0x0043, ""},
      {"_serial8", 0x0042, ""},
      {"STACK_SIZE", 0x0100, ""},
      {"_static", 0x0041, ""},
      {"_serial", std::nullopt, "the image has no symbol _serial"},
      {"_external_only", std::nullopt, "the symbol _external_only is not defined in the image"},
      {"_twice", std::nullopt, "the symbol _twice is defined more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    std::optional<CoffSymbol> found = m_loader.SymbolTable().Find(c.name, why);
    EXPECT_EQ(found ? std::optional<uint32_t>(found->value) : std::nullopt, c.value);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST_F(CoffSymbolTest, ADamagedSymbolTableDoesNotStopAPlainRun) {
  coffwriter::File file = SymbolFile();
  // The next test shows this count failing a load that reads symbols; with symbols off it must not
  // matter.
  file.symbolCountOverride = 0x0FFFFFFF;
  EXPECT_EQ(Load(file, false), 1);
  EXPECT_TRUE(m_loader.SymbolTable().Symbols().empty());
  EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_F(CoffSymbolTest, HostileTablesAreRefusedBeforeAnythingIsAllocatedForThem) {
  struct Case {
    const char* what;
    std::function<void(coffwriter::File&)> mutate;
    const char* detail;
  };
  // Values near 2^32 test the range sums: offset 0xFFFFFFF0 plus one 18-byte entry is 2 in 32 bits
  // and would look in range. The string table opens with its four-byte size, so offset 1 falls
  // inside that field, and a size of 10 leaves six bytes, too few for any long name here.
  const Case cases[] = {
      {"count runs past the end", [](coffwriter::File& f) { f.symbolCountOverride = 0x0FFFFFFF; },
       "runs past the end of the file"},
      {"count 2^32-1", [](coffwriter::File& f) { f.symbolCountOverride = 0xFFFFFFFF; },
       "runs past the end of the file"},
      {"offset past the end", [](coffwriter::File& f) { f.symbolTableOffsetOverride = 0xFFFFFFF0; },
       "runs past the end of the file"},
      {"auxiliary entries past the table",
       [](coffwriter::File& f) { f.symbols.back().auxCountOverride = 1; }, "auxiliary entries"},
      {"string table larger than the file",
       [](coffwriter::File& f) { f.stringTableSizeOverride = 0xFFFFFFF0; }, "The string table"},
      {"string table smaller than its size field",
       [](coffwriter::File& f) { f.stringTableSizeOverride = 2; }, "The string table"},
      {"name outside the string table",
       [](coffwriter::File& f) { f.symbols[2].stringOffsetOverride = 0x7FFFFFFF; },
       "lies outside the string table"},
      {"name inside the size field",
       [](coffwriter::File& f) { f.symbols[2].stringOffsetOverride = 1; },
       "lies outside the string table"},
      {"name without its end", [](coffwriter::File& f) { f.stringTableSizeOverride = 10; },
       "is not ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_prompts.Clear();
    coffwriter::File file = SymbolFile();
    c.mutate(file);
    EXPECT_EQ(Load(file), 0);
    // Stops the test when no message came, since the next check reads the first one. The text is
    // the same for every case; the detail tells them apart.
    ASSERT_EQ(m_prompts.Texts(), std::vector<std::string>{kDamaged});
    EXPECT_NE(m_prompts.Messages()[0].detail.find(c.detail), std::string::npos)
        << m_prompts.Messages()[0].detail;
    EXPECT_TRUE(m_loader.SymbolTable().Symbols().empty());
  }
}

TEST_F(CoffSymbolTest, AFileWithoutStringTableMayEndAfterItsSymbols) {
  coffwriter::File file = SymbolFile();
  file.symbols = {coffwriter::MakeSymbol("_main", 0x0040, 1)};
  ASSERT_EQ(Load(file), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"_main"});
}

}  // namespace
