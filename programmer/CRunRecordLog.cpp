/*
 * Appends each record as one JSON line, and keeps the first failure's reason instead of
 * interrupting the caller.
 */
#include "programmer/CRunRecordLog.h"

bool CRunRecordLog::Open(const std::string& path, std::string& error) {
  m_path = path;
  std::string reason;
  if (m_file.Open(path, reason)) {
    return true;
  }
  error = "cannot write the log file " + reason;
  return false;
}

void CRunRecordLog::Write(const RunRecord& record) {
  std::string reason;
  if (!m_file.Append(record.JsonLine(), reason) && m_lost.empty()) {
    m_lost = reason;
  }
}
