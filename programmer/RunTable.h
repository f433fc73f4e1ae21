#pragma once

#include <array>
#include <string>
#include <vector>

#include "programmer/BoardOutcome.h"
#include "programmer/RunRecord.h"

// The table a run of several boards ends with, the same in every front end: one row per board,
// every cell a single line of text.
namespace run_table {

inline constexpr std::size_t kColumnCount = 6;
using Row = std::array<std::string, kColumnCount>;

// "Board", "Device", "DIN", "Result", "Time", "Message".
const Row& Header();

Row RowOf(const RunRecord& record);

// A message laid out for a box, as one line: its lines joined by a blank, with the tabs and
// runs of blanks that padded them squeezed to one blank.
std::string OneLine(const std::string& text);

// What a board's line shows once its run has ended: the result and, unless it succeeded, its
// message on one line ("failed: Lost the connection to the target on COM2. ...").
std::string EndText(const BoardOutcome& outcome);

// The header and the rows as text columns, each padded to its widest cell, one line each.
std::string AsText(const std::vector<RunRecord>& records);

}  // namespace run_table
