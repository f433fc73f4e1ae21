#include "cli/CGangPrinter.h"

#include <algorithm>
#include <sstream>

#include "programmer/RunTable.h"

namespace {

constexpr int kBarWidth = 20;
constexpr std::size_t kMostLabel = 32;
constexpr std::size_t kMostStatus = 48;
constexpr std::size_t kLeastStatus = 8;
constexpr int kAssumedColumns = 80;
// About 30 redraws a second: a fast run must not spend its time painting the terminal.
constexpr std::chrono::milliseconds kRedrawInterval{33};

// A long device name differs from its neighbours at its end (the by-id name's serial number).
std::string FitLeft(const std::string& text, std::size_t width) {
  if (text.size() <= width) {
    return text + std::string(width - text.size(), ' ');
  }
  return "..." + text.substr(text.size() - (width - 3));
}

std::string FitRight(const std::string& text, std::size_t width) {
  const std::string cut = text.substr(0, width);
  return cut + std::string(width - cut.size(), ' ');
}

std::string Bar(int percent) {
  const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
  std::string bar(static_cast<std::size_t>(kBarWidth) + 2, '.');
  bar.front() = '[';
  bar.back() = ']';
  bar.replace(1, static_cast<std::size_t>(filled), static_cast<std::size_t>(filled), '#');
  return bar;
}

}  // namespace

CGangPrinter::CGangPrinter(std::ostream& out, std::ostream& err, bool terminal, int columns,
                           std::vector<std::string> labels, std::optional<PassWordAnswer> answer,
                           std::string lockNotice)
    : m_out(out),
      m_err(err),
      m_terminal(terminal),
      m_nColumns(columns > 0 ? columns : kAssumedColumns),
      m_answer(std::move(answer)),
      m_lockNotice(std::move(lockNotice)) {
  for (std::string& label : labels) {
    m_nLabelWidth = std::min(kMostLabel, std::max(m_nLabelWidth, label.size()));
    m_boards.push_back({std::move(label), std::string(), 0});
  }
}

void CGangPrinter::BoardMessage(int board, const std::string& text, MessageKind kind,
                                const std::string& detail) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Clear();
  std::ostream& stream = kind == MessageKind::Information ? m_out : m_err;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    stream << Prefix(board) << line << '\n';
  }
  stream << std::flush;
  if (!detail.empty()) {
    m_err << Prefix(board) << "kestrin-cli: " << detail << '\n' << std::flush;
  }
  if (m_terminal) {
    Draw();
  }
}

// The answer, and so the lock, is the same for every board: said once.
std::optional<PassWordAnswer> CGangPrinter::AskSectorsAndPasswords(int,
                                                                   const PassWordRequest& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (request.m_bEnablePass != 1 || m_lockNotice.empty()) {
    return m_answer;
  }
  Clear();
  m_err << m_lockNotice << '\n' << std::flush;
  m_lockNotice.clear();
  if (m_terminal) {
    Draw();
  }
  return m_answer;
}

void CGangPrinter::BoardPlanned(int board, const RunPlan& plan) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Clear();
  m_err << Prefix(board) << "Plan: " << plan.Text() << '\n' << std::flush;
  if (m_terminal) {
    Draw();
  }
}

// A board that has ended shows how, in the same words as the table.
void CGangPrinter::ShowRun(const CRunGroup& group, bool final) {
  for (std::size_t board = 0; board < group.Size(); ++board) {
    const BoardProgress progress = group.Progress(board);
    const std::optional<BoardOutcome> outcome = group.Outcome(board);
    Update(static_cast<int>(board), outcome ? run_table::EndText(*outcome) : progress.status,
           progress.percent);
  }
  Show(final);
}

void CGangPrinter::RunInterrupted(const CRunGroup& group) {
  ShowRun(group, true);
  Note("Interrupted; every port is closed.");
}

// A run whose file could not be loaded started no board: there is nothing to tabulate.
void CGangPrinter::RunFinished(const std::vector<RunRecord>& records) {
  if (!records.empty()) {
    Table(records);
  }
}

void CGangPrinter::Update(int board, const std::string& status, int percent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Board& shown = m_boards.at(static_cast<std::size_t>(board));
  if (status != shown.status) {
    shown.status = status;
    m_bTextChanged = true;
    if (!m_terminal) {
      m_err << Prefix(board) << status << '\n' << std::flush;
    }
  }
  if (percent != shown.percent) {
    shown.percent = percent;
    m_bPercentChanged = true;
  }
}

void CGangPrinter::Show(bool final) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto now = std::chrono::steady_clock::now();
  const bool due =
      m_bTextChanged || final || (m_bPercentChanged && now - m_lastDrawn >= kRedrawInterval);
  if (m_terminal && due) {
    Draw();
  }
}

void CGangPrinter::Note(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_err << text << '\n' << std::flush;
}

void CGangPrinter::Table(const std::vector<RunRecord>& records) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_out << run_table::AsText(records) << std::flush;
}

// Moves up to the first board's line and writes every line again; each is cut to the
// terminal's width, since a line that wrapped would throw the count of lines off.
void CGangPrinter::Draw() {
  if (m_nDrawn > 0) {
    m_err << "\x1b[" << m_nDrawn << 'A';
  }
  for (const Board& board : m_boards) {
    m_err << '\r' << LineOf(board) << "\x1b[K\n";
  }
  m_err << std::flush;
  m_nDrawn = m_boards.size();
  m_lastDrawn = std::chrono::steady_clock::now();
  m_bTextChanged = false;
  m_bPercentChanged = false;
}

// Takes the boards' lines off the terminal, so that what is printed next stands above them.
void CGangPrinter::Clear() {
  if (m_nDrawn > 0) {
    m_err << "\x1b[" << m_nDrawn << "A\r\x1b[J" << std::flush;
    m_nDrawn = 0;
  }
}

std::string CGangPrinter::LineOf(const Board& board) const {
  const std::size_t fixed = m_nLabelWidth + 2 + 2 + kBarWidth + 2 + 5;
  const std::size_t room =
      static_cast<std::size_t>(m_nColumns) > fixed + 1 ? m_nColumns - fixed - 1 : 0;
  const std::size_t statusWidth = std::clamp(room, kLeastStatus, kMostStatus);
  std::string percent = std::to_string(std::clamp(board.percent, 0, 100)) + "%";
  percent.insert(0, 4 - percent.size(), ' ');
  const std::string line = FitLeft(board.label, m_nLabelWidth) + "  " +
                           FitRight(board.status, statusWidth) + "  " + Bar(board.percent) + ' ' +
                           percent;
  return line.substr(0, static_cast<std::size_t>(m_nColumns - 1));
}

std::string CGangPrinter::Prefix(int board) const {
  return board == kWholeRun ? std::string()
                            : m_boards.at(static_cast<std::size_t>(board)).label + ": ";
}
