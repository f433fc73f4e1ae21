#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A simulated KORVAN-VX7X board on a pseudo-terminal: boot loader, flash kernel, the Clear,
// Erase and Program algorithms and a flash memory. It speaks only the serial link protocol, so
// it stands where a real board on a real port stands. Tests run it in-process on its own
// thread; kestrin-sim wraps it in a program.
namespace sim {

// The parts of a run whose bytes a fault can be placed in. Byte indices count from 0 within
// the part: Run counts every byte received from the host since it opened the line; Block
// counts the bytes of every data block of the run in order (address, count and data words;
// the last-block flag words are not part of it).
enum class Stream { Run, Kernel, Security, Clear, Erase, Program, Block };

struct ByteSite {
  Stream stream = Stream::Run;
  uint32_t index = 0;
};

enum class EchoFaultKind {
  Drop,   // the echo of the byte is never sent
  Alter,  // the echo is sent with every bit inverted
};

struct EchoFault {
  ByteSite at;
  EchoFaultKind kind = EchoFaultKind::Drop;
};

// Which status byte a status fault applies to.
enum class StatusOf { Clear, Erase, Block };

struct StatusSite {
  StatusOf of = StatusOf::Clear;
  uint32_t block = 0;  // data block number, 0 for the first, when `of` is Block
};

struct StatusCodeFault {
  StatusSite at;
  uint8_t code = 0x01;  // answered instead of the real status; the operation is not performed
};

struct StatusDelayFault {
  StatusSite at;
  int delayMs = 0;
};

// Flag-word fault target meaning "the block whose flag word is 1".
inline constexpr uint32_t kFinalBlock = UINT32_MAX;

// Every fault is off by default.
struct Faults {
  bool noSyncAnswer = false;
  std::vector<uint8_t> syncAnswer;  // sent instead of 0xAA when not empty: {0x55}, {0xAA, 0xAA}
  std::optional<EchoFault> echo;
  std::optional<uint16_t> firstTrueWord;   // sent instead of the packet's first word (1)
  std::optional<uint16_t> secondTrueWord;  // sent instead of the packet's third word (1)
  std::vector<uint8_t> packetExtra;        // bytes sent right after the packet
  std::optional<unsigned> packetBytes;     // only this many packet bytes are sent (0 to 5)
  std::optional<StatusCodeFault> status;
  std::optional<StatusDelayFault> statusDelay;
  std::optional<uint32_t> noFlagAnswer;  // data block whose flag word gets no answer
  std::optional<ByteSite> hangUpAt;      // the board closes its end on receiving this byte
};

// How long Clear, Erase and Program keep the flash busy before they answer their status.
enum class FlashTiming {
  Instant,  // the status follows at once
  Real,     // the durations of a small on-chip flash (DeviceRows.h), per sector or word
};

// What the boot loader makes of the bytes that follow its answer to the sync byte.
enum class BootLoader {
  // Every byte that arrives once the answer has gone out is the kernel's, as on the real board:
  // a sync byte that crossed the answer breaks the download. One that arrived before the answer
  // went out is dropped: the real board answers at once, the simulated one as soon as its
  // thread runs, and that delay is not the host's.
  Strict,
  Lenient,  // further sync bytes before the kernel's first byte are dropped
};

// Boards that come and go, as on a production line: once a board has answered a sync byte and
// then sent nothing for idleMs (its run is over, passed or failed), it is pulled from its slot:
// its end of the line closes, so the host's end hangs up, and the link is removed. A fresh board
// (its start state again, the same options) is plugged into the slot awayMs later, on a new
// pseudo-terminal behind the same link.
struct PlugCycle {
  int idleMs = 1000;
  int awayMs = 500;
};

// A board that left its slot or came into it.
struct SlotChange {
  enum class Kind { Pulled, Plugged };
  Kind kind = Kind::Pulled;
  int plug = 0;                 // 1 for the first board in the slot since Start
  std::string devicePath;       // Plugged: the new board's end of the line
  std::vector<uint16_t> flash;  // Pulled: every word as the board left, from address 0
};

enum class StartState {
  Erased,
  Programmed,  // BoardConfig::coffPath written into the erased flash
};

struct BoardConfig {
  uint16_t din = 0x0510;  // the DIN word the kernel reports; its row picks the flash layout
  int baud = 38400;       // pacing of every byte the board sends; 0 = as fast as possible
  // When above 0, what the line has carried reaches the host in bursts at most this many
  // milliseconds apart, as through a USB serial adapter's latency timer.
  int latencyMs = 0;
  FlashTiming flashTiming = FlashTiming::Instant;
  BootLoader bootLoader = BootLoader::Strict;
  std::string linkPath;  // when not empty, a symbolic link to the host's end is kept here
  Faults faults;
  StartState start = StartState::Erased;
  std::string coffPath;  // for StartState::Programmed
  // Written to 0x0040..0x0043 after the start state is set up; on the password rows that
  // locks the device.
  std::optional<std::array<uint16_t, 4>> lockPasswords;
  std::optional<PlugCycle> plugCycle;  // off: the board stays in its slot
  // Called on the board thread, without any lock held: the summary line when a run ends (the
  // host closed its end, or the board hung up), and a line for each problem the board finds
  // in what the host does (line settings, a stream that differs from the board's images).
  std::function<void(const std::string&)> onRunEnd;
  std::function<void(const std::string&)> onProblem;
  // Called on the board thread, without any lock held, each time a board leaves its slot or
  // a new one comes into it (not for the board that Start plugs in).
  std::function<void(const SlotChange&)> onSlot;
};

// How far a run got, in the order a run passes them.
enum class Phase { Boot, Kernel, Identified, Security, Clear, Erase, Program, Blocks, Done };

// What the board saw and did during one host session (open to close of the host's end).
struct Report {
  int run = 0;  // 1 for the first session since Start
  Phase reached = Phase::Boot;
  bool lineChecked = false;  // the host's line settings were read (first byte received)
  std::string lineProblems;  // empty when they were 38400 8N1, raw, no flow control
  unsigned syncBytes = 0;    // sync bytes received before the answer
  std::optional<uint16_t> sectorCommand;
  std::vector<uint16_t> unlockPasswords;  // as received, on the password rows
  bool locked = false;                    // the device was locked when the passwords came
  bool unlocked = false;                  // ... and they matched
  std::optional<uint8_t> clearStatus;     // as sent
  std::optional<uint8_t> eraseStatus;
  unsigned blocksProgrammed = 0;  // blocks answered with status 0
  unsigned blocksFailed = 0;
  unsigned wordsProgrammed = 0;
  unsigned largestBlock = 0;  // words in the largest data block received
  std::optional<uint8_t> lastBlockStatus;
  std::vector<uint16_t> flagWords;  // every last-block flag word received, in order
  unsigned bytesSent = 0;           // every byte the board chose to send the host, echoes included
  std::vector<std::string> faults;  // every fault injected, in order
  std::string streamMismatch;       // the first difference from the board's own images
  bool hungUp = false;              // the board closed the line
  bool hostClosed = false;          // the host closed its end; the session is over
  // When the session's moments came, for timing a host from the board's side: the answer to
  // the sync byte queued, the kernel's first byte received, the host's end closed.
  std::optional<std::chrono::steady_clock::time_point> answeredAt;
  std::optional<std::chrono::steady_clock::time_point> kernelStartedAt;
  std::optional<std::chrono::steady_clock::time_point> closedAt;
};

// Writes Algos/VX7G/{Kernel/Kernel.out,Clear/Clear.out,Erase/Erase.out,Program/Program.out}
// and Algos/VX7E/{Clear,Erase,Program}/... under homeDir (which ends with '/'): the programs
// the board expects the host to send it.
bool WriteAlgosTree(const std::string& homeDir, std::string& error);

class CBoardThread;

class CSimBoard {
 public:
  explicit CSimBoard(BoardConfig config);
  ~CSimBoard();  // stops the thread, closes the pseudo-terminal, removes the link
  CSimBoard(const CSimBoard&) = delete;
  CSimBoard& operator=(const CSimBoard&) = delete;

  // Sets up the start state, creates the pseudo-terminal (and the link) and starts the board
  // thread. False with a reason when any of it fails; nothing is left behind then.
  bool Start(std::string& error);
  void Stop();  // idempotent

  // All of the following may be called from any thread while the board runs.
  std::string DevicePath() const;              // the host's end (the pseudo-terminal's slave)
  uint16_t FlashWord(uint32_t address) const;  // 0xFFFF when erased or outside the flash
  bool WriteFlashFile(const std::string& path, std::string& error) const;
  std::string Summary() const;  // one line describing the last (or current) run
  Report LastRun() const;
  int Runs() const;  // host sessions seen since Start
  // True once the board waits for a host with no session open, at least one session
  // having ended since Start, or once the board has hung up; false after timeoutMs.
  bool WaitIdle(int timeoutMs) const;
  // True once the line has hung up for good: no board is in the slot and none will come.
  bool HungUp() const;

  // The slot, as an operator works it. Pull takes the board out now (its line hangs up); Plug
  // puts a fresh board in an empty slot, its start state again (a plug cycle would also do so
  // after its time away). Both return at once; the board thread carries them out.
  void Pull();
  void Plug();
  bool Plugged() const;
  int Plugs() const;  // boards plugged into the slot since Start, the first included

 private:
  std::unique_ptr<CBoardThread> m_thread;
};

}  // namespace sim
