#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/IPrompts.h"
#include "serial/CWakeEvent.h"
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

  // The worker thread's name (at most 15 characters, as the kernel keeps it).
  static constexpr const char* kWorkerName = "kestrin-serial";

 private:
  // What the worker keeps between two waits; touched by the worker thread only.
  struct WatchState {
    bool stopping = false;
    std::chrono::steady_clock::time_point giveUpAt;  // while stopping: last chance to drain
    int pollFailures = 0;                            // in a row
  };

  bool CreateEvents();
  bool OpenLine();
  bool StartWatching();
  void ResetRings();
  void Warn(const std::string& text, const std::string& detail) const;
  uint32_t Advance(uint32_t slot, std::size_t by) const;

  // The worker and its steps; they run on the worker thread.
  void WatchThread();
  bool WaitForWork(WatchState& state, short& lineEvents);
  short LineInterest() const;
  static int WaitTimeout(const WatchState& state);
  bool SurvivesPollFailure(WatchState& state, int error);
  void ServiceLine(WatchState& state, short revents);
  bool WriteQueued(WatchState& state);
  ssize_t ReadArrived();
  void MarkLineFailed(const std::string& reason);
  bool WatchIsOver(const WatchState& state) const;

  IPrompts& m_prompts;
  SerialLineOpener m_opener;

  // Guards the rings (storage, heads, tails, counts) and m_strLineFailure. Never held across a
  // system call on the line or a message, so the programmer's thread never waits for the line.
  mutable std::mutex m_csLock;

  // Set up by OpenPort before the worker starts and released by ClosePort after it has ended;
  // between the two only the worker uses it.
  std::unique_ptr<ISerialLine> m_line;

  int m_nBaudRate = 38400;
  int m_nParity = 0;
  int m_nDataBits = 8;
  int m_nStopBits = 1;
  std::atomic<int> m_bPortOpen{0};

  // The worker reads into and writes from the storage directly, outside the lock: the
  // programmer's thread only touches slots that the counts give to it, and the storage is
  // reallocated only while no worker runs.
  std::vector<uint8_t> m_pTxRing;
  std::vector<uint8_t> m_pRxRing;
  uint32_t m_nRxHead = 0;
  uint32_t m_nRxTail = 0;
  std::atomic<uint32_t> m_nRxCount{0};
  uint32_t m_nTxHead = 0;
  uint32_t m_nTxTail = 0;
  uint32_t m_nTxCount = 0;
  const uint32_t m_nRingSize = kRingSize;

  CWakeEvent m_stopEvent;
  // Raised when bytes were queued, and when a full receive ring got room again.
  CWakeEvent m_sendEvent;
  std::thread m_watchThread;

  std::atomic<bool> m_bLineFailed{false};
  std::string m_strLineFailure;
};
