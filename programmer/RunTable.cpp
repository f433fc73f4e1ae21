/*
 * Lays out run records as a plain text table and squeezes messages into single lines. AsText
 * builds all rows first, the header included, because the column widths must be known before a
 * line can be written. RowOf and EndText both pass messages through OneLine, so a line break in a
 * message cannot split a row.
 */
#include "programmer/RunTable.h"

#include <algorithm>
#include <cstdio>

namespace run_table {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Din(const RunRecord& record) {
  if (!record.din) {
    return "-";
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(*record.din));
  return text;
}

std::string Time(const RunRecord& record) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", record.durationSeconds);
  return text;
}

}  // namespace

const Row& Header() {
  static const Row header = {"Board", "Device", "DIN", "Result", "Time", "Message"};
  return header;
}

Row RowOf(const RunRecord& record) {
  return {record.port,  record.devicePath,      Din(record), ResultName(record.result),
          Time(record), OneLine(record.message)};
}

std::string EndText(const BoardOutcome& outcome) {
  const std::string said = OneLine(outcome.message);
  const std::string result = ResultName(outcome.result);
  // A success shows its result alone, even when it carries a message.
  return outcome.result == RunResult::Succeeded || said.empty() ? result : result + ": " + said;
}

std::string OneLine(const std::string& text) {
  std::string line;
  // A blank is remembered and written only before the next visible character, so blanks at either
  // end vanish: " a \n\t b " becomes "a b".
  bool blank = false;
  for (const char c : text) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !line.empty()) {
      line += ' ';
    }
    blank = false;
    line += c;
  }
  return line;
}

std::string AsText(const std::vector<RunRecord>& records) {
  std::vector<Row> rows = {Header()};
  for (const RunRecord& record : records) {
    rows.push_back(RowOf(record));
  }
  std::array<std::size_t, kColumnCount> width{};
  for (const Row& row : rows) {
    for (std::size_t column = 0; column < kColumnCount; ++column) {
      width[column] = std::max(width[column], row[column].size());
    }
  }
  std::string text;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < kColumnCount; ++column) {
      line += row[column];
      if (column + 1 < kColumnCount) {
        // Two spaces separate a column's widest cell from the next column; a 4-character cell in a
        // column 6 wide gets 4. The last column is not padded, so lines gain no trailing spaces.
        line += std::string(width[column] - row[column].size() + 2, ' ');
      }
    }
    text += line + '\n';
  }
  return text;
}

}  // namespace run_table
