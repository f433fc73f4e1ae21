#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs a program with its standard streams on pipes, so a test can feed standard input, read
// what it prints while it runs, signal it and collect its exit status. The child is killed if
// the object goes away while it still runs.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> argv, std::vector<std::string> extraEnv, std::string input);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads output until until() holds or the child has closed both streams, at most timeout.
  // true when until() held.
  bool ReadUntil(const std::function<bool()>& until, std::chrono::milliseconds timeout);

  void Signal(int signal) const;

  // Reads to the end and reaps the child; -1 when it did not end within timeout (it is then
  // killed), 128 + N when signal N ended it.
  int Wait(std::chrono::milliseconds timeout);

  const std::string& Out() const { return m_out; }
  const std::string& Err() const { return m_err; }

 private:
  bool Pump(std::chrono::milliseconds slice);

  pid_t m_pid = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  std::string m_out;
  std::string m_err;
};
