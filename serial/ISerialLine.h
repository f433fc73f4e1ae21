#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Result.h"

// Line settings as the port keeps them: baud rate, parity (0 = none), data bits, stop bits.
struct LineSettings {
  int baud = 38400;
  int parity = 0;
  int dataBits = 8;
  int stopBits = 1;
};

// The two requests another thread can make of the port's worker.
enum class LineSignal {
  Stop,  // the port is closing
  Send,  // bytes were queued, room was made in the receive ring, or someone needs a fresh pass
};

// What a wait listens for besides the two signals.
struct LineInterest {
  bool line = true;    // the device at all: a hang-up or failure ends the wait
  bool read = false;   // ...and bytes to read
  bool write = false;  // ...and room to write
  // How many received bytes are worth waking for: a backend may hold back "readable" until the
  // driver has that many (a hint; waking sooner only costs wake-ups). A signal always wakes.
  std::size_t readAtLeast = 1;
};

// What one wait of the worker found. Several can hold at once; the worker decides their order.
struct LineWaitResult {
  bool stop = false;      // Stop was raised since the last wait that reported it
  bool send = false;      // Send was raised since the last wait that reported it
  bool readable = false;  // Read has bytes to give
  bool hungUp = false;    // the device reported a hang-up or an error; reason says which
  bool writable = false;  // Write can take bytes
  // The wait itself failed: the system's error code, and whether trying again may work (the
  // system was short of resources for a moment).
  int error = 0;
  bool retryable = false;
  std::string reason;
};

// The outcome of one Read or Write.
struct LineIo {
  enum class Status {
    Done,        // count bytes moved (at least one)
    WouldBlock,  // nothing can move now; wait
    HungUp,      // the other end is gone (unplugged, closed)
    Failed,      // the device failed
  };
  Status status = Status::Done;
  std::size_t count = 0;
  std::string reason;  // in words, for HungUp and Failed
};

// Which way bytes cross a line.
enum class LineWay { Sent, Received };

// One open serial line: a real device, or a stand-in for tests. The backend owns how the worker
// waits (poll on POSIX, events on Win32), so the port's worker loop never sees a descriptor or a
// handle.
//
// Owned by CSerialCommPort. Configure and Purge are called before the worker starts; Wait, Read
// and Write only by the worker; Raise by any thread at any time while the line exists.
class ISerialLine {
 public:
  virtual ~ISerialLine() = default;

  // Applies raw mode with the given settings, no flow control, DTR and RTS dropped. Fails with
  // the reason (for the message's detail) when the device refuses them.
  virtual Result Configure(const LineSettings& settings) = 0;

  // What Configure found worth telling whoever watches the line (a trace): for instance whether
  // the driver took a setting the line asked for on a best-effort basis. Empty when nothing.
  virtual std::string ConfigureNote() const { return {}; }

  // Discards whatever the driver holds in both directions. Called once, as the port opens.
  virtual void Purge() = 0;

  // How much longer than the bytes' own time on the line an answer can take to reach Read: what
  // an adapter holds received bytes for (a USB adapter's latency timer), how late this backend's
  // wait notices them, and where the other end is a program rather than a device (a
  // pseudo-terminal), the time the system takes to run it. Called once, after Configure (a
  // driver's setting may change there), before the worker starts. Zero for a line that hands
  // bytes over as they come.
  virtual std::chrono::milliseconds DeliveryLatency() const = 0;

  // Wakes the worker's wait (the one in progress or the next). A signal raised several times
  // before a wait reports it is reported once; reporting it lowers it.
  virtual void Raise(LineSignal signal) = 0;

  // Sleeps until a signal is raised, or what interest names happens (the device hangs up or
  // fails, has bytes to read, can take bytes), or timeout passes (no timeout: no limit).
  virtual LineWaitResult Wait(const LineInterest& interest,
                              std::optional<std::chrono::milliseconds> timeout) = 0;

  // Never block.
  virtual LineIo Read(uint8_t* buffer, std::size_t size) = 0;
  virtual LineIo Write(const uint8_t* buffer, std::size_t size) = 0;

  // count bytes starting with byte number first (from 0, counted since the line opened) of one
  // direction are secret: whoever watches the line (a trace) must not show them. Told before
  // they cross, from any thread. A line that nobody watches has nothing to do.
  virtual void MarkSecret(LineWay /*way*/, uint64_t /*first*/, uint64_t /*count*/) {}
};

// Opens the device that stands for COMn (n = portNumber). On failure returns nullptr and puts
// the reason, in words for the user, into reason (for instance the device does not exist, the
// user lacks permission, another program uses it).
using SerialLineOpener =
    std::function<std::unique_ptr<ISerialLine>(int portNumber, std::string& reason)>;
