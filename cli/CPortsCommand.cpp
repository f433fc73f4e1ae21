/*
 * Lists the serial devices found, or changes which device one COM number stands for. A listing
 * joins two sources: the devices the lister returns and, on systems where COM numbers are mapped,
 * the path stored for each number. The mapping is then printed by itself as well, so numbers whose
 * device is absent still show up.
 */
#include "cli/CPortsCommand.h"

#include <filesystem>
#include <system_error>

#include "serial/CComPortMap.h"
#include "serial/ComPorts.h"

namespace {

// Two names stand for one device when they resolve to the same node.
bool SameDevice(const std::string& a, const std::string& b) {
  std::error_code error;
  // Equal text is tried first because equivalent() reports an error for paths that do not exist.
  // With the error code passed in, such a failure gives false instead of an exception.
  return a == b || std::filesystem::equivalent(a, b, error);
}

std::string Describe(const SerialDeviceInfo& device) {
  std::string text;
  auto add = [&text](const std::string& label, const std::string& value) {
    // Devices differ in what they report, so an empty value drops its label too and leaves no gap
    // in the line.
    if (!value.empty()) {
      text += "  " + label + value;
    }
  };
  add("", device.byIdPath);
  if (!device.vendorId.empty()) {
    add("usb ", device.vendorId + ":" + device.productId);
  }
  add("", device.manufacturer);
  add("", device.product);
  add("driver ", device.driver);
  // What a station's job may name the slot by: the place stays when the COM number changes.
  add("location ", device.locationPaths.empty() ? "" : device.locationPaths.front());
  return text;
}

}  // namespace

CPortsCommand::CPortsCommand(ISettingsStore& settings, std::ostream& out, std::ostream& err,
                             DeviceLister devices)
    : m_settings(settings), m_out(out), m_err(err), m_devices(std::move(devices)) {}

int CPortsCommand::Execute(const CliOptions& options) {
  // Port 0 means that no mapping was asked for.
  return options.mapPort == 0 ? List() : Map(options.mapPort, options.mapPath);
}

int CPortsCommand::List() {
  const std::vector<SerialDeviceInfo> devices = m_devices();
  m_out << "Serial devices present:\n";
  if (devices.empty()) {
    m_out << "  (none)\n";
  }
  for (const SerialDeviceInfo& device : devices) {
    std::string mapped;
    // Without a mapping the condition fails at once and no number is looked up. The loop does not
    // stop at the first match, since several numbers may lead to one device: COM1 and COM3 on the
    // same node give "  = COM1 COM3".
    for (int port = CComPortMap::kFirstPort; com_ports::Mapped() && port <= CComPortMap::kLastPort;
         ++port) {
      if (SameDevice(CComPortMap(m_settings).Path(port), device.path)) {
        mapped += " COM" + std::to_string(port);
      }
    }
    m_out << "  " << device.path << (mapped.empty() ? "" : "  =" + mapped) << Describe(device)
          << '\n';
  }
  if (com_ports::Mapped()) {
    ListMapping();
  }
  return 0;
}

void CPortsCommand::ListMapping() {
  const CComPortMap map(m_settings);
  m_out << "COM mapping:\n";
  for (int port = CComPortMap::kFirstPort; port <= CComPortMap::kLastPort; ++port) {
    const std::string path = map.Path(port);
    const bool present = std::filesystem::exists(path);
    m_out << "  COM" << port << "  " << path << (present ? "" : "  (not present)") << '\n';
  }
}

int CPortsCommand::Map(int port, const std::string& path) {
  // Tested before anything is stored: where a COM number is itself the port, a stored path would
  // have no meaning.
  if (!com_ports::Mapped()) {
    m_err << "kestrin-cli: COM" << port
          << " is the port itself on this system; there is no mapping to change\n";
    return 1;
  }
  if (!CComPortMap(m_settings).SetPath(port, path)) {
    m_err << "kestrin-cli: could not store the mapping of COM" << port << " in the user settings\n";
    return 1;
  }
  m_out << "COM" << port << " now stands for " << path << '\n';
  return 0;
}
