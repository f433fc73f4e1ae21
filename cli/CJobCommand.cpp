/*
 * Checks a job by running the same CStationSetup preparation that a station starts with, and
 * prints what that preparation yielded. Nothing is printed on the output stream until the whole
 * job has been accepted; a refusal puts only its reason on the error stream. The small text
 * builders above the class each turn one part of the job into a phrase, and Print() puts them in
 * order.
 */
#include "cli/CJobCommand.h"

#include "cli/ExitStatus.h"
#include "programmer/CStationSetup.h"

namespace {

std::string SectorList(const std::array<int, 4>& sectors) {
  std::string list;
  for (size_t i = 0; i < sectors.size(); ++i) {
    // The index is what is listed, not the entry's value: {1, 0, 1, 1} gives "0, 2, 3". The
    // separator goes in front of every entry but the first found, so leading zeros leave no stray
    // comma.
    if (sectors[i] != 0) {
      list.append(list.empty() ? "" : ", ").append(std::to_string(i));
    }
  }
  return list;
}

std::string LockText(const StationJob& job) {
  std::string text;
  // The source of the lock and whether the image controls the passwords are separate choices, so
  // each of the three lock texts can be followed by either ending.
  switch (job.lock) {
    case JobLock::PasswordsFile:
      text.append("lock with the passwords file ").append(job.passwordsFile);
      break;
    case JobLock::DefaultSetting:
      text.append("lock with the \"Default Password\" setting");
      break;
    case JobLock::None:
      text.append("write no lock");
      break;
  }
  return text.append(job.fileControlsPasswords ? "; the image controls the passwords"
                                               : "; the image does not control the passwords");
}

std::string NumberText(const NumberRule& rule, const std::string& place, const std::string& stock) {
  std::string text("write each board's number at ");
  text.append(place).append(", ").append(std::to_string(rule.words)).append(" word(s), ");
  text.append(NumberFormatName(rule.format)).append(", ").append(WordOrderName(rule.order));
  return text.append(", from ").append(stock);
}

}  // namespace

CJobCommand::CJobCommand(const ISettingsStore& settings, std::ostream& out, std::ostream& err)
    : m_settings(settings), m_out(out), m_err(err) {}

int CJobCommand::Check(const std::string& jobPath) {
  CStationSetup setup;
  std::string error;
  if (!setup.Prepare(jobPath, m_settings, error)) {
    m_err << "kestrin-cli: " << error << '\n';
    return exit_status::kBadUsage;
  }
  Print(setup);
  return exit_status::kSucceeded;
}

void CJobCommand::Print(const CStationSetup& setup) const {
  // A reference into setup, which Check() keeps alive until printing is done.
  const StationJob& job = setup.Job();
  m_out << "job " << job.jobPath << " is sound. A station run from it will:\n";
  m_out << "  program " << job.imagePath << " (SHA-256 " << job.sha256
        << ", as the job names) into sectors " << SectorList(job.sectors) << '\n';
  m_out << "  " << LockText(job) << '\n';
  m_out << "  work " << job.slotNames.size() << " slot(s):";
  for (const std::string& slot : job.slotNames) {
    m_out << ' ' << slot;
  }
  m_out << '\n';
  // The rule is optional, and it is dereferenced only here, once it is known to be there.
  if (job.number) {
    m_out << "  " << NumberText(*job.number, setup.NumberPlace(), setup.NumberSummary()) << '\n';
  }
  m_out << "  record each board in " << job.recordFile << '\n';
  m_out << (job.scanUnitId ? "  ask for a scanned unit id before each board\n"
                           : "  not ask for a unit id\n");
}
