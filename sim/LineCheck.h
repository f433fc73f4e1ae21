#pragma once

#include <termios.h>

#include <string>

namespace sim {

// What keeps the host's line settings from 38400 baud, one stop bit, raw, without flow
// control: tokens joined by '+' ("speed=9600+xon-xoff+canonical"), empty when there is nothing.
std::string LineProblems(const termios& settings);

}  // namespace sim
