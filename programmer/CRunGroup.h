#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coff/CWordImage.h"
#include "platform/IPrompts.h"
#include "platform/ISettingsStore.h"
#include "programmer/BoardOutcome.h"
#include "programmer/BoardProgress.h"
#include "programmer/CBoardRun.h"
#include "programmer/IBoardMessages.h"
#include "programmer/LoadedImage.h"
#include "programmer/RunRecord.h"
#include "programmer/RunRequest.h"
#include "serial/CSerialCommPort.h"
#include "serial/ISerialLine.h"

// The one owner of a programming run, for one board or several at once: every front end (the
// window's Program Flash and Program Several Ports, the command line, the tests) starts, steps,
// interrupts and records a run through it, and draws what it hands out: a progress snapshot
// and, once a board's run is over, its outcome. One board is a group of one.
//
// A clock steps it (CStepLoop on the command line, the window's tick source): it asks
// NextStepAt() when to call Step() next, and calls it sooner when a port tells it news. Each
// board's failure ends that board's run only.
//
// Lives on the thread that steps it. settings and messages must outlive the group.
class CRunGroup {
 public:
  using Clock = std::chrono::steady_clock;

  CRunGroup(ISettingsStore& settings, IBoardMessages& messages);
  ~CRunGroup();  // every board still running is stopped, its port closed

  CRunGroup(const CRunGroup&) = delete;
  CRunGroup& operator=(const CRunGroup&) = delete;

  // The image every board of a run is given, loaded once from one read of the file; nullptr
  // when the file cannot be loaded, after the loader's messages and "Could not start
  // Programmer !" have been told as one failed start (one message, to plain prompts), or
  // silently when stopped() asked to stop while it was read.
  static std::shared_ptr<const LoadedImage> LoadImage(const std::string& path, IPrompts& prompts,
                                                      const std::function<bool()>& stopped = {});
  static std::shared_ptr<const LoadedImage> LoadImage(const std::string& path,
                                                      IBoardMessages& messages,
                                                      const std::function<bool()>& stopped = {});

  // Before Start: a board on line, whose port opens with opener. port: a port to borrow for the
  // board instead (the window's, kept for the life of the program), which must outlive the group.
  void Add(BoardLine line, SerialLineOpener opener, CSerialCommPort* port = nullptr);

  // Starts every board on request; news: the clock's, told by every board's port from its
  // worker. Several boards share one load of the file, so a file that cannot be loaded starts
  // none. 1 when a board is running; 0 when none is (each has said why).
  int Start(const RunRequest& request, const CSerialCommPort::NewsHandler& news);

  // Every board that is still running takes one step. A step may run a nested event loop (a
  // message box, the sectors and passwords dialog); a clock that steps the group again from
  // inside it finds each board where that board stands.
  void Step();

  // When the group needs its next step even if no port has news: at once for a board that
  // acts, the nearest deadline of a board that waits, never (Clock's maximum) while every board
  // holds for the user or is over. Event mode only; in fixed-tick mode the clock steps every
  // 10 ms.
  Clock::time_point NextStepAt() const;

  bool Running() const;  // a board is still running
  void Interrupt();      // every board still running stops, its port closed: interrupted

  const RunRequest& Request() const { return m_request; }
  std::size_t Size() const { return m_boards.size(); }
  const BoardLine& Line(std::size_t board) const;
  BoardProgress Progress(std::size_t board) const;
  std::optional<BoardOutcome> Outcome(std::size_t board) const;

  // One record per board that was started, in board order, built from its outcome.
  std::vector<RunRecord> Records() const;

 private:
  struct Pending {
    BoardLine line;
    SerialLineOpener opener;
    CSerialCommPort* port;
  };

  bool LoadSharedImage();
  bool Stopped() const;

  ISettingsStore& m_settings;
  IBoardMessages& m_messages;
  std::vector<Pending> m_pending;
  RunRequest m_request;
  RecordContext m_context;
  std::vector<std::unique_ptr<CBoardRun>> m_boards;
};
