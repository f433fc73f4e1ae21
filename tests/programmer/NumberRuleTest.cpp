/*
 * Checks how a number becomes the 16-bit words stored in a board's image, and how a counter file
 * gives such numbers out. The encoding and image tests are plain calls. The counter tests share a
 * fixture whose Counter builds a rule on a file in a temporary folder; that file does not exist
 * until the counter or the test writes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "programmer/CNumberCounter.h"
#include "programmer/NumberRule.h"
#include "programmer/RunPlan.h"
#include "support/TempDir.h"

namespace {

NumberRule Rule(NumberFormat format, int words, WordOrder order = WordOrder::LowFirst) {
  NumberRule rule;
  rule.format = format;
  rule.words = words;
  rule.order = order;
  return rule;
}

TEST(NumberRule, EachFormatWritesItsWordsInTheRulesOrder) {
  struct Case {
    const char* name;
    NumberRule rule;
    uint64_t number;
    std::vector<uint16_t> words;
  };
  // Binary splits 0x12345678 into 0x5678 and 0x1234. Bcd puts four decimal digits in a word, so
  // the decimal 12345678 gives the same two words. Ascii spends a word on each digit and fills the
  // front with '0'. LowFirst puts the least significant word first, which turns 123 into '3', '2',
  // '1'.
  const Case cases[] = {
      {"binary low first", Rule(NumberFormat::Binary, 2), 0x12345678, {0x5678, 0x1234}},
      {"binary high first",
       Rule(NumberFormat::Binary, 2, WordOrder::HighFirst),
       0x12345678,
       {0x1234, 0x5678}},
      {"binary, every bit of four words",
       Rule(NumberFormat::Binary, 4),
       0xFFFFFFFFFFFFFFFF,
       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {"binary, leading zero words", Rule(NumberFormat::Binary, 3), 7, {7, 0, 0}},
      {"bcd", Rule(NumberFormat::Bcd, 2), 12345678, {0x5678, 0x1234}},
      {"bcd, zeros kept", Rule(NumberFormat::Bcd, 2), 1002, {0x1002, 0x0000}},
      {"bcd high first", Rule(NumberFormat::Bcd, 2, WordOrder::HighFirst), 9, {0x0000, 0x0009}},
      {"ascii as text",
       Rule(NumberFormat::AsciiDigits, 4, WordOrder::HighFirst),
       42,
       {'0', '0', '4', '2'}},
      {"ascii low first", Rule(NumberFormat::AsciiDigits, 3), 123, {'3', '2', '1'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeNumber(c.rule, c.number), c.words);
  }
  // The limit follows from the digits a word holds: two bcd words of four digits make eight nines,
  // four ascii words of one digit make four nines.
  EXPECT_EQ(LargestNumber(NumberFormat::Binary, 1), 0xFFFFu);
  EXPECT_EQ(LargestNumber(NumberFormat::Bcd, 2), 99999999u);
  EXPECT_EQ(LargestNumber(NumberFormat::AsciiDigits, 4), 9999u);
}

TEST(NumberRule, ABoardsImageHoldsItsNumberAsOneMoreRecordThePlanAccepts) {
  CWordImage image;
  image.Append(0x0100, std::vector<uint16_t>(16, 0x1234));
  const CWordImage board = ImageWithNumber(image, 0x3F00, {0x0042, 0x0000});
  ASSERT_EQ(board.SectionCount(), 2);
  EXPECT_EQ(board.Words().back(), 0x0000);
  const RunPlan plan = PlanRun(board, PlanDevice{0x000F, false}, PassWordAnswer{});
  EXPECT_TRUE(plan.Sound()) << plan.refusal;
  // 16 words of the image plus 2 of the number.
  EXPECT_EQ(plan.words, 18u);
}

class NumberCounterTest : public ::testing::Test {
 protected:
  NumberRule Counter(uint64_t start, uint64_t step, uint64_t last) const {
    NumberRule rule = Rule(NumberFormat::Binary, 4);
    rule.counterFile = m_dir.Path() + "serial.counter";
    rule.start = start;
    rule.step = step;
    rule.last = last;
    return rule;
  }
  std::vector<uint64_t> ReserveAll(CNumberCounter& counter) {
    std::vector<uint64_t> numbers;
    std::string error;
    while (std::optional<uint64_t> number = counter.Reserve(error)) {
      numbers.push_back(*number);
    }
    m_lastError = error;
    return numbers;
  }

  TempDir m_dir{"number-counter-"};
  std::string m_lastError;
};

TEST_F(NumberCounterTest, GivesEachNumberOnceUpToTheLastThenSaysSo) {
  // The last number is a bound and need not be in the series: after 30 would come 35, which is
  // above 31, so 30 ends it.
  CNumberCounter counter(Counter(10, 5, 31));
  EXPECT_EQ(ReserveAll(counter), (std::vector<uint64_t>{10, 15, 20, 25, 30}));
  EXPECT_NE(m_lastError.find("every number of the counter"), std::string::npos) << m_lastError;
  EXPECT_EQ(ReserveAll(counter), std::vector<uint64_t>{}) << "a used-up counter stays used up";
}

TEST_F(NumberCounterTest, AFailedBoardsNumberGoesToTheNextBoardAndASucceededOneNever) {
  CNumberCounter counter(Counter(1, 1, 5));
  std::string error;
  const uint64_t passed = *counter.Reserve(error);
  const uint64_t failed = *counter.Reserve(error);
  ASSERT_TRUE(counter.Return(failed, error)) << error;
  NumberStock stock;
  ASSERT_TRUE(counter.Peek(stock, error)) << error;
  EXPECT_EQ(stock.next, failed);
  // 2 is back, and 3, 4 and 5 have not been given yet.
  EXPECT_EQ(stock.left, 4u);
  EXPECT_EQ(*counter.Reserve(error), failed);
  const std::vector<uint64_t> rest = ReserveAll(counter);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), passed), 0);
  EXPECT_EQ(rest, (std::vector<uint64_t>{3, 4, 5}));
}

TEST_F(NumberCounterTest, ANumberItDidNotGiveCannotBeReturned) {
  CNumberCounter counter(Counter(1, 2, 9));
  std::string error;
  ASSERT_TRUE(counter.Reserve(error));
  // The series is 1, 3, 5, 7, 9 and just 1 has been given: 3 is still to come, 2 lies between two
  // steps, and 11 is past the last.
  for (uint64_t number : {uint64_t{3}, uint64_t{2}, uint64_t{11}}) {
    EXPECT_FALSE(counter.Return(number, error)) << number;
  }
  ASSERT_TRUE(counter.Return(1, error)) << error;
  EXPECT_FALSE(counter.Return(1, error)) << "returned twice, it would be given twice";
}

TEST_F(NumberCounterTest, ACounterFileItCannotReadStopsInsteadOfStartingAgain) {
  const NumberRule rule = Counter(100, 1, 200);
  // For a counter from 100 to 200: an empty file, a next below the start, a missing returned list,
  // a returned 300 above the last, and text that is not JSON. Taking one of these for a new
  // counter would give numbers from 100 again. A file that does not exist is a different case: the
  // tests above begin with none and get the start number.
  for (const char* text : {"", "{\"next\": 5, \"returned\": []}", "{\"next\": 150}",
                           "{\"next\": 150, \"returned\": [300]}", "garbage"}) {
    SCOPED_TRACE(text);
    std::ofstream(rule.counterFile, std::ios::trunc) << text;
    CNumberCounter counter(rule);
    std::string error;
    EXPECT_FALSE(counter.Reserve(error));
    EXPECT_NE(error.find("cannot be used"), std::string::npos) << error;
  }
}

}  // namespace
