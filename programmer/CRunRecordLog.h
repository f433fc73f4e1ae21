#pragma once

#include <string>

#include "platform/CAppendOnlyFile.h"
#include "programmer/RunRecord.h"

// The run record file: JSON Lines, one record per board per run, appended with one write per
// record and never truncated, so that runs (and programs) that share the file never mix their
// lines. Opened before any port opens: a file that cannot be opened stops the run before the
// first byte. A record that could not be written later is reported when the run ends.
//
// Used on one thread.
class CRunRecordLog {
 public:
  // false with the reason in words.
  bool Open(const std::string& path, std::string& error);

  void Write(const RunRecord& record);

  // Why a record was not written (the first reason), or empty when every one was.
  const std::string& Lost() const { return m_lost; }
  const std::string& Path() const { return m_path; }

 private:
  CAppendOnlyFile m_file;
  std::string m_path;
  std::string m_lost;
};
