#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "programmer/NumberRule.h"

// Where the words that unlock and lock every board of a job come from.
enum class JobLock {
  PasswordsFile,   // a passwords file (unlock and lock lines)
  DefaultSetting,  // the "Default Password" setting
  None,            // no lock is written
};

// What an engineer fixes once for a production station, so that an operator cannot change it
// by mistake: the image (by its digest as well as its name), the sectors and lock, the slots,
// the per-board number, the record. Every path is absolute, resolved against the job file's
// folder.
struct StationJob {
  std::string jobPath;
  std::string imagePath;
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::array<int, 4> sectors{0, 0, 0, 0};
  JobLock lock = JobLock::DefaultSetting;
  std::string passwordsFile;  // for JobLock::PasswordsFile
  bool fileControlsPasswords = false;
  std::vector<std::string> slotNames;  // the ports, as named (a stable by-path name is best)
  std::optional<NumberRule> number;
  std::string recordFile;
  bool scanUnitId = false;
};
