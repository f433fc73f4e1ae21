#include <windows.h>

#include <cstdlib>

#include "cli/Terminal.h"

namespace terminal {
namespace {

bool IsConsole(DWORD which, DWORD& mode) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// The console's mode before the echo was turned off; restored on the way out.
DWORD g_saved = 0;

}  // namespace

bool InputIsTerminal() {
  DWORD mode = 0;
  return IsConsole(STD_INPUT_HANDLE, mode);
}

// A console that cannot take the redrawing sequences (before Windows 10) gets plain lines, as a
// log does.
bool ErrorIsTerminal() {
  DWORD mode = 0;
  return IsConsole(STD_ERROR_HANDLE, mode) &&
         ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE),
                          mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// Windows has no SIGPIPE: a write to a pipe whose reader has gone fails already.
void IgnoreClosedOutput() {}

int ErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
    return 0;
  }
  return info.srWindow.Right - info.srWindow.Left + 1;
}

int ErrorRows() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
    return 0;
  }
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

std::string InputName() {
  return {};
}

// The console is shared with the shell that started us, which expects its code pages back.
void UseUtf8Console() {
  static const UINT output = ::GetConsoleOutputCP();
  static const UINT input = ::GetConsoleCP();
  if (output == 0 || input == 0) {
    return;
  }
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
  std::atexit([] {
    ::SetConsoleOutputCP(output);
    ::SetConsoleCP(input);
  });
}

// Ctrl+C ends the process through the console's own handling, which gives the console its
// input mode back with the process.
EchoOff::EchoOff() {
  DWORD mode = 0;
  if (!IsConsole(STD_INPUT_HANDLE, mode)) {
    return;
  }
  g_saved = mode;
  m_active = ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), mode & ~ENABLE_ECHO_INPUT) != 0;
}

EchoOff::~EchoOff() {
  if (m_active) {
    ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), g_saved);
  }
}

}  // namespace terminal
