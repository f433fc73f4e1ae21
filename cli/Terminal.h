#pragma once

#include <string>

// What the command line needs of the terminal it runs in. One implementation per platform,
// chosen by the build.
namespace terminal {

bool InputIsTerminal();  // standard input
bool ErrorIsTerminal();  // standard error

// From now on a write to standard output or error whose reader has gone (a closed pipe) fails
// instead of ending the process, so that a run still closes its ports and exits with its
// status. Called first thing.
void IgnoreClosedOutput();

// How many characters a line of the terminal on standard error holds; 0 when unknown.
int ErrorColumns();
// How many lines the terminal on standard error shows at once; 0 when unknown.
int ErrorRows();

// A name that stands for whatever standard input is (a file it was redirected from), so that
// it can be compared with other files; empty where there is none.
std::string InputName();

// Our text is UTF-8 (paths in any language included): from now on a console shows it, and
// takes what is typed, as UTF-8, and gets its own code pages back when the process exits.
// Nothing to do where terminals speak UTF-8 already. Called first thing.
void UseUtf8Console();

// Hides what is typed on standard input while it lives, when that is a terminal; the newline
// that ends a line still shows. Ctrl+C and the other signals that end the process meanwhile
// give the terminal back as it was first. One at a time.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();

  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool m_active = false;  // standard input is a terminal and its signals are watched
};

}  // namespace terminal
