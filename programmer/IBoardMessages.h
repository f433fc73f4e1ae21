#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/IPrompts.h"
#include "programmer/RunPlan.h"

// One message as a board told it.
struct SaidMessage {
  std::string text;
  MessageKind kind = MessageKind::Error;
  std::string detail;
};

// What the boards of a run need from the front end that runs them: somewhere to tell their
// messages, each with the board it belongs to (a prefix on the command line, the board's row in
// the window, a message box for a run of one), and an answer to the sectors and passwords
// question (a dialog, or the answer the user gave once for every board).
//
// BoardMessage may be called from a port's worker thread, as IPrompts::Message may: an
// implementation must be thread-safe and must not wait for the user. AskSectorsAndPasswords is
// called on the thread that steps the run, inside the board's identification step; a dialog
// may run its nested loop there.
class IBoardMessages {
 public:
  // The board of a message about the run as a whole (the file all boards program).
  static constexpr int kWholeRun = -1;

  virtual ~IBoardMessages() = default;

  // board: the index the board was given when its run was made, or kWholeRun.
  virtual void BoardMessage(int board, const std::string& text, MessageKind kind,
                            const std::string& detail) = 0;

  // The board (or kWholeRun, for the file) could not start: what it said while starting, in
  // order, ending with "Could not start Programmer !". A front end that shows each message in a
  // box of its own shows these as one; this default tells them one by one. Called on the
  // stepping thread.
  virtual void BoardStartFailed(int board, const std::vector<SaidMessage>& said) {
    for (const SaidMessage& message : said) {
      BoardMessage(board, message.text, message.kind, message.detail);
    }
  }

  // The board has identified its device and asks which sectors and passwords to use;
  // std::nullopt answers Cancel.
  virtual std::optional<PassWordAnswer> AskSectorsAndPasswords(int board,
                                                               const PassWordRequest& request) = 0;

  // The board's plan, made after the answer and before anything is cleared (or refused): a
  // front end shows it (a line, the run log). Called on the stepping thread.
  virtual void BoardPlanned(int board, const RunPlan& plan) = 0;
};
