#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/ISettingsStore.h"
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
  ImageFacts image;
  std::string host;
  std::string version;

  // For a run of the file at imagePath on this machine, by this build.
  static RecordContext Of(const std::string& imagePath);
};

// One board's run among several (or alone): its own port with its worker, its own programmer
// and prompts, the moment it started and how it ended. The owner steps Programmer() from its
// loop and calls AfterStep() after each step. A failure ends this board's run only.
//
// Lives on the thread that steps it. settings and messages must outlive the run; the opener is
// used on that thread only.
class CBoardRun {
 public:
  using Clock = std::chrono::steady_clock;

  // answer: the one answer to the sectors and passwords question, for every board
  // (std::nullopt: Cancel). news: the stepping loop's, for this board's port.
  CBoardRun(int board, BoardLine line, SerialLineOpener opener, ISettingsStore& settings,
            std::optional<PassWordAnswer> answer, IBoardMessages& messages,
            CSerialCommPort::NewsHandler news);
  virtual ~CBoardRun();  // a run still going is stopped, its port closed

  CBoardRun(const CBoardRun&) = delete;
  CBoardRun& operator=(const CBoardRun&) = delete;

  // The image every board of a run is given, loaded once; nullptr when the file cannot be
  // loaded, after the loader's message and "Could not start Programmer !" have been told.
  static std::shared_ptr<const CWordImage> LoadImage(const std::string& path, IPrompts& prompts);

  // Starts the run of request on this board's port. 1 started; 0 not: the board's message and
  // then "Could not start Programmer !" have been told, and its run is over (failed).
  int Start(RunRequest request);

  CFlashProgrammer& Programmer() { return m_programmer; }
  const CFlashProgrammer& Programmer() const { return m_programmer; }
  bool Running() const;
  bool Ended() const { return m_ended.has_value(); }  // started, and over (however it ended)

  // After every step of the programmer: notes the moment its run ended.
  void AfterStep();

  // Ends a run that is still going, its port closed; it counts as interrupted.
  void Interrupt();

  RunResult Result() const;
  // What the board's line shows once its run has ended: the result and, unless it succeeded,
  // its message on one line ("failed: Lost the connection to the target on COM2. ...").
  std::string EndText() const;
  RunRecord Record(const RecordContext& context) const;

 private:
  void NoteEnd();

  BoardLine m_line;
  CBoardPrompts m_prompts;
  CSerialCommPort m_port;
  CFlashProgrammer m_programmer;
  bool m_bStarted = false;
  bool m_bStartFailed = false;
  bool m_bInterrupted = false;
  std::chrono::system_clock::time_point m_startedAt;
  Clock::time_point m_started;
  std::optional<Clock::time_point> m_ended;
};
