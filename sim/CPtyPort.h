#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The board's end of a pseudo-terminal. The board keeps no descriptor of the host's end
// (the slave): it learns of the host's opens and closes by watching the slave's device node,
// so an idle board sleeps in one poll. Every call but Wake comes from the board thread.
class CPtyPort {
 public:
  using Clock = std::chrono::steady_clock;
  enum class SessionEvent { Begin, End };  // first open of the host's end, last close
  struct Ready {
    bool woken = false;  // Wake was called
    bool sessions = false;
    bool input = false;  // readable, or the host has gone
    bool output = false;
  };

  CPtyPort() = default;
  ~CPtyPort();
  CPtyPort(const CPtyPort&) = delete;
  CPtyPort& operator=(const CPtyPort&) = delete;

  bool Open(std::string& error);
  const std::string& SlavePath() const { return m_slavePath; }
  bool IsOpen() const { return m_master >= 0; }

  // Sleeps until one of the asked-for conditions holds, Wake is called, or the deadline.
  Ready Wait(std::optional<Clock::time_point> deadline, bool wantInput, bool wantOutput);
  std::vector<SessionEvent> SessionEvents();
  long Read(unsigned char* buffer, size_t size);  // -1 with errno as read(2)
  long Write(const unsigned char* bytes, size_t size);
  bool HostSettings(termios& settings) const;  // the slave's settings, seen from the master
  void HangUp();  // closes the board's end: the host's end dies with it
  void Wake();    // thread-safe: makes the next or current Wait return woken, once

 private:
  int m_master = -1;
  int m_watch = -1;  // inotify descriptor
  int m_wake = -1;   // eventfd
  int m_opens = 0;   // open descriptors of the host's end
  std::string m_slavePath;
};

}  // namespace sim
