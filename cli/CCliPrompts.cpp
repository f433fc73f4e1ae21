#include "cli/CCliPrompts.h"

CCliPrompts::CCliPrompts(std::ostream& out, std::ostream& err, CProgressPrinter& progress,
                         std::optional<PassWordAnswer> answer)
    : m_out(out), m_err(err), m_progress(progress), m_answer(std::move(answer)) {}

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

std::optional<PassWordAnswer> CCliPrompts::AskSectorsAndPasswords(const PassWordRequest&) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cancelled = !m_answer.has_value();
  return m_answer;
}
