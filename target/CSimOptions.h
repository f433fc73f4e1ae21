#pragma once

#include <string>
#include <vector>

#include "target/CSimBoard.h"

namespace sim {

// kestrin-sim's command line: parsed into a board configuration and the program's own
// choices. Parsing does nothing else (no files written, no board started).
class CSimOptions {
 public:
  bool Parse(const std::vector<std::string>& arguments, std::string& error);
  static std::string Usage();

  const BoardConfig& Board() const { return m_board; }
  bool Help() const { return m_help; }
  bool Version() const { return m_version; }
  const std::string& FlashOut() const { return m_flashOut; }
  const std::string& VerifyPath() const { return m_verify; }  // empty: not asked for
  const std::string& AlgosDir() const { return m_algosDir; }  // empty: not asked for
  bool RunAfterAlgos() const { return m_run; }

 private:
  bool Apply(const std::string& option, const std::string& value, std::string& error);
  bool ApplyFault(const std::string& option, const std::string& value, std::string& error);
  bool ReadLockFile(const std::string& path, std::string& error);

  BoardConfig m_board;
  bool m_help = false;
  bool m_version = false;
  bool m_run = false;
  std::string m_flashOut;
  std::string m_verify;
  std::string m_algosDir;
};

}  // namespace sim
