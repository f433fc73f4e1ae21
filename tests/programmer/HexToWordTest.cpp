#include <gtest/gtest.h>

#include "programmer/HexToWord.h"

namespace {

struct HexCase {
  const char* text;
  uint16_t word;
};

TEST(HexToWord, ReadsThePasswordTextsAsTheyArePrefixed) {
  const HexCase cases[] = {
      {"0xa5c3", 0xA5C3},   // the usual password
      {"0xA5c3", 0xA5C3},   // case plays no part
      {"0xFFFF", 0xFFFF},   //
      {"0x", 0x0000},       // an empty field
      {"0x7", 0x0007},      // one digit is right-aligned
      {"0x12345", 0x2345},  // only the last four digits count
      {"0x1g2", 0x0102},    // a non-digit weighs as a zero in its place
      {"0x0010", 0x0010},   //
      {"", 0x0000},         //
  };
  for (const HexCase& c : cases) {
    EXPECT_EQ(HexToWord(c.text), c.word) << '"' << c.text << '"';
  }
}

TEST(HexToWord, NullGivesZero) {
  EXPECT_EQ(HexToWord(nullptr), 0);
}

}  // namespace
