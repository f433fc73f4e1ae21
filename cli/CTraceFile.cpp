#include "cli/CTraceFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/CTraceLine.h"

namespace {

// One file under two names: by identity, so hard and symbolic links count. The library tells
// identity only for files and folders, so a device is compared by its name with every link
// resolved. A name that is not there is no file a run reads.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) {
    return true;
  }
  const std::filesystem::path resolvedA = std::filesystem::canonical(a, error);
  if (error) {
    return false;
  }
  const std::filesystem::path resolvedB = std::filesystem::canonical(b, error);
  return !error && resolvedA == resolvedB;
}

}  // namespace

bool CTraceFile::Refuses(const std::string& path, const std::vector<std::string>& readFiles,
                         std::string& reason) {
  for (const std::string& file : readFiles) {
    if (SameFile(path, file)) {
      reason = "the trace file " + path + " is " + file +
               ", which this run reads; give the trace a file of its own";
      return true;
    }
  }
  return false;
}

bool CTraceFile::Open(const std::string& path, std::string& error) {
  m_path = path;
  std::error_code ignored;
  const bool existed = std::filesystem::exists(path, ignored);
  m_stream.open(path, std::ios::trunc);
  if (m_stream) {
    CTraceLine::WriteHeader(m_stream);
    m_stream.flush();
  }
  if (m_stream) {
    return true;
  }
  error = "cannot write the trace file " + path + ": " + std::strerror(errno);
  m_stream.close();
  if (!existed) {
    std::filesystem::remove(path, ignored);
  }
  return false;
}

void CTraceFile::NoteLost(const std::string& reason) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_lost.empty()) {
    m_lost = reason;
  }
}

std::string CTraceFile::Lost() {
  if (m_stream.is_open()) {
    m_stream.flush();
    if (!m_stream) {
      NoteLost(std::strerror(errno));
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lost;
}
