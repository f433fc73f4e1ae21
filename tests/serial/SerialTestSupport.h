#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "serial/CFileDescriptor.h"

namespace serial_test {

// A pseudo-terminal: the test plays the target on the master and opens the port on the slave's
// path. The test's own slave descriptor stays open so that closing the port does not hang up
// the pair, and so the test can stuff the slave's output queue.
class PtyPair {
 public:
  PtyPair() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
      m_master.Reset(master);
      m_slave.Reset(slave);
      m_slavePath = name;
    }
  }

  bool IsValid() const { return m_master.IsValid() && m_slave.IsValid(); }
  int Master() const { return m_master.Get(); }
  int Slave() const { return m_slave.Get(); }
  const std::string& SlavePath() const { return m_slavePath; }
  void CloseMaster() { m_master.Reset(); }

 private:
  CFileDescriptor m_master;
  CFileDescriptor m_slave;
  std::string m_slavePath;
};

// Polls condition until it holds or the (generous) limit passes; for liveness, never timing.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUp) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Writes into fd (made non-blocking) until it takes nothing more; returns the bytes written.
// Small writes at the end fill the last corner a large write leaves.
inline std::size_t StuffUntilFull(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t total = 0;
  const std::vector<uint8_t> filler(4096, 0x5A);
  for (std::size_t chunk : {filler.size(), std::size_t{1}}) {
    ssize_t put = 0;
    while ((put = ::write(fd, filler.data(), chunk)) > 0) {
      total += static_cast<std::size_t>(put);
    }
  }
  return total;
}

// Reads count bytes from fd unless it ends or stays silent for the (generous) limit; returns
// what it got. pause, between reads, makes a slow reader.
inline std::vector<uint8_t> ReadExactly(int fd, std::size_t count,
                                        std::chrono::microseconds pause = {}) {
  std::vector<uint8_t> got(count);
  std::size_t have = 0;
  while (have < count) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 5000) != 1) {
      break;
    }
    const ssize_t n = ::read(fd, got.data() + have, std::min<std::size_t>(count - have, 512));
    if (n <= 0) {
      break;
    }
    have += static_cast<std::size_t>(n);
    std::this_thread::sleep_for(pause);
  }
  got.resize(have);
  return got;
}

inline std::vector<uint8_t> Pattern(std::size_t count, unsigned seed = 0) {
  std::vector<uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 131 + i / 251 + seed) & 0xFF);
  }
  return bytes;
}

inline std::set<int> ThreadsOfThisProcess() {
  std::set<int> ids;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') {
        ids.insert(std::stoi(entry->d_name));
      }
    }
    ::closedir(dir);
  }
  return ids;
}

// The scheduler state letter of one of our threads ('S' asleep, 'R' running), or '?' if gone.
inline char ThreadState(int tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return '?';
  }
  const std::size_t afterName = line.rfind(')');
  return afterName != std::string::npos && afterName + 2 < line.size() ? line[afterName + 2] : '?';
}

// True when the thread, once it has settled, is found asleep at every one of several looks; a
// thread that spins is seen running (or runnable) instead.
inline bool SleepsSteadily(int tid) {
  if (!WaitUntil([tid] { return ThreadState(tid) == 'S'; })) {
    return false;
  }
  for (int look = 0; look < 20; ++look) {
    if (ThreadState(tid) != 'S') {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace serial_test
