#pragma once

#include <mutex>
#include <string>

#include "platform/IPrompts.h"
#include "programmer/IBoardMessages.h"

// The prompts of one board of a run: each message goes to the front end tagged with the board,
// and so does the sectors and passwords question. It keeps the message that goes with the
// board's outcome: the first failure message, or the success message.
//
// Message() may come from the port's worker thread; the rest is called on the stepping thread.
// messages must outlive the prompts.
class CBoardPrompts : public IPrompts {
 public:
  CBoardPrompts(int board, IBoardMessages& messages);

  void Message(const std::string& text, MessageKind kind, const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override;
  void Planned(const RunPlan& plan);

  // The first failure message and its detail, or the success message; empty while none came.
  std::string Said() const;
  std::string SaidDetail() const;

 private:
  int m_nBoard;
  IBoardMessages& m_messages;
  mutable std::mutex m_mutex;  // guards what was said
  std::string m_strSaid;
  std::string m_strDetail;
  bool m_bFailureSaid = false;
};
