/*
 * Checks CCoffLoader from outside: a test describes an object file with coffwriter, stores it in a
 * temporary directory, loads it, and compares the word image, the messages and the loader's fields
 * with expected values. Many expectations are whole-vector comparisons with kTwoSectionImage, the
 * result of loading TwoSectionFile. Damaged files are mostly made from that same sound file by
 * overriding a header field or cutting its bytes. One loader and one recorder serve a whole test,
 * so loading several files in a row also shows that nothing carries over, while messages pile up
 * until the test clears them.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coff/CCoffLoader.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"
#include "tools/CoffWriter.h"

namespace {

// The expected messages are spelled out in full because the tests compare whole texts; a changed
// word or line break fails them.
const char kWrongMagic[] =
    "File contains the wrong magic number.\nIt's not in KORVAN Fix Point Assembly format\n"
    "Conversion aborted\n";
const char kUnresolved[] = "File contains unresolved external references\nConversion aborted\n";
const char kNotLinked[] = "\nConversion aborted: This file is not linked\n";
const char kDamaged[] = "File is truncated or damaged.\nConversion aborted\n";

// Both addresses get the same value, so a test that cares which of the two reaches the image has
// to set them apart afterwards, as AddressWordIsTheVirtualAddress does.
coffwriter::Section MakeSection(const std::string& name, uint16_t flags,
                                std::vector<uint16_t> words, uint32_t address = 0x0100) {
  coffwriter::Section section;
  section.name = name;
  section.flags = flags;
  section.words = std::move(words);
  section.virtualAddress = address;
  section.physicalAddress = address;
  return section;
}

// The file has 22 bytes of file header, 28 of optional header, two section headers of 40 and five
// data words: 140 bytes in all. Any change to it has to be matched in kTwoSectionImage.
coffwriter::File TwoSectionFile() {
  coffwriter::File file;
  file.entryPoint = 0x0040;
  file.sections.push_back(MakeSection(".text", 0x0020, {0x1111, 0x2222, 0x3333}, 0x0040));
  file.sections.push_back(MakeSection(".data", 0x0040, {0xAAAA, 0xBBBB}, 0x0200));
  return file;
}

// Nine words: 2 + 3 for .text and 2 + 2 for .data. Section names and flags leave no trace in the
// image.
const std::vector<uint16_t> kTwoSectionImage = {3, 0x0040, 0x1111, 0x2222, 0x3333,
                                                2, 0x0200, 0xAAAA, 0xBBBB};

// Walks the image the way every reader does (size word, address word, size data words) and
// says how many records it holds, or nothing when the words do not add up.
std::optional<int> RecordCount(const std::vector<uint16_t>& image) {
  size_t at = 0;
  int records = 0;
  while (at < image.size()) {
    // Tested before stepping, so the index never passes the end and the subtraction can't wrap.
    // The nine words of kTwoSectionImage go 9 >= 5, then 4 >= 4, and give 2 records; {3, 0x0040,
    // 0x1111} fails at 3 < 5. A lone size word at the end fails too, even if it is 0, because its
    // address word is absent. An empty image holds 0 records.
    if (image.size() - at < 2u + image[at]) {
      return std::nullopt;
    }
    at += 2u + image[at];
    ++records;
  }
  return records;
}

class CoffLoaderTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no path is built on an empty
  // directory name.
  void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

  // The default name is reused, so in a loop each case replaces the file of the case before it.
  std::string Write(const coffwriter::File& file, const std::string& name = "image.out") {
    const std::string path = PathOf(name);
    // A fatal assertion returns without a value and so compiles only in a void function; here a
    // failed write is reported and the test goes on.
    EXPECT_TRUE(coffwriter::WriteFile(path, file)) << path;
    return path;
  }

  std::string WriteBytes(const std::vector<uint8_t>& bytes, const std::string& name = "raw.out") {
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    // The stream closes as the function returns, before the caller can load the file.
    return path;
  }

  // Works on the fixture's one loader, so a second call in a test starts with whatever the first
  // left in it.
  int Load(const std::string& path) {
    m_loader.m_strPath = path;
    return m_loader.Load();
  }

  // A failed load must still leave an image that a reader can walk without running off it.
  void ExpectWalkableImage() {
    const std::optional<int> records = RecordCount(m_loader.m_wordImage.Words());
    // A fatal failure here leaves only this helper, not the calling test, but it does keep the
    // empty optional from being dereferenced below.
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(*records, m_loader.m_wordImage.SectionCount());
  }

  // The order of these members matters: m_dir is initialized from m_temp, and m_loader is built on
  // m_prompts, which has to exist before it and outlive it.
  TempDir m_temp{"coff-test-"};
  std::filesystem::path m_dir{m_temp.Path()};
  RecordingPrompts m_prompts;
  CCoffLoader m_loader{m_prompts};
};

TEST_F(CoffLoaderTest, LinkedFileYieldsLoadableSectionsInHeaderOrder) {
  coffwriter::File file = TwoSectionFile();
  coffwriter::Section bss = MakeSection(".bss", 0x0080, {0, 0, 0, 0});
  bss.hasRawData = false;
  // Flags 0x0040 would be loaded from page 0, so the page alone keeps this section out.
  coffwriter::Section page1 = MakeSection(".xdata", 0x0040, {0x5555});
  page1.page = 1;
  // Puts .bss between the two loadable sections, so the loader has to skip a header and still go
  // on to .data.
  file.sections.insert(file.sections.begin() + 1, bss);
  file.sections.push_back(page1);

  EXPECT_EQ(Load(Write(file)), 1);
  EXPECT_TRUE(m_prompts.Messages().empty());
  EXPECT_EQ(m_loader.m_wordImage.SectionCount(), 2);
  EXPECT_EQ(m_loader.m_wordImage.Words(), kTwoSectionImage);
  // Counts the headers in the file, the skipped ones included, whereas SectionCount() counts the
  // records in the image.
  EXPECT_EQ(m_loader.m_nSectionHeaders, 4);
  EXPECT_EQ(m_loader.m_bError, 0);
}

// The size is in 16-bit words, and the section really stores that many.
struct SelectionCase {
  uint16_t flags;
  uint32_t size;
  uint8_t page;
  bool selected;
};

TEST_F(CoffLoaderTest, SelectsByFlagsSizeAndPage) {
  // A section is taken when it is on page 0, is not empty, and has either no flags at all or at
  // least one accepted flag. An accepted flag outweighs a refused one: 0x0080 alone is left out,
  // but 0x00A0, which is 0x0080 with 0x0020, is loaded. Page 1 or 2 rules a section out even with
  // 0x0020 set.
  const SelectionCase cases[] = {
      {0x0000, 2, 0, true},  {0x0000, 2, 1, false}, {0x0020, 2, 0, true},  {0x0020, 2, 1, false},
      {0x0020, 2, 2, false}, {0x0040, 2, 0, true},  {0x0004, 2, 0, true},  {0x0008, 2, 0, true},
      {0x0100, 2, 0, true},  {0x0200, 2, 0, true},  {0x0400, 2, 0, true},  {0x0080, 2, 0, false},
      {0x0001, 2, 0, false}, {0x0002, 2, 0, false}, {0x0010, 2, 0, false}, {0x0013, 2, 0, false},
      {0x0800, 2, 0, false}, {0x0820, 2, 0, true},  {0x8000, 2, 0, false}, {0x00A0, 2, 0, true},
      {0x0020, 0, 0, false}, {0x0000, 0, 0, false}, {0x0040, 0, 0, false},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << " size " << std::dec
                                      << c.size << " page " << int{c.page});
    coffwriter::File file;
    std::vector<uint16_t> words(c.size, 0x7777);
    file.sections.push_back(MakeSection("s", c.flags, words, 0x0300));
    file.sections.back().page = c.page;

    // Leaving a section out is no error: the load succeeds without a message even when the image
    // ends up empty.
    EXPECT_EQ(Load(Write(file)), 1);
    if (c.selected) {
      std::vector<uint16_t> record = {static_cast<uint16_t>(c.size), 0x0300};
      record.insert(record.end(), words.begin(), words.end());
      EXPECT_EQ(m_loader.m_wordImage.Words(), record);
      EXPECT_EQ(m_loader.m_wordImage.SectionCount(), 1);
    } else {
      EXPECT_TRUE(m_loader.m_wordImage.Words().empty());
      EXPECT_EQ(m_loader.m_wordImage.SectionCount(), 0);
    }
  }
  EXPECT_TRUE(m_prompts.Messages().empty());
}

// The physical addresses, 0x8000 and 0x0000, differ from the virtual ones, so taking the wrong
// field would show. 0x8123 also checks that an address with its top bit set comes through
// unchanged.
TEST_F(CoffLoaderTest, AddressWordIsTheVirtualAddress) {
  coffwriter::File file;
  file.sections.push_back(MakeSection(".text", 0x0020, {0x0001}));
  file.sections.back().physicalAddress = 0x8000;
  file.sections.back().virtualAddress = 0x0040;
  file.sections.push_back(MakeSection(".data", 0x0040, {0x0002}));
  file.sections.back().physicalAddress = 0x0000;
  file.sections.back().virtualAddress = 0x8123;

  ASSERT_EQ(Load(Write(file)), 1);
  EXPECT_EQ(m_loader.m_wordImage.Words(),
            (std::vector<uint16_t>{1, 0x0040, 0x0001, 1, 0x8123, 0x0002}));
}

// The link carries 16-bit addresses: a section at 0x10000 was once written over 0x0000, the
// reset vector, and the run reported success.
TEST_F(CoffLoaderTest, SectionsOutsideTheSixteenBitAddressSpaceAreRefused) {
  struct Case {
    uint32_t address;
    std::size_t words;
    const char* covers;  // nullptr: loads
  };
  // The last address counts, not the one after it: 17 words at 0xFFF0 end at 0xFFF0 + 16 = 0x10000
  // and are refused, while 16 words end exactly at 0xFFFF and load. 0x3F8123 would look valid if
  // it were cut to 16 bits before the check.
  const Case cases[] = {
      {0x10000, 1, "0x10000 to 0x10000"},
      {0x003F8123, 1, "0x3F8123 to 0x3F8123"},
      {0xFFF0, 17, "0xFFF0 to 0x10000"},
      {0xFFF0, 16, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    m_prompts.Clear();
    coffwriter::File file;
    file.sections.push_back(
        MakeSection(".text", 0x0020, std::vector<uint16_t>(c.words, 7), c.address));
    const int loaded = Load(Write(file));
    if (c.covers == nullptr) {
      EXPECT_EQ(loaded, 1);
      EXPECT_TRUE(m_prompts.Messages().empty());
      continue;
    }
    EXPECT_EQ(loaded, 0);
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_EQ(m_prompts.Messages()[0].text,
              "Section .text lies outside the target's address space.\nConversion aborted\n");
    EXPECT_EQ(m_prompts.Messages()[0].detail,
              std::string("It covers ") + c.covers + "; the target's addresses end at 0xFFFF.");
    // The refusal must not leave half a record behind.
    ExpectWalkableImage();
  }
}

TEST_F(CoffLoaderTest, DataWordsAreLowByteFirst) {
  coffwriter::File file;
  file.sections.push_back(MakeSection(".text", 0x0020, {0x1234}, 0x0040));
  std::vector<uint8_t> bytes = coffwriter::Build(file);
  // With one section the data follows the file header, the optional header and a single section
  // header, at byte 90. The size check guards this sum against a change of layout in the writer.
  const size_t dataOffset = 22 + 28 + 40;
  ASSERT_EQ(bytes.size(), dataOffset + 2);
  // The two bytes are set by hand, so the result doesn't depend on the byte order the writer uses.
  bytes[dataOffset] = 0x34;
  bytes[dataOffset + 1] = 0x12;

  ASSERT_EQ(Load(WriteBytes(bytes)), 1);
  EXPECT_EQ(m_loader.m_wordImage.Words(), (std::vector<uint16_t>{1, 0x0040, 0x1234}));
}

TEST_F(CoffLoaderTest, EntryPointIsTheOptionalHeaderField) {
  coffwriter::File file = TwoSectionFile();
  // Needs all 32 bits, so a truncated field would show. The 16-bit limit put on sections is not
  // applied to the entry point.
  file.entryPoint = 0x89AB0123;
  ASSERT_EQ(Load(Write(file)), 1);
  EXPECT_EQ(m_loader.EntryPoint(), 0x89AB0123u);
}

TEST_F(CoffLoaderTest, LargerOptionalHeaderMovesTheSectionHeaders) {
  coffwriter::File file = TwoSectionFile();
  file.optionalHeaderSize = 40;
  file.entryPoint = 0x0123;
  std::vector<uint8_t> bytes = coffwriter::Build(file);
  // Section headers start at 22 + 40 = 62 rather than at the usual 22 + 28 = 50. This proves the
  // writer really moved them before the loader is tried.
  ASSERT_EQ(bytes[62], '.');  // the first section header's name

  ASSERT_EQ(Load(WriteBytes(bytes)), 1);
  EXPECT_EQ(m_loader.m_nOptHeaderSize, 40u);
  EXPECT_EQ(m_loader.m_wordImage.Words(), kTwoSectionImage);
  EXPECT_EQ(m_loader.EntryPoint(), 0x0123u);
}

// The messages are listed in the order they must appear; the image is what the loader holds after
// the failed load.
struct HeaderFaultCase {
  const char* what;
  uint16_t version;
  uint16_t flags;
  uint16_t optionalHeaderSize;
  std::vector<std::string> messages;
  std::vector<uint16_t> image;
};

// The checks of a file of this format report and carry on, so the sections are still read
// (from offset 22 when there is no optional header) and the messages come in a fixed order. A
// wrong version word ends the load: the rest of such a file means nothing here.
TEST_F(CoffLoaderTest, HeaderFaultsAreAllReportedInOrder) {
  // Version 0xC1 is accepted, and a clear 0x0002 flag brings the unresolved message. 0xFFFD has
  // every flag but that one, and with no optional header the last row would earn all three
  // messages, yet the version word stops the load after the first.
  const HeaderFaultCase cases[] = {
      {"wrong magic", 0xC2, 0x0002, 28, {kWrongMagic}, {}},
      {"unresolved", 0xC1, 0x0000, 28, {kUnresolved}, kTwoSectionImage},
      {"not linked", 0xC1, 0x0002, 0, {kNotLinked}, kTwoSectionImage},
      {"unlinked object", 0xC1, 0x0000, 0, {kUnresolved, kNotLinked}, kTwoSectionImage},
      {"all three", 0x0000, 0xFFFD, 0, {kWrongMagic}, {}},
  };
  for (const HeaderFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    m_prompts.Clear();
    coffwriter::File file = TwoSectionFile();
    file.version = c.version;
    file.flags = c.flags;
    file.optionalHeaderSize = c.optionalHeaderSize;

    EXPECT_EQ(Load(Write(file)), 0);
    EXPECT_EQ(m_prompts.Texts(), c.messages);
    for (const RecordingPrompts::Shown& shown : m_prompts.Messages()) {
      EXPECT_EQ(shown.kind, MessageKind::Error);
    }
    EXPECT_EQ(m_loader.m_bError, 1);
    EXPECT_EQ(m_loader.m_wordImage.Words(), c.image);
  }
}

// The image is made of the bytes handed over, whatever the file holds by the time they are
// loaded.
TEST_F(CoffLoaderTest, LoadsTheBytesItIsGivenNotTheFileAsItIsNow) {
  const std::string path = Write(TwoSectionFile());
  const FileBytes read = FileBytes::Read(path);
  ASSERT_TRUE(read.Whole()) << read.failure;
  // The replacement has a single one-word section, so reading the path again would give a visibly
  // different image.
  coffwriter::File other;
  other.sections.emplace_back();
  other.sections.back().name = ".text";
  other.sections.back().words = {7};
  ASSERT_TRUE(coffwriter::WriteFile(path, other));
  EXPECT_EQ(m_loader.LoadBytes(read), 1);
  // The path comes along with the bytes; the test never sets it on the loader.
  EXPECT_EQ(m_loader.m_strPath, path);
  EXPECT_EQ(m_loader.m_wordImage.Words(), kTwoSectionImage);
}

TEST_F(CoffLoaderTest, UnopenablePathsNameThePathAndTheReason) {
  struct Case {
    std::string path;
    std::string text;
    std::string detail;
  };
  const std::string missing = PathOf("missing.out");
  const Case cases[] = {
      {missing, "ERROR: Unable to open" + missing + "\nConversion aborted",
       "No such file or directory"},
      {"", "ERROR: Unable to open\nConversion aborted", "No such file or directory"},
      {m_dir.string(), "ERROR: Unable to open" + m_dir.string() + "\nConversion aborted",
       "Is a directory"},
  };
  const std::string good = Write(TwoSectionFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Fills the image first, so the zero section count below proves that a failed open clears what
    // the last load left.
    ASSERT_EQ(Load(good), 1);
    m_prompts.Clear();

    EXPECT_EQ(Load(c.path), 0);
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_EQ(m_prompts.Messages()[0].text, c.text);
    EXPECT_EQ(m_prompts.Messages()[0].detail, c.detail);
    EXPECT_EQ(m_prompts.Messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(m_loader.m_strError, c.text);
    EXPECT_EQ(m_loader.m_wordImage.SectionCount(), 0);
  }
}

TEST_F(CoffLoaderTest, ReadOnlyFileLoads) {
  namespace fs = std::filesystem;
  const std::string path = Write(TwoSectionFile());
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Load(path), 1);
  EXPECT_EQ(m_loader.m_wordImage.Words(), kTwoSectionImage);
  // A read-only file cannot be removed on Windows.
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(CoffLoaderTest, LoadingAgainStartsFromScratch) {
  const std::string good = Write(TwoSectionFile(), "good.out");
  coffwriter::File bad = TwoSectionFile();
  bad.version = 0xC2;
  const std::string wrong = Write(bad, "bad.out");

  ASSERT_EQ(Load(good), 1);
  // Adds a record the file doesn't hold; the next load has to drop it rather than append after it.
  m_loader.m_wordImage.Append(0x0040, std::vector<uint16_t>{1, 2, 3, 4});
  EXPECT_EQ(Load(good), 1);
  EXPECT_EQ(m_loader.m_wordImage.Words(), kTwoSectionImage);
  EXPECT_EQ(m_loader.m_wordImage.SectionCount(), 2);

  EXPECT_EQ(Load(wrong), 0);
  EXPECT_EQ(Load(good), 1);
  EXPECT_EQ(m_loader.m_bError, 0);
  // The messages are not cleared in this test, so a count of 1 means that only the wrong file said
  // anything in four loads.
  EXPECT_EQ(m_prompts.Messages().size(), 1u);
}

TEST_F(CoffLoaderTest, SectionWithoutRawDataIsLeftOut) {
  coffwriter::File file = TwoSectionFile();
  // Flags 0x0020, page 0 and a claimed size of 10 would get this section loaded; the absence of
  // raw data is what leaves it out. It sits in the middle, so the section after it must still be
  // found.
  coffwriter::Section empty = MakeSection(".vectors", 0x0020, {}, 0x0000);
  empty.hasRawData = false;
  empty.sizeOverride = 10;
  file.sections.insert(file.sections.begin() + 1, empty);

  EXPECT_EQ(Load(Write(file)), 1);
  EXPECT_TRUE(m_prompts.Messages().empty());
  EXPECT_EQ(m_loader.m_wordImage.Words(), kTwoSectionImage);
  EXPECT_EQ(m_loader.m_wordImage.SectionCount(), 2);
}

// Every byte of this file is needed, so each shorter prefix must be refused, once, without
// letting a word the file does not hold into the image.
TEST_F(CoffLoaderTest, EveryTruncationIsRefused) {
  const std::vector<uint8_t> whole = coffwriter::Build(TwoSectionFile());
  // Runs from the empty file up to 139 of the 140 bytes, so the cuts fall inside each header and
  // inside the data of both sections.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(::testing::Message() << "cut at " << length);
    m_prompts.Clear();
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));

    EXPECT_EQ(Load(WriteBytes(cut)), 0);
    EXPECT_EQ(m_prompts.Texts(), std::vector<std::string>{kDamaged});
    ExpectWalkableImage();
    ASSERT_LE(m_loader.m_wordImage.Words().size(), kTwoSectionImage.size());
    // Whatever was loaded must be the beginning of the full image. Together with the walk above,
    // this means whole records only: .text may be there without .data, but not .data with one of
    // its two words.
    EXPECT_TRUE(std::equal(m_loader.m_wordImage.Words().begin(), m_loader.m_wordImage.Words().end(),
                           kTwoSectionImage.begin()));
  }
}

std::string TooLarge(const std::string& name) {
  return "Section " + name + " is too large.\nConversion aborted\n";
}

// Builds the file in memory just to measure it, which gives the first offset past its end.
uint32_t FileSize(const coffwriter::File& file) {
  return static_cast<uint32_t>(coffwriter::Build(file).size());
}

// Each change is applied to a fresh TwoSectionFile, so the cases don't affect one another.
struct HostileCase {
  const char* what;
  std::function<void(coffwriter::File&)> mutate;
  std::vector<std::string> messages;
};

TEST_F(CoffLoaderTest, HostileSizesAndOffsetsAreRefused) {
  // A size above 65535 doesn't fit the image's 16-bit size word and is refused by name, whatever
  // the file holds. Smaller sizes are checked against the bytes present: .data comes last with 4
  // bytes stored, so a size of 3 words asks for 6 and counts as damage, as does an offset 2 bytes
  // before the end.
  const HostileCase cases[] = {
      {"data starts inside the file and runs past its end",
       [](coffwriter::File& f) { f.sections[1].rawDataOffsetOverride = FileSize(f) - 2; },
       {kDamaged}},
      {"data starts right at the end",
       [](coffwriter::File& f) { f.sections[1].rawDataOffsetOverride = FileSize(f); },
       {kDamaged}},
      {"data offset 2^32-1",
       [](coffwriter::File& f) { f.sections[0].rawDataOffsetOverride = 0xFFFFFFFF; },
       {kDamaged}},
      {"size larger than the words stored",
       [](coffwriter::File& f) { f.sections[1].sizeOverride = 3; },
       {kDamaged}},
      {"size 2^32-1",
       [](coffwriter::File& f) { f.sections[1].sizeOverride = 0xFFFFFFFF; },
       {TooLarge(".data")}},
      {"size 65536",
       [](coffwriter::File& f) { f.sections[0].sizeOverride = 0x10000; },
       {TooLarge(".text")}},
      {"size 65535 with few words stored",
       [](coffwriter::File& f) { f.sections[0].sizeOverride = 0xFFFF; },
       {kDamaged}},
      {"unprintable name",
       [](coffwriter::File& f) {
         // Characters that can't be printed appear as question marks, so a name from the file
         // can't break up the message.
         f.sections[1].name = std::string("\x01x\n", 3);
         f.sections[1].sizeOverride = 0x10000;
       },
       {TooLarge("?x?")}},
      {"empty name",
       [](coffwriter::File& f) {
         // Without a name, the message falls back on the section's index counted from zero, so the
         // second section is #1.
         f.sections[1].name = "";
         f.sections[1].sizeOverride = 0x10000;
       },
       {TooLarge("#1")}},
      {"section count 65535",
       [](coffwriter::File& f) { f.sectionCountOverride = 0xFFFF; },
       {kDamaged}},
      {"section count 65535 and no optional header",
       [](coffwriter::File& f) {
         // The missing optional header is reported first and the load goes on, which is why two
         // messages are expected. The headers then run out long before 65535 sections are read.
         f.sectionCountOverride = 0xFFFF;
         f.optionalHeaderSize = 0;
       },
       {kNotLinked, kDamaged}},
      {"two sections share one block of data",
       [](coffwriter::File& f) {
         // Both sections point at the same 2000 bytes. Each fits in the file by itself, but
         // together with .data they claim 2002 words, or 4004 bytes, from a file of 2174. Without
         // a limit on the total, a small file could fill a huge image.
         f.sections[0].words.assign(1000, 0x5A5A);
         coffwriter::Section copy = f.sections[0];
         copy.hasRawData = false;
         // The data of the first section starts right after the three section headers, at byte
         // 170; the third header is the one for this copy.
         copy.rawDataOffsetOverride = 22 + 28 + 40 * 3;
         f.sections.push_back(copy);
       },
       {kDamaged}},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    m_prompts.Clear();
    coffwriter::File file = TwoSectionFile();
    c.mutate(file);

    EXPECT_EQ(Load(Write(file)), 0);
    EXPECT_EQ(m_prompts.Texts(), c.messages);
    EXPECT_EQ(m_loader.m_bError, 1);
    ExpectWalkableImage();
  }
}

TEST_F(CoffLoaderTest, LargestSectionLoads) {
  coffwriter::File file;
  std::vector<uint16_t> words(0xFFFF);
  for (size_t i = 0; i < words.size(); ++i) {
    // Multiplying by an odd number and keeping 16 bits gives a different value for each index, so
    // a lost, repeated or shifted word shows up in the comparison.
    words[i] = static_cast<uint16_t>(i * 7);
  }
  // 65535 is the largest count the size word can hold, and 0x0001 the highest start at which that
  // many words still fit.
  file.sections.push_back(MakeSection(".text", 0x0020, words, 0x0001));  // ends at 0xFFFF

  ASSERT_EQ(Load(Write(file)), 1);
  ASSERT_EQ(m_loader.m_wordImage.Words().size(), 0xFFFFu + 2);
  EXPECT_EQ(m_loader.m_wordImage.Words()[0], 0xFFFF);
  EXPECT_EQ(m_loader.m_wordImage.Words()[1], 0x0001);
  EXPECT_TRUE(std::equal(words.begin(), words.end(), m_loader.m_wordImage.Words().begin() + 2));
}

// The section count is a signed 16-bit number; one record more would make it negative.
TEST_F(CoffLoaderTest, SectionCountLimit) {
  for (const int count : {32767, 32768}) {
    SCOPED_TRACE(count);
    m_prompts.Clear();
    coffwriter::File file;
    for (int i = 0; i < count; ++i) {
      // Section i holds the single word i at address i, which makes each record three words long
      // and easy to find in the image.
      file.sections.push_back(
          MakeSection("s", 0x0020, {static_cast<uint16_t>(i)}, static_cast<uint32_t>(i)));
    }
    const int result = Load(Write(file));
    if (count == 32767) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(m_prompts.Texts().empty());
      EXPECT_EQ(m_loader.m_wordImage.SectionCount(), 32767);
      // The data word of the last record: 32766 records of three words come before it, then its
      // own size and address.
      EXPECT_EQ(m_loader.m_wordImage.Words()[3 * 32766 + 2], 32766);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(m_prompts.Texts(),
                std::vector<std::string>{"File contains too many sections.\nConversion aborted\n"});
      // The refusal comes at the record that would exceed the limit, so the 32767 before it stay
      // in the image.
      EXPECT_EQ(m_loader.m_wordImage.SectionCount(), 32767);
    }
    ExpectWalkableImage();
  }
}

}  // namespace
