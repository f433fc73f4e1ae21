#pragma once

#include <string>

#include "programmer/RunResult.h"

// How one board's run ended, as the run itself decided it (never inferred from what was
// shown): the result, the message that went with it (the first failure's, or the success
// message), the platform's detail behind it, and the lock.
struct BoardOutcome {
  RunResult result = RunResult::Failed;
  std::string message;
  std::string detail;
  LockState lock = LockState::NoneSent;
};
