/*
 * Prints the stored home directory when no folder is given, and otherwise stores the given one.
 * Storing passes three gates in turn: the path must resolve to an existing folder, the write must
 * succeed, and the value read back must equal the one written. Results go to the output stream,
 * reasons to the error stream, and a failure at any gate ends the command with 1.
 */
#include "cli/CHomeCommand.h"

#include <filesystem>

#include "platform/HomeDirectory.h"
#include "platform/Paths.h"
#include "platform/SettingsNames.h"

CHomeCommand::CHomeCommand(ISettingsStore& settings, std::ostream& out, std::ostream& err)
    : m_settings(settings), m_out(out), m_err(err) {}

int CHomeCommand::Execute(const std::string& dir) {
  return dir.empty() ? Show() : Set(dir);
}

int CHomeCommand::Show() {
  std::string home;
  const char* failure = nullptr;
  if (!home_directory::Read(m_settings, home, failure)) {
    m_err << failure
          << "\nkestrin-cli: no usable home directory is set; set one with: kestrin-cli home DIR\n";
    return 1;
  }
  m_out << home << '\n';
  return 0;
}

int CHomeCommand::Set(const std::string& dir) {
  std::error_code error;
  // Made absolute first, so that the stored value does not depend on the folder the command was
  // run from. Normalising is by text alone: "../boards" given in /work/a is stored as
  // /work/boards, and links are not resolved.
  std::string home =
      paths::ToUtf8(std::filesystem::absolute(paths::FromUtf8(dir), error).lexically_normal());
  if (error || !std::filesystem::is_directory(paths::FromUtf8(home), error)) {
    m_err << "kestrin-cli: " << dir << " is not a folder\n";
    return 1;
  }
  // Added before the write, so that the text stored and the text TookEffect() compares are the
  // same.
  home = paths::WithFinalSeparator(home);
  const char* failure = nullptr;
  std::string detail;
  if (!home_directory::Write(m_settings, home, failure, detail)) {
    m_err << failure << "\nkestrin-cli: " << detail << '\n';
    return 1;
  }
  if (!TookEffect(home)) {
    return 1;
  }
  m_out << "Home directory: " << home << '\n';
  return 0;
}

// The value written may not be the one runs read: a per-user overlay of the machine-wide
// settings is read first, and one left from an earlier write wins over the new value.
bool CHomeCommand::TookEffect(const std::string& home) {
  std::string read;
  const char* failure = nullptr;
  if (home_directory::Read(m_settings, read, failure) && read == home) {
    return true;
  }
  m_err << "kestrin-cli: " << home << " was stored, but runs will use "
        << (read.empty() ? std::string("no home directory") : read) << ": the setting in "
        << m_settings.Where(SettingsScope::Machine, settings_names::kMachineKey)
        << " comes first; change or remove it there, or give --home DIR to each run\n";
  return false;
}
