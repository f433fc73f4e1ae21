#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/ProgrammerState.h"

// What a front end shows of one board's run at a moment: a copy, so that drawing it never
// reaches into the run. Taken on the thread that steps the run.
struct BoardProgress {
  std::string status;  // the status text, as the progress dialog shows it ("" before the first)
  std::vector<std::string> statusTexts;  // every status text of the run so far, in order
  int32_t percent = 0;
  int32_t state = PS_IDLE;
  uint16_t din = 0;        // the DIN word identification read; 0 until then
  uint16_t deviceRow = 0;  // the key of the device row it matched; 0 while none has
  std::chrono::steady_clock::duration elapsed{};  // since the board's run started
};
