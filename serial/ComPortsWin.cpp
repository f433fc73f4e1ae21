#include "serial/ComPorts.h"

namespace com_ports {

int Last() {
  return 255;
}

bool Mapped() {
  return false;
}

std::string DeviceOf(ISettingsStore& /*settings*/, int port) {
  return port >= kFirst && port <= Last() ? "COM" + std::to_string(port) : std::string();
}

}  // namespace com_ports
