#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coff/CCoffLoader.h"
#include "platform/IPrompts.h"
#include "platform/ISettingsStore.h"
#include "programmer/CByteQueue.h"
#include "serial/CSerialCommPort.h"

namespace programmer_tables {
enum class Algorithm;
struct DeviceRow;
struct StatusRow;
}  // namespace programmer_tables

// Programmer states; the numbers are part of the design (no 6, 21, 22).
enum ProgrammerState : int32_t {
  PS_IDLE = 0,
  PS_SYNC = 1,
  PS_SEND_KERNEL = 2,
  PS_WAIT_KERNEL_ECHO = 3,
  PS_CHECK_KERNEL_ECHO = 4,
  PS_IDENTIFY = 5,
  PS_CHECK_SECURITY_ECHO = 7,
  PS_SEND_CLEAR = 8,
  PS_CHECK_CLEAR_ECHO = 9,
  PS_CLEAR_STATUS = 10,
  PS_SEND_ERASE = 11,
  PS_CHECK_ERASE_ECHO = 12,
  PS_ERASE_STATUS = 13,
  PS_SEND_PROGRAM = 14,
  PS_CHECK_PROGRAM_ECHO = 15,
  PS_SEND_BLOCK = 16,
  PS_CHECK_BLOCK_ECHO = 17,
  PS_BLOCK_STATUS = 18,
  PS_LAST_FLAG_ECHO = 19,
  PS_DONE = 20,
  PS_HOLD = 23,
  PS_STOP = 24,
};

// Owns one programming run at a time: Start loads the kernel and the user's file and opens the
// port; then the owner calls Step once per tick (10 ms) while m_nFinished is 0. No step ever
// waits for the target. Every failure sets PS_STOP before its message, so ticks that arrive
// inside the message's nested loop close the port while the message is still shown.
//
// Runs on one thread (the window thread or the CLI's loop). prompts and settings must outlive
// the programmer; m_pPort is borrowed for each run and must outlive it.
class CFlashProgrammer {
 public:
  CFlashProgrammer(IPrompts& prompts, ISettingsStore& settings);
  virtual ~CFlashProgrammer();

  CFlashProgrammer(const CFlashProgrammer&) = delete;
  CFlashProgrammer& operator=(const CFlashProgrammer&) = delete;

  int Start();  // 1 the run has started; 0 it has not (reason already shown)
  int Stop();   // always 1; harmless twice
  void Step();

  // Set by the owner before Start.
  std::string m_strUserFilePath;
  int32_t m_nPortNumber = 0;
  int32_t m_nPercentDone = 0;
  CSerialCommPort* m_pPort = nullptr;

  // Read by the owner on every tick.
  int32_t m_nFinished = 0;
  char m_szStatus[100] = {};
  int32_t m_nState = PS_IDLE;

  // The rest of the run's data (home directory, loaders, tick counter, echo queue, cursor,
  // totals, sector mask) and the handlers are the implementation's own.

 private:
  friend class CFlashProgrammerTestPeer;  // unit tests reach the word framing directly

  // A state's one tick. 1: the run goes on; 0: the tick ended the run (PS_STOP, message shown).
  using Handler = int (CFlashProgrammer::*)();
  static const std::array<Handler, PS_STOP + 1> kHandlers;

  // Where a waiting state stands after looking at the port once.
  enum class Wait { Ready, Waiting, Failed };

  // Start's steps.
  int Warn(const char* text, const std::string& detail = std::string());
  int ReadHomeDirectory();
  int ReadDefaultPassword();
  int LoadFiles();
  void CountUserWords();

  // Run control.
  int Fail(const char* text, const std::string& detail = std::string());
  int FailWithCode(const char* format, uint8_t code);
  void Enter(int32_t state);  // also gives the state its wait budget, when it has one
  Wait AwaitBytes(uint32_t needed, const char* timeout);
  void SetStatus(const char* text);
  bool LineLost() const;

  int Sync();
  int Done();
  int Hold();
  int StopState();

  // Word framing and the two download streams.
  int SendWord(int value);
  int SendByte(uint8_t byte);
  int GetWord(int& word);
  int StreamFits(const CCoffLoader& loader, uint32_t wordsPerSection, uint32_t trailingWords);
  int SendRecord(const std::vector<uint16_t>& image, std::size_t& index);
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

  // Algorithm phases.
  int SendAlgorithm();
  Wait AwaitGoodStatus(const programmer_tables::StatusRow& row);
  int PhaseStatus();
  CCoffLoader& AlgorithmLoader(programmer_tables::Algorithm algorithm);

  // Data blocks.
  void SetUpCursor();
  void ReadSectionHeader();
  int SendBlock();
  int BlockStatus();
  int LastFlagEcho();

  IPrompts& m_prompts;
  ISettingsStore& m_settings;

  std::string m_strHomeDir;
  std::string m_strDefaultPassword;
  CCoffLoader m_kernelLoader;
  CCoffLoader m_clearLoader;
  CCoffLoader m_eraseLoader;
  CCoffLoader m_programLoader;
  CCoffLoader m_userLoader;
  int32_t m_nTickCounter = 0;
  CByteQueue m_echoQueue;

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
  int32_t m_nImageIndex = 0;

  int32_t m_nTotalWords = 0;
  int32_t m_nWordsDone = 0;
  int32_t m_nSectorMask = 0;
};
