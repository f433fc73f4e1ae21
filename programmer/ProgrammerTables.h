#pragma once

#include <cstdint>

#include "programmer/ProgrammerState.h"

// The run's facts as data: wait budgets, echo-checking states, algorithm phases, status waits,
// the device table and the texts the user sees. Included by CFlashProgrammer.cpp only.
namespace programmer_tables {

// The echo queue holds every byte of one burst until its echo has matched; a burst (a whole
// kernel or algorithm download) must fit it.
inline constexpr uint32_t kEchoQueueBytes = 10000;
inline constexpr int32_t kSyncPercentLimit = 100;  // sync attempts, counted in percent done
inline constexpr uint8_t kSyncByte = 0x0D;
inline constexpr uint8_t kSyncReply = 0xAA;
inline constexpr int32_t kMaxBlockWords = 200;
inline constexpr uint32_t kDinPacketBytes = 6;
inline constexpr uint32_t kFlagReplyBytes = 2;
inline constexpr uint16_t kPasswordAddress = 0x0040;
inline constexpr uint16_t kPasswordWords = 4;

// Ticks (10 ms each) a waiting state may spend looking for its bytes; entering the state sets
// its budget. A budget of N fails on the N-th tick that finds too few bytes.
struct BudgetRow {
  int32_t state;
  int32_t ticks;
};
inline constexpr BudgetRow kBudgets[] = {
    {PS_WAIT_KERNEL_ECHO, 20}, {PS_IDENTIFY, 40},           {PS_CHECK_SECURITY_ECHO, 20},
    {PS_CHECK_CLEAR_ECHO, 40}, {PS_CLEAR_STATUS, 400},      {PS_CHECK_ERASE_ECHO, 40},
    {PS_ERASE_STATUS, 400},    {PS_CHECK_PROGRAM_ECHO, 40}, {PS_CHECK_BLOCK_ECHO, 40},
    {PS_BLOCK_STATUS, 400},    {PS_LAST_FLAG_ECHO, 20},
};

// Every timeout text ends with four tabs and 21 blanks.
#define KESTRIN_TIMEOUT_TAIL "\n\t\t\t\t                     "
#define KESTRIN_MISMATCH                                                                       \
  "Queue Comparison Error ! \n Returned character doesnt match the local queue\n Terminating " \
  "Program."

// States that compare the target's echo with the echo queue. The kernel's echo is awaited by
// PS_WAIT_KERNEL_ECHO and compared one tick later; every other row waits and compares itself.
struct EchoRow {
  int32_t state;
  const char* timeout;
  const char* mismatch;
  int32_t next;
  bool setsUpCursor;  // the Program algorithm is running: data blocks start
};
inline constexpr EchoRow kEchoRows[] = {
    {PS_CHECK_KERNEL_ECHO,
     "Timed out waiting for echo of kernel from target.\nTerminating" KESTRIN_TIMEOUT_TAIL,
     " " KESTRIN_MISMATCH "\t\t\n Error Transmitting the Kernel", PS_IDENTIFY, false},
    {PS_CHECK_SECURITY_ECHO,
     "Timed out waiting for echo of sector command / passwords from target.\nTerminating "
     "Programmer" KESTRIN_TIMEOUT_TAIL,
     KESTRIN_MISMATCH, PS_SEND_CLEAR, false},
    {PS_CHECK_CLEAR_ECHO,
     "Timed out waiting for echo from target.\nTerminating" KESTRIN_TIMEOUT_TAIL, KESTRIN_MISMATCH,
     PS_CLEAR_STATUS, false},
    {PS_CHECK_ERASE_ECHO,
     "Timed out waiting for echo from target.\nTerminating" KESTRIN_TIMEOUT_TAIL, KESTRIN_MISMATCH,
     PS_ERASE_STATUS, false},
    {PS_CHECK_PROGRAM_ECHO,
     "Timed out waiting for echo from target.\nTerminating" KESTRIN_TIMEOUT_TAIL, KESTRIN_MISMATCH,
     PS_SEND_BLOCK, true},
    {PS_CHECK_BLOCK_ECHO,
     "Timed out waiting for echo of program data from target.\nTerminating" KESTRIN_TIMEOUT_TAIL,
     KESTRIN_MISMATCH, PS_BLOCK_STATUS, false},
};

enum class Algorithm { Clear, Erase, Program };
inline constexpr const char* kAlgorithmNames[] = {"Clear", "Erase", "Program"};

// The three algorithm phases: download, echo, (for Clear and Erase) one status byte.
struct SendRow {
  int32_t state;
  Algorithm algorithm;
  const char* statusText;
  int32_t echoState;
};
inline constexpr SendRow kSendRows[] = {
    {PS_SEND_CLEAR, Algorithm::Clear, "Clearing device flash ...", PS_CHECK_CLEAR_ECHO},
    {PS_SEND_ERASE, Algorithm::Erase, "Erasing device flash ...", PS_CHECK_ERASE_ECHO},
    {PS_SEND_PROGRAM, Algorithm::Program, "Programming device  ...", PS_CHECK_PROGRAM_ECHO},
};

// States that wait for the one status byte an algorithm sends when it has finished; failure
// texts carry the byte as "0x%04x".
struct StatusRow {
  int32_t state;
  const char* timeout;
  const char* failure;
  int32_t next;
};
inline constexpr StatusRow kStatusRows[] = {
    {PS_CLEAR_STATUS,
     "Timed out waiting for clear status from target.\nTerminating" KESTRIN_TIMEOUT_TAIL,
     "Clear Algorithm failed to clear flash ! \t\t\t\nError code 0x%04x", PS_SEND_ERASE},
    {PS_ERASE_STATUS,
     "Timed out waiting for erase algo status from target.\nTerminating "
     "Programmer." KESTRIN_TIMEOUT_TAIL,
     "Erase Algorithm failed to erase flash ! \t\t\t\nError code 0x%04x", PS_SEND_PROGRAM},
    {PS_BLOCK_STATUS,
     "Timed out waiting for program algo status from target.\nTerminating" KESTRIN_TIMEOUT_TAIL,
     "Program algorithm failed to program flash ! \t\t\t\nError code 0x%04x", PS_LAST_FLAG_ECHO},
};

// What an algorithm's status code means, where the algorithms say: told after the phase's own
// failure message, as its detail. The user guide's table of messages gives the same.
struct StatusMeaning {
  int32_t state;  // the status state whose code it is; 0: any
  uint8_t code;
  const char* meaning;
};
inline constexpr StatusMeaning kStatusMeanings[] = {
    {PS_CLEAR_STATUS, 0x80,
     "The flash is locked: the unlock passwords did not match the ones the board holds. Nothing "
     "was cleared."},
    {PS_ERASE_STATUS, 0x80,
     "The flash is locked: the unlock passwords did not match the ones the board holds."},
    {PS_BLOCK_STATUS, 0x80,
     "The flash is locked: the unlock passwords did not match the ones the board holds."},
    {PS_BLOCK_STATUS, 0x01, "The block lies outside the sectors chosen."},
    {PS_BLOCK_STATUS, 0x02, "The block's words were not erased: choose the sectors it lies in."},
};

// Said, as a failure's detail, when the lock passwords had gone out and the board never
// confirmed them.
inline constexpr const char* kLockMayBeWritten =
    "The lock passwords had already been sent: the board may now be locked with the words "
    "chosen.";
// Told when a run is stopped once Clear has begun.
inline constexpr const char* kInterruptedAfterClear =
    "The run was stopped after the flash was cleared: the board holds neither its old program "
    "nor the new one, and a device with code security now reads as locked with the words 0000 "
    "0000 0000 0000.\nProgram it again; on such a device, give 0000 as the four unlock "
    "passwords.";

// Devices by their DIN word AND 0xFFF0. The password rows take unlock passwords before Clear
// and may have the lock passwords appended to the user image for address 0x0040.
struct DeviceRow {
  uint16_t key;
  const char* folder;   // under Algos: <folder>\<Algorithm>\<Algorithm>.out
  int enablePass;       // the dialog's password controls usable
  int sectorCount;      // sectors the dialog offers
  uint16_t sectorBits;  // sector command bits the device takes from the dialog
  bool sendsUnlock;
  bool appendsPasswords;
  const char* loadFailure;
};
inline constexpr DeviceRow kDevices[] = {
    {0x0510, "VX7G", 0, 4, 0x000F, false, false,
     "Could not open programming algos for the VX7x \n\t\t\t\t\t\t \nCould not continue on to "
     "programming"},
    {0x0520, "VX7G", 1, 4, 0x000F, true, true,
     "Could not open programming algos for the VX7x(R)\n\t\t\t\t\t\t \nCould not continue on to "
     "programming"},
    {0x0810, "VX7E", 1, 2, 0x0003, true, true,
     "Could not open programming algos for the VX7E:\n\t\t\t\t\t\t \nCould not continue on to "
     "programming"},
};

#undef KESTRIN_MISMATCH

// Start.
inline constexpr const char* kKernelPath = "Algos\\VX7G\\Kernel\\Kernel.out";
inline constexpr const char* kSetParamsFailed = "Could not set serial port properties";
inline constexpr const char* kStarted = "Initializing device";

// Sync, done and the link itself.
inline constexpr const char* kSyncFailed =
    "Failed to synchronize communications !                            \n Terminating programmer";
inline constexpr const char* kStrayByte =
    "Stray character received from Target \nTerminating Programmer\n\t\t\t\t\t";
inline constexpr const char* kTooManyBytes =
    " Error in serial communications: More than the expected number of characters was received "
    "!!";
inline constexpr const char* kDone =
    "Programming completed succesfully !\n Terminating programmer. \n\t\t\t\t\t\t\t";
inline constexpr const char* kKernelSendFailed =
    "Error transmitting character ! \nTerminating character ";
inline constexpr const char* kImageSendFailed =
    "Error transmitting character ! \nTerminating Programmer ";
inline constexpr const char* kEchoQueueTooSmall =
    "The download is too large for the echo queue (more than 5000 words).\nTerminating Programmer";
// Around the port's name as the user gave it ("COM1", or a device path).
inline constexpr const char* kLineLostHead = "Lost the connection to the target on ";
inline constexpr const char* kLineLostTail =
    ".\nThe serial device failed or was disconnected.\nTerminating Programmer";
inline constexpr const char* kNothingToProgram =
    "File contains no section to program.\nConversion aborted\n";
inline constexpr const char* kNothingToProgramDetail =
    "Only initialised sections of memory page 0 are written to flash; this file has none (it "
    "may hold only uninitialised data such as .bss, or data for page 1). Nothing was sent to the "
    "board.";
inline constexpr const char* kFlagReplyTimeout =
    "Timed out waiting for last block word echo from target.\nTerminating "
    "Programmer." KESTRIN_TIMEOUT_TAIL;

// Identification.
inline constexpr const char* kIdentifying = "Identifying device";
inline constexpr const char* kDinReported = "Device returned %04x as the DIN Register contents";
inline constexpr const char* kDinTimeout =
    "Timed out waiting for DINR packet from target.\nTerminating Programmer." KESTRIN_TIMEOUT_TAIL;
inline constexpr const char* kGetWordFailed =
    "Error encountered in getting the DIN packet from the Device \n The GetWord failed";
inline constexpr const char* kFirstTrueWrong =
    "Error encountered in getting the DIN packet from the Device \n The first TRUE word was "
    "incorrect";
inline constexpr const char* kSecondTrueWrong =
    "Error encountered in getting the DIN packet from the Device \n The second TRUE word was "
    "incorrect";
inline constexpr const char* kUnknownDin =
    "Device returned an unidentified DIN Code. \n\nTerminating Programmer.";

#undef KESTRIN_TIMEOUT_TAIL

}  // namespace programmer_tables
