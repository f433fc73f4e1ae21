#pragma once

#include <optional>
#include <string>

#include "platform/IPrompts.h"
#include "programmer/IBoardMessages.h"

// A run of one board told to plain prompts, without a board to name: the window's message boxes
// and sectors and passwords dialog, or a test's recorder. Thread rules are the prompts' own.
// prompts must outlive this.
class CSingleBoardMessages : public IBoardMessages {
 public:
  explicit CSingleBoardMessages(IPrompts& prompts) : m_prompts(prompts) {}

  void BoardMessage(int board, const std::string& text, MessageKind kind,
                    const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(int board,
                                                       const PassWordRequest& request) override;

 private:
  IPrompts& m_prompts;
};
