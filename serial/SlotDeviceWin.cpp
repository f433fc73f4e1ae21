/*
 * Resolves a slot through PortOfSlot, passing ListSerialDevices uncalled: a COM name costs no
 * scan.
 */
#include "serial/LocationPath.h"
#include "serial/SerialDevices.h"
#include "serial/SlotDevice.h"

std::string SlotDevice(const std::string& slot) {
  return location_path::PortOfSlot(slot, ListSerialDevices);
}
