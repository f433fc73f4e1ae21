#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/IPrompts.h"
#include "programmer/IBoardMessages.h"

// A run of one board told to plain prompts, without a board to name: the window's message boxes
// and sectors and passwords dialog, or a test's recorder; its plan goes to showPlan (the
// window's run log). Each message is a box of its own there, so a start that failed is told as
// one: a file that is not an image is one box, not one per fault found in it and one more for
// the start. Thread rules are the prompts' own. prompts must outlive this.
class CSingleBoardMessages : public IBoardMessages {
 public:
  using PlanShower = std::function<void(const RunPlan& plan)>;

  explicit CSingleBoardMessages(IPrompts& prompts, PlanShower showPlan = {})
      : m_prompts(prompts), m_showPlan(std::move(showPlan)) {}

  void BoardMessage(int board, const std::string& text, MessageKind kind,
                    const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(int board,
                                                       const PassWordRequest& request) override;
  void BoardPlanned(int board, const RunPlan& plan) override;
  void BoardStartFailed(int board, const std::vector<SaidMessage>& said) override;

  // The texts one after the other, each on lines of its own and as it was said; the details
  // likewise; the gravest kind.
  static SaidMessage AsOne(const std::vector<SaidMessage>& said);

 private:
  IPrompts& m_prompts;
  PlanShower m_showPlan;
};
