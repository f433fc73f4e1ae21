#pragma once

#include <functional>
#include <string>
#include <vector>

#include "serial/SerialDevices.h"

// A location path names where a device is plugged, as Windows' Device Manager shows it (for
// instance PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)): it stays the same after a re-plug
// into the same socket or a reboot, while the COM number Windows hands out may not. Free of
// any system call, so that the matching is tested on every platform.
namespace location_path {

// Whether name reads as a location path: NAME(ARGUMENTS) parts joined by '#'. A COM name, a
// device path or a file name never does.
bool Is(const std::string& name);

// The port (its path) of the one device among devices plugged at location, compared without
// regard to case; "" when none is plugged there now, or when more than one claims the place
// (opening either could program another slot's board).
std::string PortAt(const std::string& location, const std::vector<SerialDeviceInfo>& devices);

// What a station's slot stands for now: a location path, the port plugged there among the
// devices present ("" while none is: an empty slot); any other name, itself. present is asked
// only for a location path.
std::string PortOfSlot(const std::string& slot,
                       const std::function<std::vector<SerialDeviceInfo>()>& present);

}  // namespace location_path
