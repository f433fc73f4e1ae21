#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Line settings as the port keeps them: baud rate, parity (0 = none), data bits, stop bits.
struct LineSettings {
  int baud = 38400;
  int parity = 0;
  int dataBits = 8;
  int stopBits = 1;
};

// One open serial line: a real tty, or a test double that stands where a tty stands. Owned by
// CSerialCommPort; after Open only the port's worker thread calls Read, Write and Fd, and
// Configure and Purge are called before the worker starts.
class ISerialLine {
 public:
  virtual ~ISerialLine() = default;

  // Applies raw mode with the given settings, no flow control, DTR and RTS dropped.
  // false with a reason (for the message's detail) when the device refuses them.
  virtual bool Configure(const LineSettings& settings, std::string& reason) = 0;

  // Discards whatever the driver holds in both directions. Called once, as the port opens.
  virtual void Purge() = 0;

  // A non-blocking descriptor that poll() reports readable and writable.
  virtual int Fd() const = 0;

  // Non-blocking; the return values and errno of read(2) and write(2).
  virtual ssize_t Read(uint8_t* buffer, std::size_t size) = 0;
  virtual ssize_t Write(const uint8_t* buffer, std::size_t size) = 0;
};

// Opens the device that stands for COMn (n = portNumber). On failure returns nullptr and puts
// the reason, in words for the user, into reason (for instance the device does not exist, the
// user lacks permission, another program uses it).
using SerialLineOpener =
    std::function<std::unique_ptr<ISerialLine>(int portNumber, std::string& reason)>;
