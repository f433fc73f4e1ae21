/*
 * Passes one board's messages, plan and questions on to plain prompts, dropping the board number.
 * A failed start is first folded by AsOne into a single message.
 */
#include "programmer/CSingleBoardMessages.h"

#include <algorithm>

namespace {

// Adds a line break only where one is lacking: "A" and "A\n" followed by "B" both give "A\nB".
// Empty text adds no blank line.
void AppendLines(std::string& to, const std::string& text) {
  if (text.empty()) {
    return;
  }
  if (!to.empty() && to.back() != '\n') {
    to += '\n';
  }
  to += text;
}

}  // namespace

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

void CSingleBoardMessages::BoardStartFailed(int, const std::vector<SaidMessage>& said) {
  const SaidMessage one = AsOne(said);
  m_prompts.Message(one.text, one.kind, one.detail);
}

// The kinds are declared from the mildest to the gravest.
SaidMessage CSingleBoardMessages::AsOne(const std::vector<SaidMessage>& said) {
  // Starts from the mildest kind, so max can only raise it; an empty list gives an empty
  // Information message.
  SaidMessage one{{}, MessageKind::Information, {}};
  for (const SaidMessage& message : said) {
    AppendLines(one.text, message.text);
    AppendLines(one.detail, message.detail);
    one.kind = std::max(one.kind, message.kind);
  }
  return one;
}
