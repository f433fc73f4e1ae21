#pragma once

#include <array>
#include <istream>
#include <optional>
#include <string>

#include "platform/IPrompts.h"

// The passwords a bench script hands to a run, read from a file or standard input so that
// they never appear in a process listing. Lines: "unlock XXXX XXXX XXXX XXXX" and
// "lock XXXX XXXX XXXX XXXX"; one to four hexadecimal digits each, as the dialog's fields take
// them. Blank lines and lines starting with '#' are skipped.
struct PasswordsFromFile {
  std::optional<std::array<std::string, 4>> unlock;
  std::optional<std::array<std::string, 4>> lock;
};

class CPasswordsFile {
 public:
  // false with a reason (never quoting a password) on a malformed file.
  static bool Parse(std::istream& in, PasswordsFromFile& passwords, std::string& error);
  // The file at path (UTF-8), with a reason that names it when it cannot be read.
  static bool Read(const std::string& path, PasswordsFromFile& passwords, std::string& error);

  // The dialog's answer a bench gives without the dialog: these sectors, and the words given,
  // with fallback (the "Default Password" setting) in every field of a line they left out.
  // Where the lock came from is the caller's to say.
  static PassWordAnswer Answer(const std::array<int, 4>& sectors, const PasswordsFromFile& given,
                               const std::string& fallback, bool samePassword, bool skipPassword);

  // Exactly four passwords, 40H to 43H, and nothing after them.
  static bool ParseWords(std::istream& words, std::array<std::string, 4>& fields);
};
