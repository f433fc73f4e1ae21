#pragma once

#include <vector>

#include "programmer/CRunGroup.h"
#include "programmer/IBoardMessages.h"
#include "programmer/RunRecord.h"

// How kestrin-cli draws a run in the terminal: one board's line, or a line per board. It answers
// the boards' question with the answer the options gave, and tells their messages; the run
// itself belongs to the group, which the command line's one loop steps.
//
// Called on the stepping thread, but for BoardMessage (see IBoardMessages).
class ICliRunView : public IBoardMessages {
 public:
  // After a step of the group; final: the run is over, drawn whatever the time.
  virtual void ShowRun(const CRunGroup& group, bool final) = 0;
  // Ctrl+C or a signal ended the run; every board has been stopped, its port closed.
  virtual void RunInterrupted(const CRunGroup& group) = 0;
  // The run's records, one per board that started (none when the file could not be loaded).
  virtual void RunFinished(const std::vector<RunRecord>& records) = 0;
};
