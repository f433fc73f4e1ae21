#include "serial/CComPortMap.h"
#include "serial/ComPorts.h"

namespace com_ports {

int Last() {
  return CComPortMap::kLastPort;
}

bool Mapped() {
  return true;
}

std::string DeviceOf(ISettingsStore& settings, int port) {
  return CComPortMap(settings).Path(port);
}

}  // namespace com_ports
