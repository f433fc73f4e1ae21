#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "sim/CBurstClock.h"
#include "sim/CPacer.h"
#include "sim/CPtyPort.h"
#include "sim/CSimBoard.h"
#include "sim/CSimFlash.h"
#include "sim/CTargetEngine.h"

namespace sim {

// The board's thread and everything it shares. The thread owns the line, the pacer and the
// adapter's burst clock; the flash, the engine and the run's report are shared with callers
// under m_mutex, which the thread holds only while it takes in one chunk of received bytes or
// a session change.
class CBoardThread {
 public:
  explicit CBoardThread(BoardConfig config);
  ~CBoardThread();
  CBoardThread(const CBoardThread&) = delete;
  CBoardThread& operator=(const CBoardThread&) = delete;

  bool Start(std::string& error);
  void Stop();

  std::string DevicePath() const;
  uint16_t FlashWord(uint32_t address) const;
  bool WriteFlashFile(const std::string& path, std::string& error) const;
  std::string Summary() const;
  Report LastRun() const;
  int Runs() const;
  bool WaitIdle(int timeoutMs) const;
  bool HungUp() const;
  void Pull();
  void Plug();
  bool Plugged() const;
  int Plugs() const;

 private:
  enum class Request { None, Pull, Plug };

  bool SetUpFlash(std::string& error);
  bool PlaceLink(std::string& error);
  void RemoveLink();

  void Run();
  bool TakeRequest();
  std::optional<CPacer::Clock::time_point> NextWake() const;
  std::optional<CPacer::Clock::time_point> PullDue() const;
  void KeepTheCycle();
  void LeaveSlot(bool hangUpFault);
  void PlugNewBoard();
  void TellSlot(const SlotChange& change) const;
  void HandleSessions();
  void Apply(const std::vector<CPtyPort::SessionEvent>& events);
  void BeginSession();
  void EndSession();
  void ReadInput();
  void DrainInput();
  void Feed(const unsigned char* bytes, size_t count);
  std::optional<CPacer::Clock::time_point> NextWrite() const;
  bool WriteDue();
  bool WriteThroughAdapter(CPacer::Clock::time_point now);
  size_t Deliver(const std::vector<uint8_t>& bytes);
  void NoteLineCarried();
  void Tell(const std::function<void(const std::string&)>& to, const std::string& line) const;

  const BoardConfig m_config;
  CPtyPort m_port;
  CPacer m_pacer;
  CBurstClock m_adapter;        // off unless a latency is set
  bool m_writeBlocked = false;  // the host's input queue is full; wait until it reads
  bool m_answered = false;      // the board has sent the host a byte since it was plugged in
  CPacer::Clock::time_point m_lastSent;
  std::optional<CPacer::Clock::time_point> m_plugAt;  // the slot is empty until then
  std::thread m_thread;
  std::string m_linkPlaced;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  CSimFlash m_flash;
  CTargetEngine m_engine;
  Report m_report;
  int m_runs = 0;
  int m_ended = 0;
  bool m_sessionOpen = false;
  bool m_hungUp = false;  // the slot is empty and no board will come into it
  bool m_stopping = false;
  Request m_request = Request::None;
  bool m_plugged = false;
  int m_plugs = 0;
  std::string m_devicePath;
};

}  // namespace sim
