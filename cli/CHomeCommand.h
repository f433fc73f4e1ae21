#pragma once

#include <ostream>
#include <string>

#include "platform/ISettingsStore.h"

// `kestrin-cli home [DIR]`: the command line's Set Home Directory. The folder is kept in the
// machine settings, or in the user's overlay of them where those cannot be written.
class CHomeCommand {
 public:
  CHomeCommand(ISettingsStore& settings, std::ostream& out, std::ostream& err);

  // Exit status: 0 done, 1 the setting could not be read or written, or was written where a
  // setting read first hides it.
  int Execute(const std::string& dir);

 private:
  int Show();
  int Set(const std::string& dir);
  bool TookEffect(const std::string& home);

  ISettingsStore& m_settings;
  std::ostream& m_out;
  std::ostream& m_err;
};
