/*
 * Reads password sets from a stream, one line per set, and stops at the first answer it cannot
 * accept. Every answer goes through AskLine(), which leaves a set unset for a blank line. The lock
 * set is asked for twice and compared by word value, not by spelling. On failure the caller must
 * ignore the passwords, since sets accepted earlier are already filled in.
 */
#include "cli/CPasswordPrompt.h"

#include <sstream>

#include "platform/PasswordRules.h"
#include "programmer/HexToWord.h"

namespace {

// "00a5" and "A5" lock with the same word.
bool SameWords(const std::optional<std::array<std::string, 4>>& a,
               const std::optional<std::array<std::string, 4>>& b) {
  // Two blank answers agree. A blank answer and four typed words never do, even if those words are
  // the default password, since only the presence of a set is compared here.
  if (!a || !b) {
    return a.has_value() == b.has_value();
  }
  for (std::size_t i = 0; i < a->size(); ++i) {
    if (PasswordWord((*a)[i]) != PasswordWord((*b)[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

CPasswordPrompt::CPasswordPrompt(std::istream& in, std::ostream& out) : m_in(in), m_out(out) {}

bool CPasswordPrompt::Ask(bool askLock, PasswordsFromFile& passwords, std::string& error) {
  if (!AskLine("Unlock passwords, 40H to 43H (four words of one to four hex digits; empty: "
               "the default password): ",
               passwords.unlock, error)) {
    return false;
  }
  if (!askLock) {
    return true;
  }
  Words again;
  if (!AskLine("Lock passwords, 40H to 43H (empty: the default password): ", passwords.lock,
               error) ||
      !AskLine("Lock passwords again: ", again, error)) {
    return false;
  }
  if (!SameWords(again, passwords.lock)) {
    error = "the lock passwords typed the second time differ from the first; nothing was opened";
    return false;
  }
  return true;
}

bool CPasswordPrompt::AskLine(const char* prompt, Words& words, std::string& error) {
  // Flushed because the prompt has no line end and might otherwise stay in the buffer while input
  // is awaited.
  m_out << prompt << std::flush;
  std::string line;
  if (!std::getline(m_in, line)) {
    error = "no passwords were typed; nothing was opened";
    return false;
  }
  if (line.find_first_not_of(" \t") == std::string::npos) {
    words.reset();
    return true;
  }
  std::istringstream typed(line);
  std::array<std::string, 4> fields;
  if (!CPasswordsFile::ParseWords(typed, fields)) {
    error = std::string("expected four passwords of ") + password_rules::kPasswordText +
            "; nothing was opened";
    return false;
  }
  // Assigned only after all four fields parsed, so a malformed line leaves the set as it was.
  words = fields;
  return true;
}
