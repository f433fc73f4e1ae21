/*
 * Checks a number source that hands out the numbers of a text file, one per line. List writes the
 * file and builds the rule pointing at it; the test makes a source from that rule and calls
 * Reserve, Return and Peek against the files on disk. What has been given is recorded beside the
 * list, in a file with .state added to its name, so the tests look at both files: the list has to
 * keep its bytes, and a refused list has to leave no state behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "programmer/CNumberList.h"
#include "programmer/INumberSource.h"
#include "support/TempDir.h"

namespace {

class NumberListTest : public ::testing::Test {
 protected:
  // Binary mode keeps the text byte for byte, so a test can use CR LF or leave off the last line
  // end. The path is the same on each call, which lets a second call replace the list under a
  // source already using it. The temporary stream closes at the end of its statement, so the file
  // is complete on return.
  NumberRule List(const std::string& text, NumberFormat format = NumberFormat::Binary,
                  int words = 4) {
    NumberRule rule;
    rule.format = format;
    rule.words = words;
    rule.source = NumberSourceKind::List;
    rule.listFile = m_dir.Path() + "numbers.txt";
    std::ofstream(rule.listFile, std::ios::binary | std::ios::trunc) << text;
    return rule;
  }
  std::string ListText() const {
    std::ifstream in(m_dir.Path() + "numbers.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Ends at the first empty result, be it a used-up list or an error; m_lastError tells which. The
  // loop tests the optional and not its value, so a number 0 would not end it.
  std::vector<uint64_t> ReserveAll(INumberSource& list) {
    std::vector<uint64_t> numbers;
    std::string error;
    while (std::optional<uint64_t> number = list.Reserve(error)) {
      numbers.push_back(*number);
    }
    m_lastError = error;
    return numbers;
  }

  TempDir m_dir{"number-list-"};
  std::string m_lastError;
};

TEST_F(NumberListTest, GivesTheListInItsOrderThenSaysItIsUsedUpAndNeverChangesTheList) {
  // Both kinds of line end, blanks and a tab around numbers, an empty line and two comment lines.
  // The numbers are out of numeric order, so a source that sorted them would fail.
  const std::string text = "# line 1, batch 7\r\n  1005\r\n\r\n1001\n\t1003  \n# end\n42\n";
  const NumberRule rule = List(text);
  const std::unique_ptr<INumberSource> list = MakeNumberSource(rule);
  std::string error;
  NumberStock stock;
  ASSERT_TRUE(list->Peek(stock, error)) << error;
  EXPECT_EQ(stock.summary, "the list " + rule.listFile + ": 4 numbers, next 1005, 4 left");
  EXPECT_FALSE(std::filesystem::exists(rule.listFile + ".state")) << "a look creates nothing";

  EXPECT_EQ(ReserveAll(*list), (std::vector<uint64_t>{1005, 1001, 1003, 42}));
  EXPECT_NE(m_lastError.find("every number of the list " + rule.listFile + " has been given"),
            std::string::npos)
      << m_lastError;
  EXPECT_EQ(ReserveAll(*list), std::vector<uint64_t>{}) << "a used-up list stays used up";
  ASSERT_TRUE(list->Peek(stock, error)) << error;
  EXPECT_EQ(stock.left, 0u);
  EXPECT_EQ(ListText(), text);
}

TEST_F(NumberListTest, AFailedBoardsNumberGoesToTheNextBoardAndAKeptOneNever) {
  CNumberList list(List("10\n20\n30\n40\n"));
  std::string error;
  const uint64_t kept = *list.Reserve(error);
  const uint64_t failed = *list.Reserve(error);
  ASSERT_TRUE(list.Return(failed, error)) << error;
  EXPECT_FALSE(list.Return(failed, error)) << "returned twice, it would be given twice";
  EXPECT_FALSE(list.Return(30, error)) << "never given";
  EXPECT_FALSE(list.Return(99, error)) << "not in the list";
  EXPECT_NE(error.find("the number 99 was not given"), std::string::npos) << error;
  EXPECT_EQ(ReserveAll(list), (std::vector<uint64_t>{failed, 30, 40}));
  EXPECT_EQ(kept, 10u);
}

// The engineer may add numbers while a station runs, or reorder the list: a number kept by a
// board is never given again, and the new ones come after those given back.
TEST_F(NumberListTest, AnEditedListNeverGivesAKeptNumberAgain) {
  CNumberList list(List("1\n2\n3\n"));
  std::string error;
  ASSERT_TRUE(list.Reserve(error));
  ASSERT_TRUE(list.Reserve(error));
  ASSERT_TRUE(list.Return(2, error)) << error;
  // The file changes but the source is the same object, so it has to read the list anew. By now 1
  // is kept and 2 is returned; the new order 3, 2, 1, 7 therefore yields 3, 2, 7.
  List("3\n2\n1\n7\n");
  EXPECT_EQ(ReserveAll(list), (std::vector<uint64_t>{3, 2, 7}));
}

// A list in doubt is refused whole, naming the line, before any number is given from it.
TEST_F(NumberListTest, ABadListIsRefusedNamingItsLine) {
  struct Case {
    const char* what;
    const char* text;
    NumberFormat format;
    int words;
    const char* error;
  };
  // Where a good line comes first, as with 1 before 65536, the refusal shows that the whole list
  // is checked before a number goes out. 18446744073709551616 is 2^64, one more than a uint64_t
  // can hold. A last line without a line end is refused because 70 may be the front part of a
  // longer number.
  const Case cases[] = {
      {"a number twice", "5\n6\n# x\n5\n", NumberFormat::Binary, 1,
       "line 4: 5 is in the list already (line 1)"},
      {"too large for its words", "1\n65536\n", NumberFormat::Binary, 1,
       "line 2: 65536 is larger than 1 word(s) of binary can hold (65535)"},
      {"too large for bcd", "99999999\n100000000\n", NumberFormat::Bcd, 2,
       "line 2: 100000000 is larger than 2 word(s) of bcd can hold (99999999)"},
      {"too large for any words", "18446744073709551616\n", NumberFormat::Binary, 4,
       "line 1: 18446744073709551616 is larger than"},
      {"hexadecimal", "0x10\n", NumberFormat::Binary, 4, "line 1: \"0x10\" is not a decimal"},
      {"negative", "-5\n", NumberFormat::Binary, 4, "line 1: \"-5\" is not a decimal"},
      {"two on a line", "1 2\n", NumberFormat::Binary, 4, "line 1: \"1 2\" is not a decimal"},
      {"cut halfway through its last line", "7001\n70", NumberFormat::Binary, 4,
       "line 2: the last line has no line end"},
      {"a comment after it", "12 # first\n", NumberFormat::Binary, 4,
       "line 1: \"12 # first\" is not a decimal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NumberRule rule = List(c.text, c.format, c.words);
    CNumberList list(rule);
    std::string error;
    NumberStock stock;
    EXPECT_FALSE(list.Peek(stock, error));
    EXPECT_NE(error.find("the list " + rule.listFile + ", " + c.error), std::string::npos) << error;
    EXPECT_FALSE(list.Reserve(error));
    EXPECT_FALSE(std::filesystem::exists(rule.listFile + ".state"));
  }
}

TEST_F(NumberListTest, AMissingListOrAStateItCannotReadStopsInsteadOfStartingAgain) {
  NumberRule rule = List("1\n2\n");
  std::string error;
  // In turn: an empty file, text that is not JSON, a "given" that is not an array, a negative
  // number, and an array in place of an object. The list is good each time, so the refusal comes
  // from the state; starting afresh could give 1 and 2 a second time.
  for (const char* state : {"", "garbage", "{\"given\": 5}", "{\"given\": [-1]}", "[]"}) {
    SCOPED_TRACE(state);
    std::ofstream(rule.listFile + ".state", std::ios::trunc) << state;
    CNumberList list(rule);
    EXPECT_FALSE(list.Reserve(error));
    EXPECT_NE(error.find("state " + rule.listFile + ".state cannot be used"), std::string::npos)
        << error;
  }
  rule.listFile = m_dir.Path() + "none.txt";
  EXPECT_FALSE(CNumberList(rule).Reserve(error));
  EXPECT_NE(error.find("none.txt cannot be used: it is not there"), std::string::npos) << error;
}

}  // namespace
