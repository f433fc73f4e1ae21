/*
 * Pins down which texts count as a board password and which of the eight password fields stops a
 * run. Filled() gives an answer with every field valid; each table row then empties one field and
 * sets the two lock options, and FirstRefused must return that field's index or nothing. The last
 * test covers the texts shown to the user, which name the field but must not repeat what was
 * typed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/PasswordRules.h"

namespace {

TEST(PasswordRules, APasswordIsOneToFourHexDigitsAndNeverEmpty) {
  struct Row {
    const char* text;
    bool password;
  };
  const std::vector<Row> table = {
      {"0", true},     {"a5c3", true},  {"BEEF", true}, {"", false},   {"12345", false},
      {"0x12", false}, {"12 4", false}, {"g", false},   {" 1", false},
  };
  for (const Row& row : table) {
    EXPECT_EQ(password_rules::IsPasswordText(row.text), row.password) << '"' << row.text << '"';
  }
}

PassWordAnswer Filled() {
  PassWordAnswer answer;
  for (std::string* text :
       {&answer.m_strPass0, &answer.m_strPass1, &answer.m_strPass2, &answer.m_strPass3,
        &answer.m_strPass4, &answer.m_strPass5, &answer.m_strPass6, &answer.m_strPass7}) {
    *text = "a5c3";
  }
  return answer;
}

// A field the run takes no word from may be anything: the lock fields with "Use Same..." or
// "Skip...", every field on a device without passwords.
TEST(PasswordRules, OnlyAnEmptyFieldTheRunTakesAWordFromIsRefused) {
  struct Row {
    const char* name;
    // A pointer to member lets a row choose the field to empty, so one loop body serves every row.
    std::string PassWordAnswer::*emptied;
    int same;
    int skip;
    bool withPasswords;
    std::optional<std::size_t> refused;
  };
  const std::vector<Row> table = {
      {"unlock 41H", &PassWordAnswer::m_strPass1, 0, 0, true, 1},
      {"lock 43H", &PassWordAnswer::m_strPass7, 0, 0, true, 7},
      {"unlock 40H, lock skipped", &PassWordAnswer::m_strPass0, 0, 1, true, 0},
      {"unlock 40H, same for the lock", &PassWordAnswer::m_strPass0, 1, 0, true, 0},
      {"lock 42H, same for the lock", &PassWordAnswer::m_strPass6, 1, 0, true, std::nullopt},
      {"lock 42H, lock skipped", &PassWordAnswer::m_strPass6, 0, 1, true, std::nullopt},
      {"unlock 40H, no passwords", &PassWordAnswer::m_strPass0, 0, 0, false, std::nullopt},
  };
  for (const Row& row : table) {
    PassWordAnswer answer = Filled();
    // Only this field is bad, so a returned index can come from no other. With m_strPass7 emptied
    // and both options 0 the result is 7; with m_strPass6 emptied and same set to 1 the field is
    // not needed and the result is nullopt.
    answer.*row.emptied = "";
    answer.m_bFlagSamePass = row.same;
    answer.m_bSkipSeperatePass = row.skip;
    EXPECT_EQ(password_rules::FirstRefused(answer, row.withPasswords), row.refused) << row.name;
  }
  EXPECT_EQ(password_rules::FirstRefused(Filled(), true), std::nullopt);
}

TEST(PasswordRules, ARefusalNamesTheFieldAndNeverQuotesItsText) {
  EXPECT_EQ(password_rules::FieldName(1), "the unlock password 41H");
  EXPECT_EQ(password_rules::FieldName(7), "the lock password 43H");
  // Counted from 0, the empty third text gives 2.
  EXPECT_EQ(password_rules::FirstRefused({"1", "22", "", "4"}), 2u);
  EXPECT_EQ(password_rules::FirstRefused({"1", "22", "333", "4444"}), std::nullopt);
  const std::string empty = password_rules::Refusal(password_rules::FieldName(5), "");
  // rfind with position 0 can match only at the very start, so the message has to open with this
  // sentence.
  EXPECT_EQ(empty.rfind("The lock password 41H is empty.", 0), 0u) << empty;
  EXPECT_NE(empty.find("never taken as 0000 or as the default"), std::string::npos) << empty;
  const std::string wrong = password_rules::Refusal(password_rules::FieldName(0), "12z45");
  EXPECT_NE(wrong.find("is not one to four hexadecimal digits"), std::string::npos) << wrong;
  EXPECT_EQ(wrong.find("12z45"), std::string::npos) << wrong;
}

}  // namespace
