/*
 * Answers from the number alone: COMn is the device's own name, so the settings go unread.
 */
#include "platform/FileIdentity.h"
#include "serial/CWin32ComLine.h"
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

std::string NameProblem(const std::string& device) {
  return CWin32ComLine::DeviceName(device).empty() ? CWin32ComLine::NotAPortReason(device) : "";
}

bool SameLine(const std::string& a, const std::string& b) {
  const std::string portA = CWin32ComLine::DeviceName(a);
  // DeviceName gives com5 and COM5 one form; a port never matches a b that is none, whose form is
  // "".
  return portA.empty() ? file_identity::Same(a, b) : portA == CWin32ComLine::DeviceName(b);
}

}  // namespace com_ports
