#pragma once

#include <array>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "programmer/CPasswordsFile.h"

// Asks for the passwords at a terminal, a line each: the unlock passwords, then the lock
// passwords twice, since a typing slip that nobody sees there would lock a board with words
// nobody knows. An empty line stands for the default password, as a missing line of a
// passwords file does. Hiding what is typed is the caller's part (terminal::EchoOff).
class CPasswordPrompt {
 public:
  // Prompts go to out; both streams must outlive the prompt.
  CPasswordPrompt(std::istream& in, std::ostream& out);

  // askLock: false when the lock passwords play no part (--same-password, --skip-password).
  // false with a reason (never quoting what was typed) on a malformed or mismatched answer.
  bool Ask(bool askLock, PasswordsFromFile& passwords, std::string& error);

 private:
  using Words = std::optional<std::array<std::string, 4>>;
  bool AskLine(const char* prompt, Words& words, std::string& error);

  std::istream& m_in;
  std::ostream& m_out;
};
