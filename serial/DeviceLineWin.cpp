/*
 * Picks the overlapped COM backend, moving the mapping function into its opener.
 */
#include "serial/CWin32ComLine.h"
#include "serial/DeviceLine.h"

SerialLineOpener DeviceLineOpener(std::function<std::string(int)> pathOfPort) {
  return CWin32ComLine::OpenerFor(std::move(pathOfPort));
}
