#include "programmer/CSingleBoardMessages.h"

void CSingleBoardMessages::BoardMessage(int, const std::string& text, MessageKind kind,
                                        const std::string& detail) {
  m_prompts.Message(text, kind, detail);
}

void CSingleBoardMessages::BoardPlanned(int, const RunPlan& plan) {
  if (m_showPlan) {
    m_showPlan(plan);
  }
}

std::optional<PassWordAnswer> CSingleBoardMessages::AskSectorsAndPasswords(
    int, const PassWordRequest& request) {
  return m_prompts.AskSectorsAndPasswords(request);
}
