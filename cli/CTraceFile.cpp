#include "cli/CTraceFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "cli/CTraceLine.h"
#include "cli/RunFiles.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"

bool CTraceFile::Open(const std::string& path, std::string& error) {
  m_path = path;
  std::error_code ignored;
  const bool existed = std::filesystem::exists(paths::FromUtf8(path), ignored);
  m_stream.open(paths::FromUtf8(path), std::ios::trunc);
  if (m_stream) {
    CTraceLine::WriteHeader(m_stream);
    m_stream.flush();
  }
  if (m_stream) {
    return true;
  }
  error = PosixError("cannot write the trace file " + path, errno);
  m_stream.close();
  if (!existed) {
    std::filesystem::remove(paths::FromUtf8(path), ignored);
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
      NoteLost(PosixError("", errno));
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lost;
}
