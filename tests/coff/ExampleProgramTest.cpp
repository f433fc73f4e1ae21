/*
 * Checks that a program description in text, the parser that turns it into a coffwriter::File and
 * the loader that reads an image back agree. One test loads the shipped image from the source
 * tree; the others feed the parser text from memory and look at its error or at the sections it
 * built.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "coff/CCoffLoader.h"
#include "support/RecordingPrompts.h"
#include "tools/CoffDescription.h"

namespace {

// The shipped example, read back through the loader: the description, the writer and the
// loader must agree on which sections travel and what they hold.
TEST(ExampleProgram, LoadsTheSectionsItsSourceDescribes) {
  RecordingPrompts prompts;
  CCoffLoader loader(prompts);
  loader.m_strPath = KESTRIN_SOURCE_DIR "/examples/blink.out";
  ASSERT_EQ(loader.Load(), 1) << (prompts.Texts().empty() ? "" : prompts.Texts().front());
  EXPECT_EQ(loader.m_wordImage.SectionCount(), 4);  // .bss has no data, .dpage is on page 1
  EXPECT_EQ(loader.EntryPoint(), 0x0100u);

  // Listed in the order of the loader's records, since both are walked in step. The end is checked
  // before each access and again after the loop, so a missing and an extra record both fail.
  const struct {
    uint16_t size;
    uint16_t address;
  } expected[] = {{16, 0x0000}, {450, 0x0100}, {200, 0x2000}, {1, 0x3000}};
  CWordImage::Iterator record = loader.m_wordImage.begin();
  for (const auto& section : expected) {
    ASSERT_NE(record, loader.m_wordImage.end());
    EXPECT_EQ(record->words.size(), section.size);
    EXPECT_EQ(record->address, section.address);
    ++record;
  }
  EXPECT_EQ(record, loader.m_wordImage.end());
  EXPECT_EQ(loader.m_wordImage.Words().back(), 0x0102);
}

TEST(CoffDescription, MalformedLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"words 1 2\n", "line 1: \"words\" before the first section"},
      {"section .text address 0x100\nwords 0x10000\n", "line 2: malformed"},
      {"section .text address 0x100\n\nramp 70000 0 1\n", "line 3: malformed"},
      {"section .text address zz\n", "line 1: malformed"},
      {"section .verylongname\n", "line 1: malformed"},
      {"section .bss\nwords 1\nreserve 4\n", "line 3: malformed"},
      {"section .x\njump 4\n", "line 2: unknown statement \"jump\""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    coffwriter::File file;
    std::string error;
    EXPECT_FALSE(coffdescription::Parse(in, file, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(CoffDescription, RampAndReserveBuildTheirSections) {
  std::istringstream in(
      "entry 0x40\nsection .t address 0x10 flags 0x20\nramp 3 0xFFFE 1 # wraps\n"
      "section .b address 0x20 flags 0x80\nreserve 8\n");
  coffwriter::File file;
  std::string error;
  ASSERT_TRUE(coffdescription::Parse(in, file, error)) << error;
  EXPECT_EQ(file.entryPoint, 0x40u);
  ASSERT_EQ(file.sections.size(), 2u);
  EXPECT_EQ(file.sections[0].words, (std::vector<uint16_t>{0xFFFE, 0xFFFF, 0x0000}));
  // A reserved section has a size but no data in the file, so its length is kept in sizeOverride
  // and not in words.
  EXPECT_FALSE(file.sections[1].hasRawData);
  EXPECT_EQ(file.sections[1].sizeOverride, 8u);
}

}  // namespace
