#include "sim/LineCheck.h"

#include <array>
#include <utility>
#include <vector>

namespace sim {
namespace {

struct Flag {
  tcflag_t termios::*field;
  tcflag_t bits;
  const char* token;
};

// Each of these set is a departure from a raw line (cfmakeraw clears all of them). The size,
// parity and receiver bits are not among them: a pseudo-terminal always shows 8 bits, no
// parity and the receiver on, whatever the host asked for.
const std::array<Flag, 7> kMustBeClear = {{
    {&termios::c_cflag, CSTOPB, "stopbits=2"},
    {&termios::c_cflag, CRTSCTS, "rts-cts"},
    {&termios::c_iflag, IXON | IXOFF, "xon-xoff"},
    {&termios::c_iflag, INLCR | IGNCR | ICRNL | ISTRIP | PARMRK | IGNBRK | BRKINT,
     "input-translation"},
    {&termios::c_oflag, OPOST, "output-processing"},
    {&termios::c_lflag, ICANON, "canonical"},
    {&termios::c_lflag, ECHO | ECHONL | ISIG | IEXTEN, "echo-or-signals"},
}};

std::string SpeedName(speed_t speed) {
  static const std::array<std::pair<speed_t, const char*>, 9> names = {{{B1200, "1200"},
                                                                        {B2400, "2400"},
                                                                        {B4800, "4800"},
                                                                        {B9600, "9600"},
                                                                        {B19200, "19200"},
                                                                        {B38400, "38400"},
                                                                        {B57600, "57600"},
                                                                        {B115200, "115200"},
                                                                        {B0, "0"}}};
  for (const auto& [value, name] : names) {
    if (value == speed) {
      return name;
    }
  }
  return "other";
}

}  // namespace

std::string LineProblems(const termios& settings) {
  std::vector<std::string> problems;
  // An input speed of 0 means "the same as the output speed".
  speed_t input = cfgetispeed(&settings);
  if (cfgetospeed(&settings) != B38400 || (input != B0 && input != B38400)) {
    problems.push_back("speed=" + SpeedName(cfgetospeed(&settings)));
  }
  for (const Flag& flag : kMustBeClear) {
    if (settings.*flag.field & flag.bits) {
      problems.push_back(flag.token);
    }
  }
  std::string text;
  for (const std::string& problem : problems) {
    text += (text.empty() ? "" : "+") + problem;
  }
  return text;
}

}  // namespace sim
