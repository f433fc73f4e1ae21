#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/ICliRunView.h"
#include "platform/IPrompts.h"
#include "programmer/RunRecord.h"

// What the user sees of a run of several boards. On a terminal, standard error holds one line
// per board (its port or device, status text, bar and percent), redrawn in place, and each
// message is printed above those lines. Otherwise a board's status is printed as a line each
// time its text changes. Every line of a board's message is prefixed with its port or device:
// the success message on standard output, every other on standard error. The run ends with a
// table of every board on standard output. Every board is answered with the one answer.
//
// BoardMessage() may come from a port's worker thread; output is serialised.
class CGangPrinter : public ICliRunView {
 public:
  // labels: each board's port or device, in board order. columns: the terminal's width (0 when
  // unknown). answer: every board's (std::nullopt: Cancel). lockNotice: which lock the answer
  // applies, said once; empty when none.
  CGangPrinter(std::ostream& out, std::ostream& err, bool terminal, int columns,
               std::vector<std::string> labels, std::optional<PassWordAnswer> answer,
               std::string lockNotice);

  void BoardMessage(int board, const std::string& text, MessageKind kind,
                    const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(int board,
                                                       const PassWordRequest& request) override;
  void BoardPlanned(int board, const RunPlan& plan) override;
  void ShowRun(const CRunGroup& group, bool final) override;
  void RunInterrupted(const CRunGroup& group) override;
  void RunFinished(const std::vector<RunRecord>& records) override;

  // A board's status text and percent done, after a step.
  void Update(int board, const std::string& status, int percent);

  // Redraws the terminal's lines when a text changed, or at most about 30 times a second for
  // percentages alone; final: whatever the time.
  void Show(bool final = false);

  void Note(const std::string& text);  // a line of the run's own on standard error
  void Table(const std::vector<RunRecord>& records);

 private:
  struct Board {
    std::string label;
    std::string status;
    int percent = 0;
  };

  void Draw();
  void Clear();
  std::string LineOf(const Board& board) const;
  std::string Prefix(int board) const;

  std::mutex m_mutex;
  std::ostream& m_out;
  std::ostream& m_err;
  bool m_terminal;
  int m_nColumns;
  std::vector<Board> m_boards;
  std::size_t m_nLabelWidth = 0;
  std::optional<PassWordAnswer> m_answer;
  std::string m_lockNotice;
  bool m_bTextChanged = false;
  bool m_bPercentChanged = false;
  std::size_t m_nDrawn = 0;  // lines of the terminal that show the boards now
  std::chrono::steady_clock::time_point m_lastDrawn;
};
