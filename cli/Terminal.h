#pragma once

// What the command line needs of the terminal it runs in. One implementation per platform,
// chosen by the build.
namespace terminal {

bool InputIsTerminal();  // standard input
bool ErrorIsTerminal();  // standard error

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
