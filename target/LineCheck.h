#pragma once

#include <termios.h>

#include <string>

namespace sim {

// What keeps the host's line settings from 38400 baud, 8N1, raw, without flow control: tokens
// joined by '+' ("speed=9600+echo+xon-xoff"), empty when there is nothing.
std::string LineProblems(const termios& settings);

}  // namespace sim
