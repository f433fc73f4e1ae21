#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/IPrompts.h"
#include "serial/ISerialLine.h"

// Owns the serial line to the target and one worker thread that moves bytes between the line
// and two rings of 10000 slots (each holds at most 9999 bytes): the transmit ring that the
// programmer fills and the receive ring that it empties. Every public operation is called on
// the programmer's thread and never waits for the line; the worker shares only the rings, under
// m_csLock.
//
// prompts and the opener must outlive the port.
class CSerialCommPort {
 public:
  CSerialCommPort(IPrompts& prompts, SerialLineOpener opener);
  virtual ~CSerialCommPort();

  CSerialCommPort(const CSerialCommPort&) = delete;
  CSerialCommPort& operator=(const CSerialCommPort&) = delete;

  int SetParams(int port, int baud, int parity, int dataBits, int stopBits);  // always 1
  int OpenPort();   // 1 open and watched; 0 after a failure already reported
  int ClosePort();  // always 1; returns within a bounded time even if the device vanished
  int IsOpen() const;
  int SendBytes(const uint8_t* bytes, int count);  // 1 all queued; 0 the ring was full
  uint32_t ReceivedCount() const;
  int ReadByte(uint8_t& byte);  // 1 handed out the oldest byte; 0 the ring was empty

  // Set by the worker when the device failed or went away while open (read or write error,
  // hang-up). The worker then stops using the line; the owner ends the run and closes the port.
  // The reason is in words for the message's detail.
  bool LineFailed() const;
  std::string LineFailure() const;

  int m_nPortNumber = 0;

  // Ring geometry, exposed for tests of the limits.
  static constexpr uint32_t kRingSize = 10000;
  static constexpr uint32_t kRingCapacity = kRingSize - 1;

 private:
  // The implementation's own members (the lock, the rings and their indices, the line, the
  // wake-up descriptors, the worker) go here.
};
