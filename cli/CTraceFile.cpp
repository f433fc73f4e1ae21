/*
 * Opens the trace file and remembers why it came out incomplete. Open turns away an unread FIFO,
 * then writes and flushes the header, so an unwritable file fails there. Later the writing thread
 * hands a failure to NoteLost; Lost adds one from a final flush and returns the first reason kept.
 */
#include "cli/CTraceFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "cli/CTraceLine.h"
#include "platform/CAppendOnlyFile.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "programmer/RunFiles.h"

// Opening a FIFO for writing waits until some program reads it; the append-only file's open
// asks without waiting and says why it cannot.
bool CTraceFile::FifoHasReader(const std::string& path, std::string& error) {
  std::error_code ignored;
  if (!std::filesystem::is_fifo(paths::FromUtf8(path), ignored)) {
    return true;
  }
  CAppendOnlyFile probe;
  std::string reason;
  if (probe.Open(path, reason)) {
    return true;
  }
  error = "cannot write the trace file " + reason;
  return false;
}

bool CTraceFile::Open(const std::string& path, std::string& error) {
  m_path = path;
  if (!FifoHasReader(path, error)) {
    return false;
  }
  std::error_code ignored;
  // Asked before the open, which creates the file, so that a failure removes only a file that was
  // not there.
  const bool existed = std::filesystem::exists(paths::FromUtf8(path), ignored);
  m_stream.open(paths::FromUtf8(path), std::ios::trunc);
  if (m_stream) {
    CTraceLine::WriteHeader(m_stream);
    m_stream.flush();
  }
  if (m_stream) {
    return true;
  }
  // Taken before close and remove, which can change errno.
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
  // Locked only now: NoteLost takes the same mutex, which is not recursive.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lost;
}
