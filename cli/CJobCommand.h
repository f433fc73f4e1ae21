#pragma once

#include <ostream>
#include <string>

#include "platform/ISettingsStore.h"
#include "programmer/CStationSetup.h"

// `kestrin-cli job check JOB`: whatever a station would refuse before its first port opens is
// refused here, with the same message; a sound job is printed as what a station will do.
class CJobCommand {
 public:
  CJobCommand(const ISettingsStore& settings, std::ostream& out, std::ostream& err);

  // Exit status: 0 the job is sound, 2 it is not.
  int Check(const std::string& jobPath);

 private:
  void Print(const CStationSetup& setup) const;

  const ISettingsStore& m_settings;
  std::ostream& m_out;
  std::ostream& m_err;
};
