/*
 * Picks the tty backend, whose opener takes over the mapping function.
 */
#include "serial/CPosixTtyLine.h"
#include "serial/DeviceLine.h"

SerialLineOpener DeviceLineOpener(std::function<std::string(int)> pathOfPort) {
  return CPosixTtyLine::OpenerFor(std::move(pathOfPort));
}
