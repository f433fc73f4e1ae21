#include "programmer/CSingleBoardMessages.h"

void CSingleBoardMessages::BoardMessage(int, const std::string& text, MessageKind kind,
                                        const std::string& detail) {
  m_prompts.Message(text, kind, detail);
}

std::optional<PassWordAnswer> CSingleBoardMessages::AskSectorsAndPasswords(
    int, const PassWordRequest& request) {
  return m_prompts.AskSectorsAndPasswords(request);
}
