#pragma once

#include <string>

#include "platform/IPrompts.h"

// Where the messages of boards that run side by side go: the front end shows each with the
// board it belongs to (a prefix on the command line, the board's row in the window).
//
// BoardMessage may be called from a port's worker thread, as IPrompts::Message may: an
// implementation must be thread-safe and must not wait for the user. BoardAsked is called on
// the thread that steps the programmers.
class IBoardMessages {
 public:
  // The board of a message about the run as a whole (the file all boards program).
  static constexpr int kWholeRun = -1;

  virtual ~IBoardMessages() = default;

  // board: the index the board was given when its run was made, or kWholeRun.
  virtual void BoardMessage(int board, const std::string& text, MessageKind kind,
                            const std::string& detail) = 0;

  // The board has asked the sectors and passwords question and is about to be answered with
  // the answer given for every board (a front end may say which lock that applies).
  virtual void BoardAsked(int board, const PassWordRequest& request) = 0;
};
