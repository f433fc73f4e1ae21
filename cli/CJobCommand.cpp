#include "cli/CJobCommand.h"

#include <cstdio>
#include <fstream>

#include "cli/CFirstMessage.h"
#include "cli/CPasswordsFile.h"
#include "cli/ExitStatus.h"
#include "cli/RunFiles.h"
#include "coff/CCoffLoader.h"
#include "platform/DefaultPassword.h"
#include "programmer/CStationJob.h"
#include "programmer/INumberSource.h"

namespace {

std::string Hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string SectorList(const std::array<int, 4>& sectors) {
  std::string list;
  for (size_t i = 0; i < sectors.size(); ++i) {
    if (sectors[i] != 0) {
      list.append(list.empty() ? "" : ", ").append(std::to_string(i));
    }
  }
  return list;
}

std::string LockText(const StationJob& job) {
  std::string text;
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
  StationJob job;
  std::string error;
  std::string place;
  std::string counter;
  if (!CStationJob::Read(jobPath, job, error)) {
    m_err << "kestrin-cli: " << error << '\n';
    return exit_status::kBadUsage;
  }
  const FileBytes file = FileBytes::Read(job.imagePath);
  if (!CStationJob::CheckImage(job, file, error) || !CheckNumber(job, file, place, error) ||
      !CheckCounter(job, counter, error) || !CheckPasswords(job, error) ||
      !CheckRecord(job, error)) {
    m_err << "kestrin-cli: " << error << '\n';
    return exit_status::kBadUsage;
  }
  Print(job, place, counter);
  return exit_status::kSucceeded;
}

// The image is loaded as the station loads it, symbol table included when the number is
// placed by a symbol.
bool CJobCommand::CheckNumber(const StationJob& job, const FileBytes& file, std::string& place,
                              std::string& error) const {
  CFirstMessage prompts;
  CCoffLoader loader(prompts);
  loader.m_bReadSymbols = job.number && !job.number->symbol.empty();
  if (loader.LoadBytes(file) != 1) {
    error = "the job's image " + job.imagePath + " cannot be loaded: " + prompts.Text();
    return false;
  }
  if (!job.number) {
    return true;
  }
  std::string why;
  std::optional<uint16_t> address =
      PlaceNumber(*job.number, loader.SymbolTable(), loader.m_wordImage, why);
  if (!address) {
    error = "the job's field \"number\" cannot be placed: " + why;
    return false;
  }
  place =
      job.number->symbol.empty() ? Hex(*address) : job.number->symbol + " (" + Hex(*address) + ")";
  return true;
}

// Used-up numbers would stop the station before its first board: said here already.
bool CJobCommand::CheckCounter(const StationJob& job, std::string& state,
                               std::string& error) const {
  if (!job.number) {
    return true;
  }
  NumberStock stock;
  const std::unique_ptr<INumberSource> numbers = MakeNumberSource(*job.number);
  if (!numbers->Peek(stock, error)) {
    return false;
  }
  if (stock.left == 0) {
    error = "every number of " + numbers->Name() + " has been given; the job needs new numbers";
    return false;
  }
  state = stock.summary;
  return true;
}

bool CJobCommand::CheckPasswords(const StationJob& job, std::string& error) const {
  std::string password;
  std::string problem;
  if (job.lock == JobLock::PasswordsFile) {
    std::ifstream in(job.passwordsFile);
    PasswordsFromFile passwords;
    if (!in) {
      error = "the job's passwords file " + job.passwordsFile + " cannot be read";
      return false;
    }
    if (!CPasswordsFile::Parse(in, passwords, problem)) {
      error = "the job's passwords file " + job.passwordsFile + ": " + problem;
      return false;
    }
    return true;
  }
  if (!default_password::Read(m_settings, password, problem)) {
    error = problem;
    return false;
  }
  return true;
}

// The record is appended to for every board; it must never be one of the files the station
// reads.
bool CJobCommand::CheckRecord(const StationJob& job, std::string& error) const {
  std::vector<std::string> read = {job.jobPath, job.imagePath};
  if (job.lock == JobLock::PasswordsFile) {
    read.push_back(job.passwordsFile);
  }
  if (job.number) {
    const std::vector<std::string> files = MakeNumberSource(*job.number)->Files();
    read.insert(read.end(), files.begin(), files.end());
  }
  if (std::optional<std::string> same = run_files::Among(job.recordFile, read)) {
    error = "the job's field \"record\" names " + *same + ", a file the station reads";
    return false;
  }
  return true;
}

void CJobCommand::Print(const StationJob& job, const std::string& place,
                        const std::string& counter) const {
  m_out << "job " << job.jobPath << " is sound. A station run from it will:\n";
  m_out << "  program " << job.imagePath << " (SHA-256 " << job.sha256
        << ", as the job names) into sectors " << SectorList(job.sectors) << '\n';
  m_out << "  " << LockText(job) << '\n';
  m_out << "  work " << job.slots.size() << " slot(s):";
  for (const std::string& slot : job.slots) {
    m_out << ' ' << slot;
  }
  m_out << '\n';
  if (job.number) {
    m_out << "  " << NumberText(*job.number, place, counter) << '\n';
  }
  m_out << "  record each board in " << job.recordFile << '\n';
  m_out << (job.scanUnitId ? "  ask for a scanned unit id before each board\n"
                           : "  not ask for a unit id\n");
}
