#pragma once

#include <mutex>
#include <ostream>
#include <string>

#include "cli/CProgressPrinter.h"
#include "programmer/IBoardMessages.h"

// What the user sees of a run of one board: its messages exactly as their text (the success
// message on standard output, every other on standard error, the platform's detail after it).
// Before a device with code security is answered with a lock to write, it says which lock that
// is (never its words): a lock nobody meant is found out before Clear, not after.
//
// BoardMessage() may come from the serial worker thread; output is serialised.
class CCliPrompts : public IBoardMessages {
 public:
  // lockNotice: which lock the run's answer applies, empty when it writes none (or the answer
  // is Cancel). progress must outlive the prompts.
  CCliPrompts(std::ostream& out, std::ostream& err, CProgressPrinter& progress,
              std::string lockNotice);

  void BoardMessage(int board, const std::string& text, MessageKind kind,
                    const std::string& detail) override;
  void BoardAsked(int board, const PassWordRequest& request) override;

 private:
  std::mutex m_mutex;
  std::ostream& m_out;
  std::ostream& m_err;
  CProgressPrinter& m_progress;
  std::string m_lockNotice;
};
