#include "cli/CProgressPrinter.h"

#include <algorithm>

namespace {

constexpr int kBarWidth = 30;
// About 30 redraws a second: a fast run must not spend its time painting the terminal.
constexpr std::chrono::milliseconds kRedrawInterval{33};

std::string Bar(int percent) {
  const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  return bar.append("]");
}

}  // namespace

CProgressPrinter::CProgressPrinter(std::ostream& err, bool terminal, int columns)
    : m_err(err), m_terminal(terminal), m_nColumns(columns) {}

void CProgressPrinter::Update(const std::string& status, int percent, bool final) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (status == m_lastStatus && (percent == m_lastPercent || !m_terminal)) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (m_terminal && status == m_lastStatus && !final && now - m_lastDrawn < kRedrawInterval) {
    return;
  }
  m_lastDrawn = now;
  m_lastStatus = status;
  m_lastPercent = percent;
  if (!m_terminal) {
    m_err << status << '\n' << std::flush;
    return;
  }
  std::string line = Bar(percent);
  line.append(" ").append(std::to_string(percent)).append("% ").append(status);
  // The last column is left free: a terminal that wraps on filling it would move to the next
  // line.
  if (m_nColumns > 0 && line.size() >= static_cast<std::size_t>(m_nColumns)) {
    line.resize(static_cast<std::size_t>(m_nColumns - 1));
  }
  // \r and "erase to end of line" redraw the one line in place.
  m_err << '\r' << line << "\x1b[K" << std::flush;
  m_lineOpen = true;
}

void CProgressPrinter::Break() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_lineOpen) {
    m_err << '\n' << std::flush;
    m_lineOpen = false;
  }
}
