/*
 * Standard error counts as redrawable when isatty reports a terminal.
 */
#include <unistd.h>

#include "cli/Console.h"

bool ErrorsGoToTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}
