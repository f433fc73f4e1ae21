#pragma once

#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "cli/CProgressPrinter.h"
#include "cli/ICliRunView.h"

// What the user sees of a run of one board: its status line (cli/CProgressPrinter.h) and its
// messages exactly as their text (the success message on standard output, every other on
// standard error, the platform's detail after it). Before a device with code security is
// answered with a lock to write, it says which lock that is (never its words): a lock nobody
// meant is found out before Clear, not after.
//
// BoardMessage() may come from the serial worker thread; output is serialised.
class CCliPrompts : public ICliRunView {
 public:
  // columns: the terminal's width (0 when unknown). answer: the board's (std::nullopt:
  // Cancel). lockNotice: which lock the answer applies, empty when it writes none (or the
  // answer is Cancel).
  CCliPrompts(std::ostream& out, std::ostream& err, bool errIsTerminal, int columns,
              std::optional<PassWordAnswer> answer, std::string lockNotice);

  static constexpr const char* kStoppedAtDialog =
      "Stopped at the sectors and passwords question (--cancel-at-dialog); nothing was written "
      "to the flash.";

  void BoardMessage(int board, const std::string& text, MessageKind kind,
                    const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(int board,
                                                       const PassWordRequest& request) override;
  void BoardPlanned(int board, const RunPlan& plan) override;
  void ShowRun(const CRunGroup& group, bool final) override;
  void RunInterrupted(const CRunGroup& group) override;
  void RunFinished(const std::vector<RunRecord>& records) override;

 private:
  const char* NoticeFor(const PassWordRequest& request) const;

  std::mutex m_mutex;
  std::ostream& m_out;
  std::ostream& m_err;
  CProgressPrinter m_progress;
  std::optional<PassWordAnswer> m_answer;
  std::string m_lockNotice;
};
