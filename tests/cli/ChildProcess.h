#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs a program with its standard streams on pipes, so a test can feed standard input, read
// what it prints while it runs, signal it and collect its exit status. The child is killed if
// the object goes away while it still runs.
//
// With a terminal for input, standard input is a pseudo-terminal instead: the test types into
// it and reads back what the terminal shows (its echo).
//
// The child starts with every signal's default action and none blocked, as from a shell at a
// terminal, whatever the test itself was started with (nohup, a background job of a script).
class ChildProcess {
 public:
  enum class Input { Pipe, Terminal };
  enum class Stream { Out, Err };

  ChildProcess(std::vector<std::string> argv, std::vector<std::string> extraEnv, std::string input,
               Input kind = Input::Pipe);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads output until until() holds or the child has closed both streams, at most timeout.
  // true when until() held.
  bool ReadUntil(const std::function<bool()>& until, std::chrono::milliseconds timeout);

  void Signal(int signal) const;

  // Stops reading the stream and closes the test's end of its pipe, as a reader that goes
  // away does: the child's end becomes a pipe without a reader.
  void CloseReadEnd(Stream stream);

  // Reads to the end and reaps the child; -1 when it did not end within timeout (it is then
  // killed), 128 + N when signal N ended it.
  int Wait(std::chrono::milliseconds timeout);

  const std::string& Out() const { return m_out; }
  const std::string& Err() const { return m_err; }

  // Input::Terminal only: what the test types, what the terminal has shown so far, and whether
  // it echoes what is typed (read from the terminal's settings at the time of the call).
  void Type(const std::string& text) const;
  const std::string& Shown() const { return m_shown; }
  bool Echoes() const;

 private:
  bool Pump(std::chrono::milliseconds slice);
  void ReadShown();

  pid_t m_pid = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  int m_terminalFd = -1;  // the pseudo-terminal's master
  std::string m_out;
  std::string m_err;
  std::string m_shown;
};

// The environment that points a kestrin-cli's settings into folder (ending with '/'): its
// machine-wide and per-user stores, so that a test never reads or writes the machine's own.
std::vector<std::string> SettingsUnder(const std::string& folder);
