#pragma once

#include <string>

#include "programmer/RunRecord.h"

// Whether the lock passwords went to the board. They travel in the image's last block, so a
// board that stopped answering after that block left it unknown whether it holds them.
enum class LockState {
  NoneSent,
  SentConfirmed,    // the board answered the last block and its flag word: it is locked
  SentUnconfirmed,  // the words went out, and the run ended before the board confirmed them
};

// How one board's run ended, as the run itself decided it (never inferred from what was
// shown): the result, the message that went with it (the first failure's, or the success
// message), the platform's detail behind it, and the lock.
struct BoardOutcome {
  RunResult result = RunResult::Failed;
  std::string message;
  std::string detail;
  LockState lock = LockState::NoneSent;
};
