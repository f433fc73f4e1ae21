/*
 * Numbers a run's states, by which the budget, echo, send and status tables key their rows; the
 * status meanings take 0 for any state, so PS_IDLE cannot have its own there.
 */
#pragma once

#include <cstdint>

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
