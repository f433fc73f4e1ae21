#include "cli/CPasswordsFile.h"

#include <sstream>

#include "platform/DefaultPassword.h"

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
  if (target->has_value()) {
    error = where + "a second \"" + kind + "\" line";
    return false;
  }
  std::array<std::string, 4> fields;
  for (std::string& field : fields) {
    words >> field;
    if (!default_password::IsPasswordText(field)) {
      error = where + "expected four passwords of one to four hexadecimal digits";
      return false;
    }
  }
  std::string extra;
  if (words >> extra) {
    error = where + "expected four passwords of one to four hexadecimal digits";
    return false;
  }
  *target = fields;
  return true;
}

}  // namespace

bool CPasswordsFile::Parse(std::istream& in, PasswordsFromFile& passwords, std::string& error) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    if (!ParseLine(line, ++number, passwords, error)) {
      return false;
    }
  }
  if (in.bad()) {
    error = "passwords file: read error";
    return false;
  }
  return true;
}
