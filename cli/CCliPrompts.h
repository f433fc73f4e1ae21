#pragma once

#include <atomic>
#include <mutex>
#include <ostream>

#include "cli/CProgressPrinter.h"
#include "platform/IPrompts.h"

// Answers the run's questions from the command line: messages go to the terminal exactly as
// their text (the success message on standard output, every other on standard error), and the
// sectors and passwords question is answered with what the options and passwords file said.
// Before a device with code security is answered with a lock to write, the prompts say which
// lock that is (never its words): a lock nobody meant is found out before Clear, not after.
//
// Message() may come from the serial worker thread; output is serialised.
class CCliPrompts : public IPrompts {
 public:
  // answer == std::nullopt answers the dialog with Cancel. lockNotice: which lock the answer
  // applies, shown on the devices that take one. progress must outlive the prompts.
  CCliPrompts(std::ostream& out, std::ostream& err, CProgressPrinter& progress,
              std::optional<PassWordAnswer> answer, std::string lockNotice);

  void Message(const std::string& text, MessageKind kind, const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override;

  // The run's only information message is its success message.
  bool SucceededShown() const { return m_succeeded; }
  bool DialogCancelled() const { return m_cancelled; }

 private:
  void ShowLockNotice();

  std::mutex m_mutex;
  std::ostream& m_out;
  std::ostream& m_err;
  CProgressPrinter& m_progress;
  std::optional<PassWordAnswer> m_answer;
  std::string m_lockNotice;
  std::atomic<bool> m_succeeded = false;
  bool m_cancelled = false;
};
