#include "programmer/CStationSetup.h"

#include <cstdio>

#include "coff/CCoffLoader.h"
#include "platform/DefaultPassword.h"
#include "programmer/CFirstMessage.h"
#include "programmer/CPasswordsFile.h"
#include "programmer/CStationJob.h"
#include "programmer/RunFiles.h"

namespace {

std::string Hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace

bool CStationSetup::Prepare(const std::string& jobPath, const ISettingsStore& settings,
                            std::string& error) {
  if (!CStationJob::Read(jobPath, m_job, error)) {
    return false;
  }
  const FileBytes file = FileBytes::Read(m_job.imagePath);
  if (!CStationJob::CheckImage(m_job, file, error) || !Load(file, error) || !CheckNumbers(error) ||
      !Answer(settings, error) || !CheckRecord(error)) {
    return false;
  }
  m_plan.imagePath = m_job.imagePath;
  m_plan.scanUnitId = m_job.scanUnitId;
  return true;
}

// The symbol table is read only when the number is placed by a symbol: an image whose table
// is damaged still programs when nothing needs it.
bool CStationSetup::Load(const FileBytes& file, std::string& error) {
  CFirstMessage prompts;
  CCoffLoader loader(prompts);
  loader.m_bReadSymbols = m_job.number && !m_job.number->symbol.empty();
  if (loader.LoadBytes(file) != 1) {
    error = "the job's image " + m_job.imagePath + " cannot be loaded: " + prompts.Text();
    return false;
  }
  m_plan.image =
      std::make_shared<const LoadedImage>(LoadedImage{loader.m_wordImage, ImageFacts::Of(file)});
  return !m_job.number || PlaceNumber(loader.SymbolTable(), loader.m_wordImage, error);
}

bool CStationSetup::PlaceNumber(const CCoffSymbolTable& symbols, const CWordImage& words,
                                std::string& error) {
  const NumberRule& rule = *m_job.number;
  std::string why;
  m_plan.numberAt = ::PlaceNumber(rule, symbols, words, why);
  if (!m_plan.numberAt) {
    error = "the job's field \"number\" cannot be placed: " + why;
    return false;
  }
  m_place = rule.symbol.empty() ? Hex(*m_plan.numberAt)
                                : rule.symbol + " (" + Hex(*m_plan.numberAt) + ")";
  m_plan.numberRule = rule;
  m_numbers = MakeNumberSource(rule);
  m_plan.numbers = m_numbers.get();
  return true;
}

// Used-up numbers would stop the station at its first board: refused before any port.
bool CStationSetup::CheckNumbers(std::string& error) {
  if (!m_numbers) {
    return true;
  }
  NumberStock stock;
  if (!m_numbers->Peek(stock, error)) {
    return false;
  }
  if (stock.left == 0) {
    error = "every number of " + m_numbers->Name() + " has been given; the job needs new numbers";
    return false;
  }
  m_numberStock = stock.summary;
  return true;
}

// The setting comes first, as for a run from the command line: a broken one is refused even
// when the passwords file names every word, since the site chose it for every board.
bool CStationSetup::Answer(const ISettingsStore& settings, std::string& error) {
  std::string fallback;
  if (!default_password::Read(settings, fallback, error)) {
    return false;
  }
  PasswordsFromFile given;
  if (m_job.lock == JobLock::PasswordsFile &&
      !CPasswordsFile::Read(m_job.passwordsFile, given, error)) {
    error = "the job's passwords file cannot be used: " + error;
    return false;
  }
  m_plan.answer =
      CPasswordsFile::Answer(m_job.sectors, given, fallback, false, m_job.lock == JobLock::None);
  m_plan.answer.lockOrigin =
      given.lock ? PasswordOrigin::PasswordsFile : PasswordOrigin::DefaultSetting;
  return true;
}

// The record is appended to for every board; it must never be one of the files the station
// reads.
bool CStationSetup::CheckRecord(std::string& error) const {
  std::vector<std::string> read = {m_job.jobPath, m_job.imagePath};
  if (m_job.lock == JobLock::PasswordsFile) {
    read.push_back(m_job.passwordsFile);
  }
  if (m_numbers) {
    const std::vector<std::string> files = m_numbers->Files();
    read.insert(read.end(), files.begin(), files.end());
  }
  if (std::optional<std::string> same = run_files::Among(m_job.recordFile, read)) {
    error = "the job's field \"record\" names " + *same + ", a file the station reads";
    return false;
  }
  return true;
}
