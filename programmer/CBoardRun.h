#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/ISettingsStore.h"
#include "programmer/BoardOutcome.h"
#include "programmer/BoardProgress.h"
#include "programmer/CBoardPrompts.h"
#include "programmer/CFlashProgrammer.h"
#include "programmer/IBoardMessages.h"
#include "programmer/RunRecord.h"
#include "programmer/RunRequest.h"
#include "serial/CSerialCommPort.h"
#include "serial/ISerialLine.h"

// The line one board is on.
struct BoardLine {
  std::string name;                      // as the user named it: "COM2", or a device path
  std::string devicePath;                // the device that stands for it
  int portNumber = 1;                    // the n that the opener is asked for
  std::optional<std::string> usbSerial;  // the adapter's, when the system knows it
};

// What the records of one run share.
struct RecordContext {
  ImageFacts image;  // by its name only: each board's record names the bytes its run loaded
  std::string host;
  std::string version;

  // For a run of the file at imagePath on this machine, by this build.
  static RecordContext Of(const std::string& imagePath);
};

// One board of a run: its port with its worker (its own, or one borrowed from the front end),
// its programmer and prompts, the moment it started and how it ended. Only CRunGroup makes and
// steps it; a failure ends this board's run only.
//
// Lives on the thread that steps it. settings and messages must outlive the run; the opener is
// used on that thread only.
class CBoardRun {
 public:
  using Clock = std::chrono::steady_clock;

  // news: the stepping clock's, for this board's port. port: the port to borrow for the run,
  // closed, which must outlive it (its messages are the board's while the run lasts, so that a
  // port that will not open is part of a failed start), or nullptr for one of the board's own.
  CBoardRun(int board, BoardLine line, SerialLineOpener opener, ISettingsStore& settings,
            IBoardMessages& messages, CSerialCommPort::NewsHandler news,
            CSerialCommPort* port = nullptr);
  virtual ~CBoardRun();  // a run still going is stopped, its port closed

  CBoardRun(const CBoardRun&) = delete;
  CBoardRun& operator=(const CBoardRun&) = delete;

  // Starts the run of request on this board's port. 1 started; 0 not: the board's messages and
  // then "Could not start Programmer !" have been told as a failed start, and its run is over
  // (failed).
  int Start(RunRequest request);

  bool Started() const { return m_bStarted; }
  bool Running() const { return m_programmer.Running(); }
  void Step();
  Clock::time_point NextStepAt() const { return m_programmer.NextStepAt(); }

  // Ends a run that is still going, its port closed; it counts as interrupted.
  void Interrupt();

  const BoardLine& Line() const { return m_line; }
  BoardProgress Progress() const;
  // Once the run is over; std::nullopt while it is going or before it started.
  std::optional<BoardOutcome> Outcome() const;
  RunRecord Record(const RecordContext& context) const;

 private:
  void NoteEnd();

  BoardLine m_line;
  CBoardPrompts m_prompts;
  CSerialCommPort m_ownPort;
  CSerialCommPort& m_port;
  CFlashProgrammer m_programmer;
  IPrompts* m_lenderPrompts = nullptr;  // a borrowed port's own, given back at the end
  bool m_bStarted = false;
  std::chrono::system_clock::time_point m_startedAt;
  Clock::time_point m_started;
  std::optional<Clock::time_point> m_ended;
};
