/*
 * Reads and replaces a small state file whole. Neither Read nor Replace takes the lock, so a
 * caller making a change holds the result of Lock across both.
 */
#include "programmer/CSharedStateFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Paths.h"

CSharedStateFile::CSharedStateFile(std::string path, std::uintmax_t largest)
    : m_path(std::move(path)), m_largest(largest) {}

std::unique_ptr<CFileLock> CSharedStateFile::Lock(std::string& error) const {
  return CFileLock::Acquire(m_path + ".lock", error);
}

bool CSharedStateFile::Read(std::optional<std::string>& text, std::string& problem) const {
  std::error_code status;
  const std::filesystem::path file = paths::FromUtf8(m_path);
  text.reset();
  // Only a definite "not there" counts as no state; if the check itself fails, the tests below
  // decide.
  if (!std::filesystem::exists(file, status) && !status) {
    return true;
  }
  if (!std::filesystem::is_regular_file(file, status)) {
    problem = "it is not a file";
    return false;
  }
  if (std::filesystem::file_size(file, status) > m_largest) {
    problem = "it is larger than " + std::to_string(m_largest) + " bytes";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // An empty file sets the fail bit on content, not on in, so it reads as empty text rather than
  // as an error.
  if (!in) {
    problem = "it cannot be read";
    return false;
  }
  text = content.str();
  return true;
}

bool CSharedStateFile::Replace(const std::string& text, std::string& error) const {
  const std::string fresh = m_path + ".new";
  {
    std::ofstream out(paths::FromUtf8(fresh), std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is buffered, so a full disk shows in the test below, before the rename
    // can replace the good file.
    out.close();
    if (!out) {
      error = m_path + " cannot be written (" + fresh + ")";
      std::error_code ignored;
      std::filesystem::remove(paths::FromUtf8(fresh), ignored);
      return false;
    }
  }
  std::error_code status;
  std::filesystem::rename(paths::FromUtf8(fresh), paths::FromUtf8(m_path), status);
  if (status) {
    error = m_path + " cannot be replaced: " + status.message();
    std::filesystem::remove(paths::FromUtf8(fresh), status);
    return false;
  }
  return true;
}
