#include "programmer/CBoardPrompts.h"

CBoardPrompts::CBoardPrompts(int board, IBoardMessages& messages)
    : m_nBoard(board), m_messages(messages) {}

// The first failure is what went wrong; what follows it ("Could not start Programmer !")
// only says that the run is over.
void CBoardPrompts::Message(const std::string& text, MessageKind kind, const std::string& detail) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bFailureSaid) {
      m_bFailureSaid = kind != MessageKind::Information;
      m_strSaid = text;
      m_strDetail = detail;
    }
  }
  m_messages.BoardMessage(m_nBoard, text, kind, detail);
}

std::optional<PassWordAnswer> CBoardPrompts::AskSectorsAndPasswords(
    const PassWordRequest& request) {
  return m_messages.AskSectorsAndPasswords(m_nBoard, request);
}

void CBoardPrompts::Planned(const RunPlan& plan) {
  m_messages.BoardPlanned(m_nBoard, plan);
}

std::string CBoardPrompts::Said() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strSaid;
}

std::string CBoardPrompts::SaidDetail() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strDetail;
}
