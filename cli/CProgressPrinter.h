#pragma once

#include <mutex>
#include <ostream>
#include <string>

// Shows the run's status text and percent done on standard error: on a terminal as one line
// that updates in place, with a bar; otherwise as a plain line each time the text changes, so
// logs stay readable.
class CProgressPrinter {
 public:
  CProgressPrinter(std::ostream& err, bool terminal);

  void Update(const std::string& status, int percent);

  // Ends the updating line so that a message can be printed below it. Any thread.
  void Break();

 private:
  std::mutex m_mutex;
  std::ostream& m_err;
  bool m_terminal;
  bool m_lineOpen = false;
  std::string m_lastStatus;
  int m_lastPercent = -1;
};
