/*
 * Checks the plan made from a word image, a device row and the operator's answer before a run
 * clears anything. Small helpers build the image and the answer, so each table row reads as one
 * situation with the sentence it must give. Plans that may go ahead are compared as whole text,
 * while refused ones are compared by how the refusal starts and by its assurance about the flash.
 * The last test guards the rule that a plan's text names the source of the lock but holds no
 * password.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "programmer/RunPlan.h"

namespace {

using Records = std::vector<std::pair<uint16_t, std::size_t>>;  // address, words

// The fill value does not matter, since the expectations speak only of addresses and word counts.
// Records are appended in the order given, which lets a case list sections out of address order.
CWordImage ImageOf(const Records& records) {
  CWordImage image;
  for (const auto& [address, count] : records) {
    const std::vector<uint16_t> words(count, 0x1234);
    image.Append(address, words);
  }
  return image;
}

// The sector flags keep their defaults, which choose every sector the device has; a test that
// wants fewer clears flags afterwards.
PassWordAnswer Answer(PasswordOrigin origin = PasswordOrigin::DefaultSetting, bool skip = false) {
  PassWordAnswer answer;
  answer.m_bSkipSeperatePass = skip ? 1 : 0;
  answer.lockOrigin = origin;
  return answer;
}

// The first member holds one bit per sector: 0x000F is sectors 0 to 3, 0x0003 is sectors 0 and 1.
constexpr PlanDevice kOpen{0x000F, false};      // the row without code security
constexpr PlanDevice kSecured{0x000F, true};    // a password row of four sectors
constexpr PlanDevice kTwoSector{0x0003, true};  // the password row of two sectors

TEST(RunPlan, SaysWhatWillBeClearedProgrammedAndLockedAndByWhatSource) {
  struct Case {
    const char* name;
    PlanDevice device;
    PassWordAnswer answer;
    Records records;
    std::string text;
  };
  // Named for the sectors that stay chosen: clearing flags 1 and 3 leaves 0 and 2.
  PassWordAnswer sectors0and2 = Answer();
  sectors0and2.m_bFlagS1 = 0;
  sectors0and2.m_bFlagS3 = 0;
  // Ranges include their last word, so 256 words from 0x0100 end at 0x01ff, and a single word is
  // shown without a range. With the skip flag set, the lock depends on the image: 0x80 words from
  // 0x0000 cover 0x0040-0x0043 and count as the file's own lock, one word at 0x0100 does not.
  const Case cases[] = {
      {"no code security",
       kOpen,
       Answer(),
       {{0x0100, 256}},
       "sectors 0, 1, 2, 3 cleared and erased; 0x0100-0x01ff programmed (256 words); no lock "
       "written"},
      {"the default lock",
       kSecured,
       sectors0and2,
       {{0x0000, 1}, {0x8000, 4}},
       "sectors 0, 2 cleared and erased; 0x0000, 0x8000-0x8003 programmed (5 words); locked "
       "with the \"Default Password\" setting"},
      {"typed words",
       kSecured,
       Answer(PasswordOrigin::Typed),
       {{0x0100, 2}},
       "sectors 0, 1, 2, 3 cleared and erased; 0x0100-0x0101 programmed (2 words); locked with "
       "the words typed"},
      {"a passwords file",
       kTwoSector,
       Answer(PasswordOrigin::PasswordsFile),
       {{0x0100, 1}},
       "sectors 0, 1 cleared and erased; 0x0100 programmed (1 word); locked with the words of "
       "the passwords file"},
      {"the file controls the lock and writes it",
       kSecured,
       Answer(PasswordOrigin::Typed, true),
       {{0x0000, 0x80}},
       "sectors 0, 1, 2, 3 cleared and erased; 0x0000-0x007f programmed (128 words); locked "
       "with the file's own words at 0x0040-0x0043"},
      {"the file controls the lock and writes none",
       kSecured,
       Answer(PasswordOrigin::Typed, true),
       {{0x0100, 1}},
       "sectors 0, 1, 2, 3 cleared and erased; 0x0100 programmed (1 word); no lock written"},
      {"an open device may hold anything at 0x0040",
       kOpen,
       Answer(),
       {{0x0040, 4}},
       "sectors 0, 1, 2, 3 cleared and erased; 0x0040-0x0043 programmed (4 words); no lock "
       "written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunPlan plan = PlanRun(ImageOf(c.records), c.device, c.answer);
    EXPECT_TRUE(plan.Sound()) << plan.refusal;
    EXPECT_EQ(plan.Text(), c.text);
  }
}

TEST(RunPlan, RefusesWhatTheHostKnowsIsWrongBeforeAnythingIsCleared) {
  struct Case {
    const char* name;
    PlanDevice device;
    PassWordAnswer answer;
    Records records;
    std::string refusalStart;
  };
  // Leaves sectors 2 and 3, which have nothing in common with the two-sector device's 0 and 1.
  PassWordAnswer onlyTheUpperSectors = Answer();
  onlyTheUpperSectors.m_bFlagS0 = 0;
  onlyTheUpperSectors.m_bFlagS1 = 0;
  // An overlap is reported with the lower section first, even when it was appended last:
  // 0x01ff-0x0200 comes before 0x0200-0x0201. For the password words, only those really written
  // are named: 0x20 words from 0x0030 reach 0x004f and so cover all four, while the last case
  // touches just 0x0043.
  const Case cases[] = {
      {"sectors the device does not have",
       kTwoSector,
       onlyTheUpperSectors,
       {{0x0100, 4}},
       "None of the sectors chosen is on this device"},
      {"overlapping sections",
       kOpen,
       Answer(),
       {{0x0100, 0x100}, {0x0180, 0x10}},
       "Sections of the file overlap: 0x0100-0x01ff and 0x0180-0x018f both write "
       "0x0180-0x018f."},
      {"overlap out of order",
       kOpen,
       Answer(),
       {{0x0200, 2}, {0x01ff, 2}},
       "Sections of the file overlap: 0x01ff-0x0200 and 0x0200-0x0201 both write 0x0200."},
      {"the image over the password words",
       kSecured,
       Answer(),
       {{0x0030, 0x20}},
       "The file writes 0x0040-0x0043, the password locations of this secured device"},
      {"one password word",
       kTwoSector,
       Answer(PasswordOrigin::Typed),
       {{0x0043, 1}},
       "The file writes 0x0043, the password locations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunPlan plan = PlanRun(ImageOf(c.records), c.device, c.answer);
    EXPECT_FALSE(plan.Sound());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the refusal is free to change.
    EXPECT_EQ(plan.refusal.rfind(c.refusalStart, 0), 0u) << plan.refusal;
    EXPECT_NE(plan.refusal.find("The flash was left as it was."), std::string::npos);
  }
}

// The plan names where the lock comes from, never the words.
TEST(RunPlan, NeverShowsAPassword) {
  PassWordAnswer answer = Answer(PasswordOrigin::Typed);
  answer.m_strPass4 = "BEEF";
  answer.m_strPass5 = answer.m_strPass6 = answer.m_strPass7 = "BEEF";
  const RunPlan plan = PlanRun(ImageOf({{0x0100, 1}}), kSecured, answer);
  // Both spellings are searched because the plan prints its hexadecimal words in lower case. The
  // image's one address, 0x0100, cannot match by chance.
  EXPECT_EQ(plan.Text().find("beef"), std::string::npos);
  EXPECT_EQ(plan.Text().find("BEEF"), std::string::npos);
  EXPECT_EQ(std::string(LockSourceName(plan.lock)), "typed");
}

}  // namespace
