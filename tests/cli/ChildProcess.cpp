/*
 * Runs a program under test as a child process, with its output on pipes and its input from a pipe
 * or a pseudo-terminal. The constructor forks and executes; after that Pump does all the reading,
 * moving what has arrived into the collected texts. ReadUntil and Wait call it in short slices
 * until a condition holds or the child exits. A descriptor of -1 means closed throughout.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Setting the descriptor to -1 makes a second close harmless, which matters because Pump,
// CloseReadEnd and the destructor may all reach the same one.
void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Ignored signals and the blocked mask survive execv, so without this the child would inherit
// whatever the test runner had set.
void DefaultSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
    ::signal(signal, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> extraEnv,
                           std::string input, Input kind) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
    return;
  }
  int terminal = -1;
  if (kind == Input::Terminal) {
    if (::openpty(&m_terminalFd, &terminal, nullptr, nullptr, nullptr) != 0) {
      return;
    }
    ::fcntl(m_terminalFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_terminalFd, F_SETFL, O_NONBLOCK);
  }
  m_pid = ::fork();
  if (m_pid == 0) {
    ::dup2(terminal >= 0 ? terminal : in[0], STDIN_FILENO);
    if (terminal >= 0) {
      ::close(terminal);
    }
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // The originals go once they are duplicated. A leftover copy of in[1] in the child would keep
    // its own stdin from ever reaching end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      ::close(fd);
    }
    DefaultSignals();
    // By reference, because putenv keeps the pointer it is given: the strings must stay alive
    // until execv copies the environment.
    for (const std::string& assignment : extraEnv) {
      ::putenv(const_cast<char*>(assignment.c_str()));
    }
    std::vector<char*> args;
    for (std::string& arg : argv) {
      args.push_back(arg.data());
    }
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (terminal >= 0) {
    ::close(terminal);
  }
  // Small inputs fit the pipe, so writing them all before reading cannot deadlock.
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
    input.clear();
  }
  ::close(in[1]);
  m_outFd = out[0];
  m_errFd = err[0];
}

ChildProcess::~ChildProcess() {
  // Ends a child that Wait has not collected, then reaps it so that no zombie is left. Wait sets
  // m_pid to -1, and kill must not see that value, which addresses every process the caller may
  // signal.
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  CloseFd(m_outFd);
  CloseFd(m_errFd);
  CloseFd(m_terminalFd);
}

void ChildProcess::Type(const std::string& text) const {
  if (m_terminalFd >= 0 && ::write(m_terminalFd, text.data(), text.size()) < 0) {
    return;  // the test sees the child go on waiting for what it never got
  }
}

// Asks the terminal's master side for the settings, so it shows whether the child has switched
// echo off, as for a password prompt.
bool ChildProcess::Echoes() const {
  termios settings{};
  return m_terminalFd >= 0 && ::tcgetattr(m_terminalFd, &settings) == 0 &&
         (settings.c_lflag & ECHO) != 0;
}

// The loop ends when read returns -1 for lack of data; this relies on the O_NONBLOCK set in the
// constructor.
void ChildProcess::ReadShown() {
  char buffer[4096];
  ssize_t got = 0;
  while (m_terminalFd >= 0 && (got = ::read(m_terminalFd, buffer, sizeof buffer)) > 0) {
    m_shown.append(buffer, static_cast<std::size_t>(got));
  }
}

// Takes in what the child has written, waiting at most one slice for the pipes. False means both
// pipes are closed; a slice with no output still returns true.
bool ChildProcess::Pump(std::chrono::milliseconds slice) {
  ReadShown();
  pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  if (m_outFd < 0 && m_errFd < 0) {
    return false;
  }
  if (::poll(fds, 2, static_cast<int>(slice.count())) <= 0) {
    return true;
  }
  std::string* sinks[2] = {&m_out, &m_err};
  int* owners[2] = {&m_outFd, &m_errFd};
  for (int i = 0; i < 2; ++i) {
    // poll skips a negative descriptor and leaves its revents at 0, so a closed pipe needs no
    // other handling.
    if (fds[i].fd < 0 || fds[i].revents == 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    } else {
      // End of file or a read error: closing through the owner pointer also sets the member to -1.
      CloseFd(*owners[i]);
    }
  }
  return true;
}

bool ChildProcess::ReadUntil(const std::function<bool()>& until,
                             std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!until()) {
    if (std::chrono::steady_clock::now() >= deadline || !Pump(std::chrono::milliseconds(20))) {
      // Asked once more because the Pump that returned false may still have read terminal output
      // first.
      return until();
    }
  }
  return true;
}

void ChildProcess::Signal(int signal) const {
  ::kill(m_pid, signal);
}

// A later write by the child to that stream raises SIGPIPE, which DefaultSignals has set back to
// ending the process.
void ChildProcess::CloseReadEnd(Stream stream) {
  CloseFd(stream == Stream::Out ? m_outFd : m_errFd);
}

// Returns the exit status, or 128 plus the signal number, so a child ended by SIGKILL gives 137;
// -1 means the time ran out and the child still runs. Output is pumped meanwhile, as a child
// blocked on a full pipe would never exit.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    Pump(std::chrono::milliseconds(20));
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      // Output written just before the exit may still be in the pipes, so they are read to their
      // end.
      while (Pump(std::chrono::milliseconds(0)) && (m_outFd >= 0 || m_errFd >= 0)) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return -1;
}

// The names are appended directly, so folder must end with a slash: "/tmp/t/" gives
// "/tmp/t/machine".
std::vector<std::string> SettingsUnder(const std::string& folder) {
  return {"KESTRIN_MACHINE_CONFIG_DIR=" + folder + "machine",
          "KESTRIN_USER_CONFIG_DIR=" + folder + "user"};
}
