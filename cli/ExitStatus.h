#pragma once

#include "programmer/RunRecord.h"

// What kestrin-cli program exits with.
namespace exit_status {

enum : int {
  kSucceeded = 0,      // every board programmed
  kFailed = 1,         // a board's run failed (or did not start)
  kBadUsage = 2,       // nothing was opened: options, passwords, settings, trace or log
  kCancelled = 3,      // the sectors and passwords question was answered with Cancel
  kWrittenInPart = 4,  // programmed, but the trace or the log could not be written in full
  kInterrupted = 130,  // see CInterruptWatch; every port is closed
};

inline int Of(RunResult result) {
  switch (result) {
    case RunResult::Succeeded:
    case RunResult::Planned:
      return kSucceeded;
    case RunResult::Cancelled:
      return kCancelled;
    case RunResult::Interrupted:
      return kInterrupted;
    case RunResult::Failed:
      break;
  }
  return kFailed;
}

}  // namespace exit_status
