#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

// Shows the run's status text and percent done on standard error: on a terminal as one line
// that updates in place, with a bar, redrawn no more often than the eye can follow; otherwise
// as a plain line each time the text changes, so logs stay readable. The line in place is cut
// to the terminal's width: one that wrapped could no longer be redrawn by going back to its
// start, and each redraw would leave a line behind.
class CProgressPrinter {
 public:
  // columns: the terminal's width; 0 when unknown (nothing is cut).
  CProgressPrinter(std::ostream& err, bool terminal, int columns = 0);

  // final: the run's last state, drawn whatever the time since the last redraw.
  void Update(const std::string& status, int percent, bool final = false);

  // Ends the updating line so that a message can be printed below it. Any thread.
  void Break();

 private:
  std::mutex m_mutex;
  std::ostream& m_err;
  bool m_terminal;
  int m_nColumns;
  bool m_lineOpen = false;
  std::string m_lastStatus;
  int m_lastPercent = -1;
  std::chrono::steady_clock::time_point m_lastDrawn;
};
