#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/CSimBoard.h"

namespace sim {

// kestrin-sim's command line: parsed into the configuration of each board and the program's
// own choices. Parsing does nothing else (no files written, no board started).
//
// Board options given before any --board apply to every board; after --board K they apply to
// board K only, up to the next --board. Options of the whole program (--boards, --baud,
// --link, --flash-out, --verify, --write-algos) come before the first --board.
class CSimOptions {
 public:
  static constexpr int kMaxBoards = 32;

  bool Parse(const std::vector<std::string>& arguments, std::string& error);
  static std::string Usage();

  // Board K's configuration at index K-1; there is always at least one.
  const std::vector<BoardConfig>& Boards() const { return m_boards; }
  const BoardConfig& Board() const { return m_boards.front(); }
  bool Help() const { return m_help; }
  bool Version() const { return m_version; }
  const std::string& FlashOut() const { return m_flashOut; }  // as given
  // The flash file of the board at index: FlashOut() itself with one board, FlashOut() and
  // the board's number (FILE1, FILE2, ...) with several; empty when not asked for.
  std::string FlashOutOf(size_t index) const;
  const std::string& VerifyPath() const { return m_verify; }  // empty: not asked for
  const std::string& AlgosDir() const { return m_algosDir; }  // empty: not asked for
  bool RunAfterAlgos() const { return m_run; }

 private:
  bool Apply(const std::string& option, const std::string& value, std::string& error);
  bool ApplyProgram(const std::string& option, const std::string& value, std::string& error);
  bool SetBoardCount(const std::string& value, std::string& error);
  bool SelectBoard(const std::string& value, std::string& error);
  void NameLinks();
  std::string Numbered(const std::string& base, size_t index) const;

  std::vector<BoardConfig> m_boards = std::vector<BoardConfig>(1);
  std::optional<size_t> m_selected;  // index of the board that --board chose last
  bool m_help = false;
  bool m_version = false;
  bool m_run = false;
  std::string m_link;
  std::string m_flashOut;
  std::string m_verify;
  std::string m_algosDir;
};

}  // namespace sim
