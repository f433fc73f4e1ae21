#include "cli/CCliPrompts.h"

CCliPrompts::CCliPrompts(std::ostream& out, std::ostream& err, CProgressPrinter& progress,
                         std::optional<PassWordAnswer> answer, std::string lockNotice)
    : m_out(out),
      m_err(err),
      m_progress(progress),
      m_answer(std::move(answer)),
      m_lockNotice(std::move(lockNotice)) {}

void CCliPrompts::Message(const std::string& text, MessageKind kind, const std::string& detail) {
  m_progress.Break();
  std::lock_guard<std::mutex> lock(m_mutex);
  std::ostream& stream = kind == MessageKind::Information ? m_out : m_err;
  stream << text << '\n' << std::flush;
  if (!detail.empty()) {
    m_err << "kestrin-cli: " << detail << '\n' << std::flush;
  }
  if (kind == MessageKind::Information) {
    m_succeeded = true;
  }
}

std::optional<PassWordAnswer> CCliPrompts::AskSectorsAndPasswords(const PassWordRequest& request) {
  if (request.m_bEnablePass == 1 && m_answer && m_answer->m_bSkipSeperatePass == 0) {
    ShowLockNotice();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cancelled = !m_answer.has_value();
  return m_answer;
}

void CCliPrompts::ShowLockNotice() {
  if (m_lockNotice.empty()) {
    return;
  }
  m_progress.Break();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_err << m_lockNotice << '\n' << std::flush;
}
