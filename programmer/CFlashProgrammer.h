#pragma once

#include <cstdint>
#include <string>

#include "coff/CCoffLoader.h"
#include "platform/IPrompts.h"
#include "platform/ISettingsStore.h"
#include "programmer/CByteQueue.h"
#include "serial/CSerialCommPort.h"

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
};
