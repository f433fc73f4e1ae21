/*
 * Works out, from the options, the passwords given and the default password setting, the single
 * answer a run gives to the sectors and passwords question. Read drives it: ReadGiven fills
 * m_given, Build turns that into m_answer, and LockSource puts the origin of the lock into words.
 * The last two read m_given, so ReadGiven must have succeeded first.
 */
#include "cli/CCliAnswer.h"

#include "cli/CPasswordPrompt.h"
#include "cli/Terminal.h"
#include "platform/DefaultPassword.h"
#include "platform/SettingsNames.h"

// The setting comes first: a broken one must stop the run before anybody types a password.
bool CCliAnswer::Read(const CliOptions& options, const ISettingsStore& settings, Console console,
                      std::string& error) {
  std::string fallback;
  if (!default_password::Read(settings, fallback, error) || !ReadGiven(options, console, error)) {
    return false;
  }
  Build(options, console, fallback);
  const bool typed = options.passwordsFile == "-" && console.inIsTerminal;
  if (!options.skipPassword && !options.cancelAtDialog) {
    m_lockNotice = "The device will be locked with " + LockSource(options, typed) + ".";
  }
  return true;
}

bool CCliAnswer::ReadGiven(const CliOptions& options, Console console, std::string& error) {
  if (options.passwordsFile.empty()) {
    return true;
  }
  if (options.passwordsFile == "-" && console.inIsTerminal) {
    // The object must outlive the call to Ask, so it needs a name: a temporary would be destroyed
    // at the end of its own statement.
    const terminal::EchoOff hidden;
    // Under either flag a typed lock password would go unused, so the prompt is told that the lock
    // does not matter.
    const bool lockMatters = !options.samePassword && !options.skipPassword;
    return CPasswordPrompt(console.in, console.prompts).Ask(lockMatters, m_given, error);
  }
  if (options.passwordsFile == "-") {
    return CPasswordsFile::Parse(console.in, m_given, error);
  }
  return CPasswordsFile::Read(options.passwordsFile, m_given, error);
}

void CCliAnswer::Build(const CliOptions& options, Console console, const std::string& fallback) {
  PassWordAnswer answer = CPasswordsFile::Answer(options.sectors, m_given, fallback,
                                                 options.samePassword, options.skipPassword);
  // With --same-password the lock comes from the unlock words, so a file holding only a lock line
  // counts as not given here.
  const bool given = options.samePassword ? m_given.unlock.has_value() : m_given.lock.has_value();
  const bool typed = options.passwordsFile == "-" && console.inIsTerminal;
  answer.lockOrigin = !given  ? PasswordOrigin::DefaultSetting
                      : typed ? PasswordOrigin::Typed
                              : PasswordOrigin::PasswordsFile;
  if (!options.cancelAtDialog) {
    m_answer = answer;
  }
}

std::string CCliAnswer::LockSource(const CliOptions& options, bool typed) const {
  if (options.samePassword) {
    return "the unlock passwords, because of --same-password";
  }
  if (!m_given.lock) {
    return std::string("the default password (the setting \"") + settings_names::kDefaultPassword +
           "\")";
  }
  if (typed) {
    return "the lock passwords typed at the prompt";
  }
  if (options.passwordsFile == "-") {
    return "the lock line read from standard input";
  }
  return "the lock line of the passwords file " + options.passwordsFile;
}
