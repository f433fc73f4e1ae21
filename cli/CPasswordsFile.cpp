/*
 * Reads a passwords file line by line into an unlock set and a lock set, stopping at the first
 * line that is wrong. ParseLine() takes the keyword and hands the rest of the same stream to
 * ParseWords(), which CPasswordPrompt also uses, so typed and filed passwords follow one rule. A
 * set with no line stays unset.
 */
#include "cli/CPasswordsFile.h"

#include <sstream>

#include "platform/PasswordRules.h"

namespace {

bool ParseLine(const std::string& line, int number, PasswordsFromFile& passwords,
               std::string& error) {
  std::istringstream words(line);
  std::string kind;
  words >> kind;
  if (kind.empty() || kind[0] == '#') {
    return true;
  }
  std::optional<std::array<std::string, 4>>* target = kind == "unlock" ? &passwords.unlock
                                                      : kind == "lock" ? &passwords.lock
                                                                       : nullptr;
  const std::string where = "passwords file, line " + std::to_string(number) + ": ";
  if (target == nullptr) {
    error = where + "expected \"unlock\" or \"lock\"";
    return false;
  }
  // Relies on the caller passing both sets empty: one filled beforehand would make its first line
  // count as a second.
  if (target->has_value()) {
    error = where + "a second \"" + kind + "\" line";
    return false;
  }
  std::array<std::string, 4> fields;
  if (!CPasswordsFile::ParseWords(words, fields)) {
    error = where + "expected four passwords of " + password_rules::kPasswordText;
    return false;
  }
  *target = fields;
  return true;
}

}  // namespace

bool CPasswordsFile::ParseWords(std::istream& words, std::array<std::string, 4>& fields) {
  for (std::string& field : fields) {
    // At the end of the line the field keeps what it held, so callers pass in empty fields and a
    // missing word is tested as empty text.
    words >> field;
    if (!password_rules::IsPasswordText(field)) {
      return false;
    }
  }
  std::string extra;
  // A fifth word fails the line, so a trailing comment is not accepted either.
  return !(words >> extra);
}

bool CPasswordsFile::Parse(std::istream& in, PasswordsFromFile& passwords, std::string& error) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number in a message matches the one an
    // editor shows.
    if (!ParseLine(line, ++number, passwords, error)) {
      return false;
    }
  }
  // getline() ends the loop both at the end of the file and on a read error; only bad() tells them
  // apart.
  if (in.bad()) {
    error = "passwords file: read error";
    return false;
  }
  return true;
}
