#pragma once

#include <functional>
#include <string>

#include "serial/ISerialLine.h"

// Opens this platform's serial device for COMn: the device that pathOfPort names for n (a
// device path, or "" when none is mapped). The front ends open real devices through this alone,
// so the backend behind it is the build's choice.
SerialLineOpener DeviceLineOpener(std::function<std::string(int)> pathOfPort);
