#include "cli/CCliPrompts.h"

CCliPrompts::CCliPrompts(std::ostream& out, std::ostream& err, bool errIsTerminal, int columns,
                         std::optional<PassWordAnswer> answer, std::string lockNotice)
    : m_out(out),
      m_err(err),
      m_progress(err, errIsTerminal, columns),
      m_answer(std::move(answer)),
      m_lockNotice(std::move(lockNotice)) {}

void CCliPrompts::BoardMessage(int, const std::string& text, MessageKind kind,
                               const std::string& detail) {
  m_progress.Break();
  std::lock_guard<std::mutex> lock(m_mutex);
  std::ostream& stream = kind == MessageKind::Information ? m_out : m_err;
  stream << text << '\n' << std::flush;
  if (!detail.empty()) {
    m_err << "kestrin-cli: " << detail << '\n' << std::flush;
  }
}

std::optional<PassWordAnswer> CCliPrompts::AskSectorsAndPasswords(int,
                                                                  const PassWordRequest& request) {
  if (const char* said = NoticeFor(request)) {
    m_progress.Break();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_err << said << '\n' << std::flush;
  }
  return m_answer;
}

// Cancel is the user's own choice (--cancel-at-dialog): said, since it ends the run without a
// message of the run's. Otherwise the lock the answer writes, on a device that takes one.
const char* CCliPrompts::NoticeFor(const PassWordRequest& request) const {
  if (!m_answer) {
    return kStoppedAtDialog;
  }
  return request.m_bEnablePass == 1 && !m_lockNotice.empty() ? m_lockNotice.c_str() : nullptr;
}

void CCliPrompts::BoardPlanned(int, const RunPlan& plan) {
  m_progress.Break();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_err << "Plan: " << plan.Text() << '\n' << std::flush;
}

void CCliPrompts::ShowRun(const CRunGroup& group, bool final) {
  const BoardProgress progress = group.Progress(0);
  m_progress.Update(progress.status, progress.percent, final);
  if (final) {
    m_progress.Break();
  }
}

void CCliPrompts::RunInterrupted(const CRunGroup&) {
  m_progress.Break();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_err << "Interrupted; the port is closed.\n";
}

// A run of one board ends with its message; the table is for several.
void CCliPrompts::RunFinished(const std::vector<RunRecord>&) {}
