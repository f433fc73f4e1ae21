#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "platform/IPrompts.h"
#include "programmer/IBoardMessages.h"

// The prompts of one board among several: the sectors and passwords question is answered with
// the one answer given for every board, and each message goes to the front end tagged with the
// board. It also keeps what the board's record needs: whether the run succeeded or was
// cancelled at the question, and its first failure message.
//
// Message() may come from the port's worker thread; the rest is called on the stepping thread.
// messages must outlive the prompts.
class CBoardPrompts : public IPrompts {
 public:
  // answer == std::nullopt answers the question with Cancel.
  CBoardPrompts(int board, std::optional<PassWordAnswer> answer, IBoardMessages& messages);

  void Message(const std::string& text, MessageKind kind, const std::string& detail) override;
  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override;

  // A run's only information message is its success message.
  bool SucceededShown() const { return m_bSucceeded; }
  bool DialogCancelled() const { return m_bCancelled; }

  // The first failure message and its detail, or the success message; empty while none came.
  std::string Said() const;
  std::string SaidDetail() const;

 private:
  int m_nBoard;
  std::optional<PassWordAnswer> m_answer;
  IBoardMessages& m_messages;
  std::atomic<bool> m_bSucceeded{false};
  std::atomic<bool> m_bCancelled{false};
  mutable std::mutex m_mutex;  // guards what was said
  std::string m_strSaid;
  std::string m_strDetail;
  bool m_bFailureSaid = false;
};
