#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "cli/CCliOptions.h"
#include "platform/ISettingsStore.h"
#include "serial/SerialDevices.h"

// `kestrin-cli ports`: lists the serial devices present and, where COM numbers are mapped to
// devices, the mapping; or changes one mapping in the user settings.
class CPortsCommand {
 public:
  using DeviceLister = std::function<std::vector<SerialDeviceInfo>()>;

  CPortsCommand(ISettingsStore& settings, std::ostream& out, std::ostream& err,
                DeviceLister devices = ListSerialDevices);

  // Exit status: 0 done, 1 the mapping could not be stored.
  int Execute(const CliOptions& options);

 private:
  int List();
  int Map(int port, const std::string& path);
  void ListMapping();

  ISettingsStore& m_settings;
  std::ostream& m_out;
  std::ostream& m_err;
  DeviceLister m_devices;
};
