/*
 * Feeds typed lines to the password prompt through string streams and checks what it keeps, what
 * it shows and what it refuses. Ask() gathers the result, the passwords, the error and the prompts
 * of one run, so each test needs only the typed text and whether the lock line is wanted.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/CPasswordPrompt.h"

namespace {

struct Asked {
  bool ok = false;
  PasswordsFromFile passwords;
  std::string error;
  std::string prompts;
};

Asked Ask(const std::string& typed, bool askLock) {
  std::istringstream in(typed);
  std::ostringstream out;
  Asked asked;
  asked.ok = CPasswordPrompt(in, out).Ask(askLock, asked.passwords, asked.error);
  asked.prompts = out.str();
  return asked;
}

TEST(PasswordPrompt, TheLockLineIsAskedTwiceAndKeptWhenBothAgree) {
  // The first line is for unlocking. The two lock lines differ only in letter case, which counts
  // as agreement, and the first typing is the one kept.
  const Asked asked = Ask("1 22 333 4444\n0f1e 2d3c 4b5a 6978\n0F1E 2D3C 4B5A 6978\n", true);
  ASSERT_TRUE(asked.ok) << asked.error;
  EXPECT_EQ(*asked.passwords.unlock, (std::array<std::string, 4>{"1", "22", "333", "4444"}));
  EXPECT_EQ(*asked.passwords.lock, (std::array<std::string, 4>{"0f1e", "2d3c", "4b5a", "6978"}));
  EXPECT_NE(asked.prompts.find("Lock passwords again: "), std::string::npos) << asked.prompts;
}

TEST(PasswordPrompt, AnEmptyLineStandsForTheDefaultPassword) {
  // Blanks alone count as empty too, so the second and third lines agree.
  const Asked asked = Ask("\n  \n\n", true);
  ASSERT_TRUE(asked.ok) << asked.error;
  EXPECT_FALSE(asked.passwords.unlock.has_value());
  EXPECT_FALSE(asked.passwords.lock.has_value());
}

TEST(PasswordPrompt, TheLockLineIsNotAskedWhenItPlaysNoPart) {
  const Asked asked = Ask("1 2 3 4\n", false);
  ASSERT_TRUE(asked.ok) << asked.error;
  EXPECT_FALSE(asked.passwords.lock.has_value());
  EXPECT_EQ(asked.prompts.find("Lock"), std::string::npos) << asked.prompts;
}

TEST(PasswordPrompt, BadAnswersAreRefusedWithoutQuotingThem) {
  struct Case {
    const char* typed;
    const char* reason;
  };
  // Input that ends before an expected line is refused, unlike an empty line, which is a valid
  // answer.
  const Case cases[] = {
      {"1 2 3 4\n5 6 7 8\n5 6 7 9\n", "differ"},
      {"1 2 3 4\n5 6 7 8\n\n", "differ"},
      {"1 2 3\n", "four passwords"},
      {"1 2 3 4\n12345 6 7 8\n", "four passwords"},
      {"1 2 3 4\n5 6 7 8\n", "no passwords were typed"},
      {"", "no passwords were typed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Asked asked = Ask(c.typed, true);
    EXPECT_FALSE(asked.ok);
    EXPECT_NE(asked.error.find(c.reason), std::string::npos) << asked.error;
    EXPECT_NE(asked.error.find("nothing was opened"), std::string::npos) << asked.error;
    // "5 6 7" is the common start of both differing lock lines, so it catches either being quoted.
    for (const char* secret : {"12345", "5 6 7"}) {
      EXPECT_EQ(asked.error.find(secret), std::string::npos) << asked.error;
    }
  }
}

}  // namespace
