/*
 * Keeps the first non-empty text with its detail, ignores later ones, and joins the two on
 * request.
 */
#include "programmer/CFirstMessage.h"

void CFirstMessage::Message(const std::string& text, MessageKind, const std::string& detail) {
  if (m_text.empty()) {
    m_text = text;
    m_detail = detail;
  }
}

std::optional<PassWordAnswer> CFirstMessage::AskSectorsAndPasswords(const PassWordRequest&) {
  return std::nullopt;
}

std::string CFirstMessage::Text() const {
  std::string text = m_text;
  // Trailing newlines go first, so "Bad file\n" with detail "x" becomes "Bad file (x)".
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return m_detail.empty() ? text : text.append(" (").append(m_detail).append(")");
}
