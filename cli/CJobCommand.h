#pragma once

#include <ostream>
#include <string>

#include "platform/FileBytes.h"
#include "platform/ISettingsStore.h"
#include "programmer/StationJob.h"

// `kestrin-cli job check JOB`: whatever a station would refuse before its first port opens is
// refused here, with the same message; a sound job is printed as what a station will do.
class CJobCommand {
 public:
  CJobCommand(const ISettingsStore& settings, std::ostream& out, std::ostream& err);

  // Exit status: 0 the job is sound, 2 it is not.
  int Check(const std::string& jobPath);

 private:
  bool CheckNumber(const StationJob& job, const FileBytes& file, std::string& place,
                   std::string& error) const;
  bool CheckCounter(const StationJob& job, std::string& state, std::string& error) const;
  bool CheckPasswords(const StationJob& job, std::string& error) const;
  bool CheckRecord(const StationJob& job, std::string& error) const;
  void Print(const StationJob& job, const std::string& place, const std::string& counter) const;

  const ISettingsStore& m_settings;
  std::ostream& m_out;
  std::ostream& m_err;
};
