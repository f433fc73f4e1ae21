#include "platform/FileIdentity.h"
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

// Any path may be a serial device here: a tty, a USB adapter's node, a pseudo-terminal's link.
std::string NameProblem(const std::string& /*device*/) {
  return {};
}

bool SameLine(const std::string& a, const std::string& b) {
  return a == b || file_identity::Same(a, b);
}

}  // namespace com_ports
