/*
 * Answers questions about the terminal through isatty and ioctl, and turns the echo off while an
 * EchoOff lives. Its constructor saves the terminal settings and the earlier signal actions in
 * globals, and its destructor or OnEndingSignal puts them back. The globals hold one set, so a
 * second EchoOff would overwrite the first one's.
 */
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>

#include "cli/Terminal.h"

namespace terminal {
namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal handler can reach only what is global.
termios g_saved{};
volatile sig_atomic_t g_hidden = 0;
std::array<struct sigaction, kEndingSignals.size()> g_previous{};

// POSIX lets a signal handler call tcsetattr. TCSAFLUSH also discards typed input not yet read.
void Restore() {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
}

// Gives the terminal back, then lets the signal do what it would have done.
void OnEndingSignal(int signal) {
  if (g_hidden != 0) {
    Restore();
    g_hidden = 0;
  }
  // The signal is blocked while its handler runs, so the raise below takes effect after the
  // return, when the earlier action is back.
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == signal) {
      ::sigaction(signal, &g_previous[i], nullptr);
    }
  }
  ::raise(signal);
}

}  // namespace

bool InputIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool ErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

void IgnoreClosedOutput() {
  ::signal(SIGPIPE, SIG_IGN);
}

int ErrorColumns() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

int ErrorRows() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

std::string InputName() {
  return "/dev/stdin";
}

void UseUtf8Console() {}

EchoOff::EchoOff() {
  if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &action, &g_previous[i]);
  }
  // Set even if the echo then stays on, because the destructor must still put the signal actions
  // back.
  m_active = true;
  termios hidden = g_saved;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  hidden.c_lflag |= ECHONL;
  g_hidden = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) == 0 ? 1 : 0;
}

EchoOff::~EchoOff() {
  if (!m_active) {
    return;
  }
  if (g_hidden != 0) {
    Restore();
    g_hidden = 0;
  }
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  }
}

}  // namespace terminal
