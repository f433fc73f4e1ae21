#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coff/CCoffLoader.h"
#include "coff/CWordImage.h"
#include "platform/IPrompts.h"
#include "platform/ISettingsStore.h"
#include "programmer/BoardOutcome.h"
#include "programmer/BoardProgress.h"
#include "programmer/CByteQueue.h"
#include "programmer/ProgrammerState.h"
#include "programmer/RunRequest.h"
#include "serial/CSerialCommPort.h"

namespace programmer_tables {
enum class Algorithm;
struct DeviceRow;
struct StatusRow;
}  // namespace programmer_tables

// Owns one programming run at a time: Start loads the kernel and the user's file and opens the
// port; then the owner calls Step while Running(), whenever NextStepAt() has come or the port
// has news (event mode), or every 10 ms (fixed-tick mode). No step ever waits for the target.
// Every failure sets PS_STOP before its message, so steps that arrive inside the message's
// nested loop close the port while the message is still shown.
//
// The owner of a run (CBoardRun, inside a CRunGroup) is its only user: front ends see a run
// through the progress snapshots and outcomes the group hands out, never through this class.
//
// Runs on one thread (the window thread or the CLI's loop). prompts and settings must outlive
// the programmer; the request's port is borrowed for each run and must outlive it.
class CFlashProgrammer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTick{10};  // what a budget of N ticks counts

  CFlashProgrammer(IPrompts& prompts, ISettingsStore& settings);
  virtual ~CFlashProgrammer();

  CFlashProgrammer(const CFlashProgrammer&) = delete;
  CFlashProgrammer& operator=(const CFlashProgrammer&) = delete;

  // Where a run looks for the flash kernel under home (a folder ending with a separator).
  static std::string KernelFile(const std::string& home);

  int Start(const RunRequest& request);  // 1 the run has started; 0 not (reason already shown)
  int Stop();                            // always 1; harmless twice
  void Step();

  // When the run needs its next step even if the port has no news: at once (Clock's minimum)
  // for a state that acts, the deadline of a state that waits, never (Clock's maximum) while
  // the run holds for the user or is over. Event mode only; a fixed tick steps every 10 ms.
  Clock::time_point NextStepAt() const;

  // The file of the run last started (the user file path its owner chose).
  const std::string& UserFilePath() const { return m_request.userFilePath; }

  // What this run answered the device with, for a record of it (never the password words): the
  // sector mask sent (none until identification has sent it), and whether the lock passwords
  // were appended to the image to be programmed.
  std::optional<uint16_t> SectorMaskSent() const;
  bool LockSectionAppended() const { return m_bLockAppended; }
  // The Clear algorithm has gone to the board: from here on, stopping leaves it cleared.
  bool ClearSent() const { return m_bClearSent; }
  // What is said when a run is stopped after that.
  static const char* InterruptedAfterClear();
  // The user's file as this run read and loaded it; std::nullopt until it has.
  const std::optional<ImageFacts>& ImageRead() const { return m_imageRead; }
  // The plan this run made after the answer; std::nullopt until then.
  const std::optional<RunPlan>& Plan() const { return m_plan; }

  // Started, and not yet over: Step has work to do.
  bool Running() const { return m_bRunning; }

  // What the run shows now, without the elapsed time (the owner keeps the clock).
  BoardProgress Progress() const;

  // How the run ended, set where it ends: the success state, a failure, Cancel at the question,
  // or Stop() while it was going. std::nullopt until then.
  std::optional<RunResult> Result() const { return m_result; }
  LockState Lock() const { return m_lock; }

 private:
  friend class CFlashProgrammerTestPeer;  // unit tests reach the word framing directly

  // A state's one tick. 1: the run goes on; 0: the tick ended the run (PS_STOP, message shown).
  using Handler = int (CFlashProgrammer::*)();
  static const std::array<Handler, PS_STOP + 1> kHandlers;

  // Where a waiting state stands after looking at the port once.
  enum class Wait { Ready, Waiting, Failed };

  // Start's steps.
  int Warn(const std::string& text, const std::string& detail = std::string(),
           MessageKind kind = MessageKind::Warning);
  int ReadHomeDirectory();
  int ReadDefaultPassword();
  int LoadFiles();
  int LoadUserImage();
  int LoadUserFile();
  void StartClock();

  // Run control.
  int Fail(const std::string& text, const std::string& detail = std::string());
  int FailWithCode(const char* format, uint8_t code);
  void Enter(int32_t state);  // also gives the state its wait budget, when it has one
  Wait AwaitBytes(uint32_t needed, const char* timeout);
  Clock::time_point Now() const;
  void SetStatus(const char* text);
  bool LineLost() const;
  void FailLineLost();

  int Sync();
  bool SyncAnswerCame();
  int Knock();
  Clock::duration KnockInterval() const;
  int Done();
  int Hold();
  int StopState();

  // Word framing and the two download streams.
  int SendBurst(const std::function<int()>& send);
  int SendWord(int value);
  int SendSecretWord(int value);
  bool IsPasswordPlace(int32_t address) const;
  int SendByte(uint8_t byte);
  int GetWord(int& word);
  int StreamFits(const CWordImage& image, uint32_t wordsPerSection, uint32_t trailingWords);
  int SendRecord(const CWordImage::Record& record);
  int SendKernel();
  int DownloadImage(const CCoffLoader& loader);
  int SendKernelState();
  int WaitKernelEcho();
  int CheckKernelEcho();

  // The echo check shared by every state that compares a burst's echo.
  int CheckEcho();
  bool EchoMatches(const char* mismatch);

  // Identification and the sector and password command.
  int Identify();
  int ReadDinPacket(uint16_t& din);
  int LoadAlgorithms(const programmer_tables::DeviceRow& device);
  void SendSecurity(const programmer_tables::DeviceRow& device, const PassWordAnswer& answer);
  void AppendPasswordSection(const std::array<uint16_t, 4>& words);
  int MakePlan(const programmer_tables::DeviceRow& device, const PassWordAnswer& answer);

  // Algorithm phases.
  int SendAlgorithm();
  Wait AwaitGoodStatus(const programmer_tables::StatusRow& row);
  int PhaseStatus();
  CCoffLoader& AlgorithmLoader(programmer_tables::Algorithm algorithm);

  // Data blocks.
  void SetUpCursor();
  void ReadSectionHeader();
  int SendBlock();
  int SendBlockWords();
  int BlockStatus();
  int LastFlagEcho();

  int Begin(const RunRequest& request);
  void NoteLockSent();

  // What the owner shows.
  int32_t m_nPercentDone = 0;
  int32_t m_nFinished = 0;
  char m_szStatus[100] = {};
  int32_t m_nState = PS_IDLE;
  // What identification found in this run: the DIN word read (0 until then) and the key of the
  // device row it matched (0 while none has).
  uint16_t m_nDin = 0;
  uint16_t m_nDeviceRow = 0;
  bool m_bRunning = false;
  std::optional<RunResult> m_result;
  LockState m_lock = LockState::NoneSent;

  IPrompts& m_prompts;
  ISettingsStore& m_settings;
  RunRequest m_request;
  CSerialCommPort* m_pPort = nullptr;  // the request's, for the run

  std::string m_strHomeDir;
  std::string m_strDefaultPassword;
  CCoffLoader m_kernelLoader;
  CCoffLoader m_clearLoader;
  CCoffLoader m_eraseLoader;
  CCoffLoader m_programLoader;
  CCoffLoader m_userLoader;
  CWordImage m_userImage;  // what this run programs; the password section may be appended
  CByteQueue m_echoQueue;

  // Time as the run counts it: the steady clock in event mode; in fixed-tick mode the start
  // plus 10 ms for every step so far.
  Clock::time_point m_tickTime;
  Clock::time_point m_budgetDeadline;  // the waiting state gives up once this has passed
  Clock::time_point m_nextSyncAt;      // a sync byte goes out no sooner than this
  int32_t m_nWaitingIn = PS_IDLE;      // the state that has asked the port for news

  // Data-programming cursor.
  int32_t m_nSectionCounter = 0;  // 1-based; past the section count once all are sent
  int32_t m_nWordIndexInSection = 0;
  int32_t m_nSectionAddress = 0;
  int32_t m_nSectionSize = 0;
  int32_t m_nWordsRemaining = 0;
  int32_t m_nBlockAddress = 0;
  int32_t m_nBlockSize = 0;
  int32_t m_nWordsSentInBlock = 0;
  int32_t m_nCurrentWord = 0;
  CWordImage::Iterator m_section;  // the record of the section in progress

  int32_t m_nTotalWords = 0;
  int32_t m_nWordsDone = 0;
  int32_t m_nSectorMask = 0;
  bool m_bSectorMaskSent = false;
  bool m_bLockAppended = false;
  // The device keeps its lock at the password locations: whatever goes there is secret.
  bool m_bPasswordPlaces = false;
  bool m_bClearSent = false;
  std::optional<RunPlan> m_plan;
  std::optional<ImageFacts> m_imageRead;
  std::vector<std::string> m_statusTexts;  // every status text of the run, in order
};
