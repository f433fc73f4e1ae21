/*
 * Checks a simulated board's flash from outside: what it holds after starting from a program file,
 * how it is written out as text and how it compares with a program. The tests build small COFF
 * files in a temporary directory, name one in a BoardConfig, and go on to the flash once Start has
 * succeeded. Refused starts are judged by the false return, a fragment of the error text and what
 * is left on disk. The last tests write the tree of algorithm programs and load it back as a host
 * would.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SimHarness.h"
#include "sim/AlgoImages.h"
#include "sim/CSimCoffReader.h"
#include "sim/FlashVerify.h"
#include "tools/CoffWriter.h"

namespace simtest {
namespace {

// The defaults, flags 0x0020 on page 0, make a section that the board loads into flash. Tests pass
// other flags or page 1 to get sections that must stay out of it.
coffwriter::Section MakeSection(const char* name, uint32_t address, std::vector<uint16_t> words,
                                uint16_t flags = 0x0020, uint8_t page = 0) {
  coffwriter::Section section;
  section.name = name;
  section.virtualAddress = address;
  section.physicalAddress = 0x8000;  // never used for placement
  section.words = std::move(words);
  section.flags = flags;
  section.page = page;
  return section;
}

// A file that cannot be opened reads as an empty string, so compare the result with non-empty
// text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each section probes one loading rule: .text and .table must reach the flash, while .bss (flags
// 0x0080) and .vars (page 1) must leave their addresses erased, reading 0xFFFF.
TEST(SimStartTest, StartsWithTheFlashHoldingTheLoadableSectionsOfAProgram) {
  TempDir dir;
  coffwriter::File file;
  file.sections.push_back(MakeSection(".text", 0x0010, {0x1111, 0x2222, 0x3333}));
  file.sections.push_back(MakeSection(".bss", 0x0100, {0, 0}, 0x0080));
  file.sections.push_back(MakeSection(".vars", 0x0200, {0x4444}, 0x0040, 1));
  file.sections.push_back(MakeSection(".table", 0x2000, {0x5555}, 0x0000));
  ASSERT_TRUE(coffwriter::WriteFile(dir.Path() + "app.out", file));

  sim::BoardConfig config;
  config.baud = 0;
  config.start = sim::StartState::Programmed;
  config.coffPath = dir.Path() + "app.out";
  sim::CSimBoard board(config);
  std::string error;
  ASSERT_TRUE(board.Start(error)) << error;
  EXPECT_EQ(board.FlashWord(0x0010), 0x1111);
  EXPECT_EQ(board.FlashWord(0x0012), 0x3333);
  // The three .text words fill 0x0010 to 0x0012, so this is the first address after them and shows
  // that nothing extra was written.
  EXPECT_EQ(board.FlashWord(0x0013), 0xFFFF);
  // The .bss words are zeros, so loading them by mistake would read 0x0000 here, not the erased
  // value.
  EXPECT_EQ(board.FlashWord(0x0100), 0xFFFF);
  EXPECT_EQ(board.FlashWord(0x0200), 0xFFFF);
  EXPECT_EQ(board.FlashWord(0x2000), 0x5555);
  // All four sections carry 0x8000 as physical address; a loader that placed by it would show up
  // here.
  EXPECT_EQ(board.FlashWord(0x8000), 0xFFFF);
}

// One way to damage a good file: spoil alters the one-section file before it is written, and error
// is a fragment that the message from Start must contain.
struct BadStartCase {
  const char* name;
  std::function<void(coffwriter::File&)> spoil;
  const char* error;
};

class SimBadStartTest : public ::testing::TestWithParam<BadStartCase> {};

// A start file the board cannot take leaves nothing behind: no line, no link.
TEST_P(SimBadStartTest, IsRefusedBeforeTheLineExists) {
  TempDir dir;
  coffwriter::File file;
  file.sections.push_back(MakeSection(".text", 0x0010, {0x1111, 0x2222}));
  GetParam().spoil(file);
  ASSERT_TRUE(coffwriter::WriteFile(dir.Path() + "app.out", file));
  sim::BoardConfig config;
  config.start = sim::StartState::Programmed;
  config.coffPath = dir.Path() + "app.out";
  config.linkPath = dir.Path() + "line";
  sim::CSimBoard board(config);
  std::string error;
  EXPECT_FALSE(board.Start(error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  EXPECT_TRUE(board.DevicePath().empty());
  // lstat looks at the link itself, so even a link whose target is gone would be found; stat would
  // miss it.
  struct stat link;
  EXPECT_NE(::lstat(config.linkPath.c_str(), &link), 0);
}

// The first case puts two words at 0x7FFF, so the second would land on 0x8000, one past the flash.
// The override cases make the headers claim more than the file holds: 500 section headers where
// there is one, for example.
INSTANTIATE_TEST_SUITE_P(
    Files, SimBadStartTest,
    ::testing::Values(
        BadStartCase{"pastTheFlashEnd",
                     [](coffwriter::File& f) { f.sections[0].virtualAddress = 0x7FFF; },
                     "section .text (0x7fff, 2 words) lies outside the flash"},
        BadStartCase{"dataPastTheFileEnd",
                     [](coffwriter::File& f) { f.sections[0].rawDataOffsetOverride = 0x100000; },
                     "runs past the end of the file"},
        BadStartCase{"sizeBeyondTheData",
                     [](coffwriter::File& f) { f.sections[0].sizeOverride = 0xFFFFFFFF; },
                     "runs past the end of the file"},
        BadStartCase{"moreHeadersThanTheFileHolds",
                     [](coffwriter::File& f) { f.sectionCountOverride = 500; },
                     "section headers run past the end"},
        BadStartCase{"wrongVersion", [](coffwriter::File& f) { f.version = 0xC2; },
                     "version word is not 0xC1"},
        BadStartCase{"notLinked",
                     [](coffwriter::File& f) {
                       f.flags = 0;
                       f.optionalHeaderSize = 0;
                     },
                     "not a linked program"}),
    CaseName<BadStartCase>);

TEST(SimStartTest, RefusesAMissingStartFileAndALinkOverSomebodysFile) {
  TempDir dir;
  std::string error;
  sim::BoardConfig missing;
  missing.start = sim::StartState::Programmed;
  missing.coffPath = dir.Path() + "none.out";
  EXPECT_FALSE(sim::CSimBoard(missing).Start(error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // board tries to place its link.
  std::ofstream(dir.Path() + "precious") << "keep me";
  sim::BoardConfig config;
  config.linkPath = dir.Path() + "precious";
  EXPECT_FALSE(sim::CSimBoard(config).Start(error));
  EXPECT_NE(error.find("is not a symbolic link"), std::string::npos) << error;
  EXPECT_EQ(ReadText(dir.Path() + "precious"), "keep me");
}

TEST(SimStartTest, ReplacesAnOldLinkAndRemovesItsOwnOnStop) {
  TempDir dir;
  std::string link = dir.Path() + "ttyKESTRIN";
  // An old symbolic link may be replaced, unlike the regular file in the test above; reading the
  // link back after Start shows it now leads to the board's device.
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  sim::BoardConfig config;
  config.linkPath = link;
  sim::CSimBoard board(config);
  std::string error;
  ASSERT_TRUE(board.Start(error)) << error;
  // readlink adds no terminator; the zeroed buffer and the size less one guarantee there is one.
  char target[256] = {};
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), board.DevicePath());
  board.Stop();
  struct stat gone;
  EXPECT_NE(::lstat(link.c_str(), &gone), 0);
}

TEST(SimFlashFileTest, ListsEverySectorInEightWordLines) {
  TempDir dir;
  sim::BoardConfig config;
  config.din = 0x0810;
  config.lockPasswords = std::array<uint16_t, 4>{0x1111, 0x2222, 0x3333, 0xBEEF};
  sim::CSimBoard board(config);
  std::string error;
  ASSERT_TRUE(board.Start(error)) << error;
  const std::string path = dir.Path() + "flash.txt";
  ASSERT_TRUE(board.WriteFlashFile(path, error)) << error;

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // Two header lines plus two sectors of 0x2000 words at eight a line: 2 + 2 * 1024 = 2050.
  ASSERT_EQ(lines.size(), 2u + 2u * 0x2000 / 8);
  EXPECT_EQ(lines[0], "sector 0 0x0000-0x1FFF");
  EXPECT_EQ(lines[1], "0000: FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF");
  EXPECT_EQ(lines[1 + 8], "0040: 1111 2222 3333 BEEF FFFF FFFF FFFF FFFF");
  EXPECT_EQ(lines[1 + 1024], "sector 1 0x2000-0x3FFF");
  EXPECT_EQ(lines.back(), "3FF8: FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF");
  // The listing must not leave a .tmp file beside the finished one.
  struct stat temporary;
  EXPECT_NE(::stat((path + ".tmp").c_str(), &temporary), 0);

  EXPECT_FALSE(board.WriteFlashFile(dir.Path() + "no/such/dir/flash.txt", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

TEST(SimFlashVerifyTest, SaysWhetherTheFlashHoldsAProgram) {
  TempDir dir;
  coffwriter::File file;
  file.sections.push_back(MakeSection(".text", 0x0010, {0x1111, 0x2222}));
  file.sections.push_back(MakeSection(".bss", 0x0100, {0, 0}, 0x0080));
  file.sections.push_back(MakeSection(".data", 0x2000, {0x3333}, 0x0040));
  ASSERT_TRUE(coffwriter::WriteFile(dir.Path() + "app.out", file));
  // Index 2 is .data, so the order of the sections above matters. The two files differ in this
  // single word, which fixes the address and both values in the mismatch message.
  file.sections[2].words[0] = 0x3330;
  ASSERT_TRUE(coffwriter::WriteFile(dir.Path() + "other.out", file));
  sim::BoardConfig config;
  config.start = sim::StartState::Programmed;
  config.coffPath = dir.Path() + "app.out";
  sim::CSimBoard board(config);
  std::string error;
  ASSERT_TRUE(board.Start(error)) << error;

  std::string line;
  EXPECT_TRUE(sim::VerifyFlash(board, dir.Path() + "app.out", line));
  // Two .text words and one .data word make three; .bss is not loaded and counts neither as words
  // nor as a section.
  EXPECT_EQ(line, "flash holds " + dir.Path() + "app.out (3 words in 2 sections)");
  EXPECT_FALSE(sim::VerifyFlash(board, dir.Path() + "other.out", line));
  EXPECT_EQ(line,
            "flash differs from " + dir.Path() + "other.out at 0x2000: 0x3333, expected 0x3330");
  EXPECT_FALSE(sim::VerifyFlash(board, dir.Path() + "none.out", line));
  // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the message open.
  EXPECT_EQ(line.rfind("flash cannot be compared: cannot open", 0), 0u) << line;
}

// The tree a host reads holds exactly the programs the board compares with.
TEST(SimAlgosTreeTest, HoldsSevenDistinctProgramsThatFitAHostsEchoQueue) {
  TempDir home;
  std::string error;
  ASSERT_TRUE(sim::WriteAlgosTree(home.Path(), error)) << error;
  // A set drops duplicates, so a final size of seven proves that no two programs share an entry
  // point.
  std::set<uint32_t> entryPoints;
  for (const char* path :
       {"Algos/VX7G/Kernel/Kernel.out", "Algos/VX7G/Clear/Clear.out", "Algos/VX7G/Erase/Erase.out",
        "Algos/VX7G/Program/Program.out", "Algos/VX7E/Clear/Clear.out",
        "Algos/VX7E/Erase/Erase.out", "Algos/VX7E/Program/Program.out"}) {
    sim::CScriptHost::Program program;
    ASSERT_TRUE(sim::CScriptHost::LoadProgram(home.Path() + path, program, error)) << error;
    EXPECT_GE(program.sections.size(), 2u) << path;
    size_t bytes = sim::CScriptHost::AlgorithmStream(program).size();
    EXPECT_LT(bytes, 10000u) << path;
    EXPECT_GE(bytes, 400u) << path;
    // Only the low 16 bits are compared, so entry points that differ just above them would count
    // as equal and fail the test.
    entryPoints.insert(program.entryPoint & 0xFFFF);
  }
  EXPECT_EQ(entryPoints.size(), 7u);
}

TEST(SimAlgosTreeTest, SaysWhyItCannotWriteTheTree) {
  TempDir dir;
  // A regular file stands where the tree's root should be, so no directory can be created beneath
  // it.
  std::ofstream(dir.Path() + "file") << "x";
  std::string error;
  EXPECT_FALSE(sim::WriteAlgosTree(dir.Path() + "file/", error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
}  // namespace simtest
