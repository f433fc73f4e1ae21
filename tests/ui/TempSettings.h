#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>

// Points the settings store at folders of its own (machine and user scope) for as long as it
// lives, and restores what was set before. Construct it before any settings store: the store
// reads the locations when it is built.
class TempSettings {
 public:
  TempSettings();
  ~TempSettings();

  TempSettings(const TempSettings&) = delete;
  TempSettings& operator=(const TempSettings&) = delete;

  QString Path() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
  std::optional<std::string> m_oldMachine;
  std::optional<std::string> m_oldUser;
};
