#pragma once

#include <string>

// The device to open now for a station's slot, asked again at each attempt so that the slot
// follows its place rather than a name the system hands out. On Windows a slot may be a
// location path (location_path::Is): it stands for the COM port plugged there now, or for
// nothing ("") while no adapter is, and the slot then waits as an empty slot does; a COM name
// is itself. On Linux a slot is a device path, itself (/dev/serial/by-path/... keeps the place).
// One implementation per platform, chosen by the build.
std::string SlotDevice(const std::string& slot);
