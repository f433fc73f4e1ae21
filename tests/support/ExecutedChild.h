#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A child process that has become another program: becomeProgram runs in the forked child and
// must end in exec (the child exits with 127 if it returns). Running() says whether the exec
// took and the program is still there; the child is killed when the object goes. POSIX only.
class ExecutedChild {
 public:
  template <typename BecomeProgram>
  explicit ExecutedChild(BecomeProgram becomeProgram) {
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) {
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      becomeProgram();
      ::_exit(127);
    }
    ::close(started[1]);
    // The pipe reads as end of file once exec has closed the child's end of it.
    pollfd wait{started[0], POLLIN, 0};
    char ignored = 0;
    m_running = m_pid > 0 && ::poll(&wait, 1, 10000) == 1 && ::read(started[0], &ignored, 1) == 0 &&
                ::waitpid(m_pid, nullptr, WNOHANG) == 0;
    ::close(started[0]);
  }
  ~ExecutedChild() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  ExecutedChild(const ExecutedChild&) = delete;
  ExecutedChild& operator=(const ExecutedChild&) = delete;

  bool Running() const { return m_running; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  bool m_running = false;
};
