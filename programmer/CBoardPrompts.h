#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/IPrompts.h"
#include "programmer/IBoardMessages.h"

// The prompts of one board of a run: each message goes to the front end tagged with the board,
// and so does the sectors and passwords question. It keeps the message that goes with the
// board's outcome: the first failure message, or the success message. While the board starts,
// its messages are held until the start's outcome is known, so that a failed start can be told
// as one.
//
// Message() may come from the port's worker thread; the rest is called on the stepping thread.
// messages must outlive the prompts.
class CBoardPrompts : public IPrompts {
 public:
  CBoardPrompts(int board, IBoardMessages& messages);

  void Message(const std::string& text, MessageKind kind, const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override;
  void Planned(const RunPlan& plan);

  void HoldForStart();  // messages from now on wait for one of the two below
  void StartPassed();   // what was held is told, message by message
  // What was held and then "Could not start Programmer !" are told as a failed start.
  void StartFailed();

  // The first failure message and its detail, or the success message; empty while none came.
  std::string Said() const;
  std::string SaidDetail() const;

 private:
  std::vector<SaidMessage> TakeHeld();

  int m_nBoard;
  IBoardMessages& m_messages;
  mutable std::mutex m_mutex;  // guards what was said
  std::string m_strSaid;
  std::string m_strDetail;
  bool m_bFailureSaid = false;
  bool m_bHolding = false;
  std::vector<SaidMessage> m_held;
};
