#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/IPrompts.h"
#include "serial/ISerialLine.h"

// Owns the serial line to the target and one worker thread that moves bytes between the line
// and two rings of 10000 slots (each holds at most 9999 bytes): the transmit ring that the
// programmer fills and the receive ring that it empties. Every public operation is called on
// the programmer's thread and never waits for the line; the worker shares only the rings, under
// m_csLock. How the worker waits is its line's business, so this class is the same on every
// platform.
//
// prompts and the opener must outlive the port.
class CSerialCommPort {
 public:
  // Called on the worker thread when the thread that steps the programmer has something to
  // look at: the received bytes reached the count it waits for, the transmit ring drained, or
  // the line failed. It must be quick and must not call back into the port.
  using NewsHandler = std::function<void()>;

  CSerialCommPort(IPrompts& prompts, SerialLineOpener opener);
  virtual ~CSerialCommPort();

  CSerialCommPort(const CSerialCommPort&) = delete;
  CSerialCommPort& operator=(const CSerialCommPort&) = delete;

  // Where the port's messages go from now on; returns where they went until now. A run that
  // borrows the port takes its messages for its own while it lasts. Only while the port is
  // closed: the worker, which may tell a message, reads it unguarded.
  IPrompts& UsePrompts(IPrompts& prompts);

  int SetParams(int port, int baud, int parity, int dataBits, int stopBits);  // always 1
  int OpenPort();   // 1 open and watched; 0 after a failure already reported
  int ClosePort();  // always 1; returns within a bounded time even if the device vanished
  int IsOpen() const;
  int SendBytes(const uint8_t* bytes, int count);  // 1 all queued; 0 the ring was full
  uint32_t ReceivedCount() const;
  int ReadByte(uint8_t& byte);  // 1 handed out the oldest byte; 0 the ring was empty

  // The next count bytes queued are secret (password words), and so are their echoes, which
  // will arrive after echoesAhead received bytes that ReadByte has not handed out yet or that
  // have not arrived. The line is told where they are, so that a trace hides them by their
  // place, never by their value. Programmer's thread only, before the bytes are queued.
  void MarkSecret(uint32_t count, uint32_t echoesAhead);

  // A run sends its downloads and blocks as thousands of one-byte SendBytes in one step; between
  // BeginBurst and EndBurst the worker is woken once, at the end, for all of them (sooner when
  // the ring fills up). Programmer's thread only.
  void BeginBurst();
  void EndBurst();

  // One byte's time on the line at the port's settings: start bit, data bits, parity, stop bits.
  std::chrono::microseconds ByteTime() const;

  // How much later than its time on the line a received byte can reach ReceivedCount(): what
  // the line said when the port last opened (ISerialLine::DeliveryLatency); zero before that.
  std::chrono::milliseconds DeliveryLatency() const { return m_deliveryLatency; }

  // The port as the user named it, for messages: "COM2" by default, or the device path the user
  // gave instead of a COM number.
  void SetName(std::string name);
  std::string Name() const;

  // Set while the port is closed; shared by every port that one loop steps.
  void SetNewsHandler(NewsHandler handler);

  // News is told once ReceivedCount() reaches count (at once, from this thread, if it already
  // has). Replaces the previous count; 0 asks for no news about received bytes.
  void WatchReceived(uint32_t count);

  // Makes the worker take in whatever the line holds at this moment, and returns once it has
  // (or after a short bound, or at once when no worker runs). For deciding that a wait has run
  // out: bytes that arrived while this thread was held up (load, a debugger) must be counted
  // before the run is ended for want of them.
  void CatchUp();

  // Set by the worker when the device failed or went away while open (read or write error,
  // hang-up). The worker then stops using the line; the owner ends the run and closes the port.
  // The reason is in words for the message's detail.
  bool LineFailed() const;
  std::string LineFailure() const;

  int m_nPortNumber = 0;

  // Ring geometry, exposed for tests of the limits.
  static constexpr uint32_t kRingSize = 10000;
  static constexpr uint32_t kRingCapacity = kRingSize - 1;

  // The worker thread's name (at most 15 characters, as Linux keeps it).
  static constexpr const char* kWorkerName = "kestrin-serial";

 private:
  // What the worker keeps between two waits; touched by the worker thread only.
  struct WatchState {
    bool stopping = false;
    std::chrono::steady_clock::time_point giveUpAt;  // while stopping: last chance to drain
    bool warnedOnce = false;                         // a failed wait was reported already
  };

  bool OpenLine();
  bool StartWatching();
  void ResetRings();
  void Warn(const std::string& text, const std::string& detail) const;
  uint32_t Advance(uint32_t slot, std::size_t by) const;
  void WakeWorker();
  void TellNews() const;

  // The worker and its steps; they run on the worker thread.
  void WatchThread();
  bool WaitForWork(WatchState& state, LineWaitResult& found);
  bool WantsToRead() const;
  std::size_t BytesWorthWaking(const WatchState& state) const;
  bool HasQueued() const;
  std::optional<std::chrono::milliseconds> WaitLimit(const WatchState& state) const;
  bool SurvivesWaitFailure(WatchState& state, const LineWaitResult& found);
  void ServiceLine(WatchState& state, const LineWaitResult& found);
  bool WriteQueued(WatchState& state);
  LineIo ReadArrived();
  LineIo ReadOnce();
  void MarkLineFailed(const std::string& reason);
  bool WatchIsOver(const WatchState& state) const;

  IPrompts* m_prompts;
  SerialLineOpener m_opener;

  // Guards the rings (storage, heads, tails, counts), the catch-up counters and
  // m_strLineFailure.
  // Never held across a call that waits on the line or a message, so the programmer's thread
  // never waits for the line.
  mutable std::mutex m_csLock;

  // Set up by OpenPort before the worker starts and released by ClosePort after it has ended;
  // between the two the worker uses it, and other threads only Raise its signals.
  std::unique_ptr<ISerialLine> m_line;

  int m_nBaudRate = 38400;
  int m_nParity = 0;
  int m_nDataBits = 8;
  int m_nStopBits = 1;
  std::string m_strName;
  std::chrono::milliseconds m_deliveryLatency{0};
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
  // Bytes queued and bytes handed out since the port opened: the places, on the line, of the
  // next byte each way.
  uint64_t m_nTxQueuedTotal = 0;
  uint64_t m_nRxTakenTotal = 0;

  NewsHandler m_news;
  std::atomic<bool> m_bWakePending{false};  // a Send signal is raised and not yet taken
  bool m_bInBurst = false;                  // programmer's thread only
  bool m_bBurstQueued = false;              // bytes were queued in the burst: wake at its end
  std::atomic<uint32_t> m_nWatchedCount{0};

  // Catch-ups asked for, and the last one a worker pass has served; CatchUp waits on
  // m_passDone for its own.
  uint64_t m_nCatchUpsAsked = 0;
  uint64_t m_nCatchUpsServed = 0;
  std::condition_variable m_passDone;

  std::thread m_watchThread;

  std::atomic<bool> m_bLineFailed{false};
  std::string m_strLineFailure;
};
