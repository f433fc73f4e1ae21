#pragma once

// How one board's run ended.
enum class RunResult {
  Succeeded,    // every block, the lock's included, was programmed and answered
  Failed,       // it did not start, or ended with a failure message
  Cancelled,    // the sectors and passwords question was answered with Cancel
  Interrupted,  // the user stopped it (Ctrl+C, Cancel in the window)
  Planned,      // a dry run: identified and planned, stopped before anything was written
};

// "succeeded", "failed", "cancelled", "interrupted", "planned": the words records and tables use.
const char* ResultName(RunResult result);

// Whether the lock passwords went to the board. They travel in the image's last block, so a
// board that stopped answering after that block left it unknown whether it holds them.
enum class LockState {
  NoneSent,
  SentConfirmed,    // the board answered the last block and its flag word: it is locked
  SentUnconfirmed,  // the words went out, and the run ended before the board confirmed them
};

// "none", "locked", "unknown": the words records use.
const char* LockName(LockState lock);
