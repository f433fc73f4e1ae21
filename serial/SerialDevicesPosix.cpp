/*
 * Each call builds a temporary CSerialDeviceList and returns what its List or Find gives.
 */
#include "serial/CSerialDeviceList.h"
#include "serial/SerialDevices.h"

std::vector<SerialDeviceInfo> ListSerialDevices() {
  return CSerialDeviceList().List();
}

std::optional<SerialDeviceInfo> FindSerialDevice(const std::string& path) {
  return CSerialDeviceList().Find(path);
}
