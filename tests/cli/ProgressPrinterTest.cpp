#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CProgressPrinter.h"

namespace {

// Each redraw of the line in place, without its "\r" and its "erase to end of line".
std::vector<std::string> Redraws(const std::string& shown) {
  std::vector<std::string> lines;
  std::istringstream in(shown);
  std::string line;
  std::getline(in, line, '\r');  // nothing before the first redraw
  while (std::getline(in, line, '\r')) {
    lines.push_back(line.substr(0, line.find("\x1b[K")));
  }
  return lines;
}

// A line that wrapped could not be redrawn from its start: every redraw on a terminal of 40
// columns fits in 39, whatever the status text, and a wide terminal shows it whole.
TEST(ProgressPrinter, TheLineInPlaceIsCutToTheTerminalsWidth) {
  const std::string status = "Programming device  ... and a status text far wider than that";
  for (const int columns : {40, 0, 200}) {
    SCOPED_TRACE(columns);
    std::ostringstream err;
    CProgressPrinter printer(err, true, columns);
    printer.Update("Initializing device", 0, true);
    printer.Update(status, 57, true);
    const std::vector<std::string> lines = Redraws(err.str());
    ASSERT_EQ(lines.size(), 2u) << err.str();
    const std::string whole = "[#################.............] 57% " + status;
    EXPECT_EQ(lines[1], columns == 40 ? whole.substr(0, 39) : whole);
  }
}

}  // namespace
