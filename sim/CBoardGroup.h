#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/CSimBoard.h"
#include "sim/CSimOptions.h"

namespace sim {

// The boards of one kestrin-sim process, as the options describe them: each on its own
// pseudo-terminal with its own flash, flash file and lines. With several boards every line
// that concerns one board starts with "board=K " (K from 1); with one board the lines are
// the board's own.
class CBoardGroup {
 public:
  using Lines = std::function<void(const std::string&)>;

  // out receives summary and verify lines, and a line each time a board is pulled or plugged
  // in (plug cycles); problems the board's problem lines and failures to
  // write a flash file; both are called from any board's thread and must be thread-safe. The
  // options must outlive the group.
  CBoardGroup(const CSimOptions& options, Lines out, Lines problems);
  ~CBoardGroup();  // stops every board
  CBoardGroup(const CBoardGroup&) = delete;
  CBoardGroup& operator=(const CBoardGroup&) = delete;

  // Starts every board, or none: on a failure the boards already started are stopped again
  // (their links removed) and error names the board.
  bool Start(std::string& error);
  size_t Size() const { return m_boards.size(); }
  const CSimBoard& Board(size_t index) const { return *m_boards[index]; }
  std::vector<std::string> DevicePaths() const;  // in board order
  bool AllHungUp() const;
  void WriteFlashFiles() const;  // every board's --flash-out file
  // Stops every board; then for each in order the summary of a run still open, its flash
  // file and its verify line. False when a verify found a flash without the program.
  bool Finish();

 private:
  void StopAll();
  std::string Label(size_t index) const;
  void WriteFlashFile(size_t index) const;
  void TellSlot(size_t index, const SlotChange& change) const;

  const CSimOptions& m_options;
  Lines m_out;
  Lines m_problems;
  std::vector<std::unique_ptr<CSimBoard>> m_boards;
};

}  // namespace sim
