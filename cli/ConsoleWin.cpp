#include <windows.h>

#include "cli/Console.h"

// A console that cannot take the sequences (before Windows 10) gets plain lines, as a log does.
bool ErrorsGoToTerminal() {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return err != INVALID_HANDLE_VALUE && ::GetConsoleMode(err, &mode) &&
         ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}
