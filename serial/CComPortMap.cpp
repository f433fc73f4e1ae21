/*
 * Maps COM port numbers to device paths through the settings store, with a built-in default for
 * ports that have no stored path.
 */
#include "serial/CComPortMap.h"

#include "platform/SettingsNames.h"

CComPortMap::CComPortMap(ISettingsStore& store) : m_store(store) {}

std::string CComPortMap::Path(int port) const {
  if (!IsMappable(port)) {
    return "";
  }
  std::string path;
  if (m_store.Read(SettingsScope::User, settings_names::kPortsSection, NameOf(port), path) ==
          SettingsStatus::Ok &&
      !path.empty()) {
    return path;
  }
  // Reached when the read fails or the stored path is empty. Device numbers start at zero, so COM1
  // becomes /dev/ttyS0.
  return "/dev/ttyS" + std::to_string(port - kFirstPort);
}

bool CComPortMap::SetPath(int port, const std::string& path) {
  if (!IsMappable(port) || path.empty()) {
    return false;
  }
  return m_store.Write(SettingsScope::User, settings_names::kPortsSection, NameOf(port), path) ==
         SettingsStatus::Ok;
}

std::function<std::string(int)> CComPortMap::Resolver() const {
  // The function holds a pointer to this map, which must outlive it.
  return [this](int port) { return Path(port); };
}

bool CComPortMap::IsMappable(int port) {
  return port >= kFirstPort && port <= kLastPort;
}

std::string CComPortMap::NameOf(int port) {
  return "COM" + std::to_string(port);
}
