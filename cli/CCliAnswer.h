#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "cli/CCliOptions.h"
#include "platform/IPrompts.h"
#include "platform/ISettingsStore.h"
#include "programmer/CPasswordsFile.h"

// The command line's answer to the sectors and passwords question, made before any port opens
// from the options, the passwords (a file, standard input, or typed at the terminal) and the
// setting "Default Password". It also knows the words a trace must never show, and says which
// lock a run applies without the words themselves.
class CCliAnswer {
 public:
  // Where `--passwords -` reads from; prompts go to prompts when in is a terminal.
  struct Console {
    std::istream& in;
    std::ostream& prompts;
    bool inIsTerminal = false;
  };

  // false with a one-line reason: a bad setting, passwords file or typed answer.
  bool Read(const CliOptions& options, const ISettingsStore& settings, Console console,
            std::string& error);

  // std::nullopt answers the question with Cancel (--cancel-at-dialog).
  const std::optional<PassWordAnswer>& Answer() const { return m_answer; }
  // For a run that writes the lock section: which lock it applies. Empty when it writes none.
  const std::string& LockNotice() const { return m_lockNotice; }

 private:
  bool ReadGiven(const CliOptions& options, Console console, std::string& error);
  void Build(const CliOptions& options, Console console, const std::string& fallback);
  std::string LockSource(const CliOptions& options, bool typed) const;

  PasswordsFromFile m_given;
  std::optional<PassWordAnswer> m_answer;
  std::string m_lockNotice;
};
