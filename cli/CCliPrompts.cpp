#include "cli/CCliPrompts.h"

CCliPrompts::CCliPrompts(std::ostream& out, std::ostream& err, CProgressPrinter& progress,
                         std::string lockNotice)
    : m_out(out), m_err(err), m_progress(progress), m_lockNotice(std::move(lockNotice)) {}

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

void CCliPrompts::BoardAsked(int, const PassWordRequest& request) {
  if (request.m_bEnablePass != 1 || m_lockNotice.empty()) {
    return;
  }
  m_progress.Break();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_err << m_lockNotice << '\n' << std::flush;
}
