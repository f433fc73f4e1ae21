#include "serial/CSerialDeviceList.h"
#include "serial/SerialDevices.h"

std::vector<SerialDeviceInfo> ListSerialDevices() {
  return CSerialDeviceList().List();
}
