#pragma once

#include <ostream>

#include "cli/CCliOptions.h"
#include "platform/ISettingsStore.h"
#include "serial/CSerialDeviceList.h"

// `kestrin-cli ports`: lists the serial devices present and the COM numbers mapped to them, or
// changes one mapping in the user settings.
class CPortsCommand {
 public:
  CPortsCommand(ISettingsStore& settings, std::ostream& out, std::ostream& err,
                CSerialDeviceList devices = CSerialDeviceList());

  // Exit status: 0 done, 1 the mapping could not be stored.
  int Execute(const CliOptions& options);

 private:
  int List();
  int Map(int port, const std::string& path);

  ISettingsStore& m_settings;
  std::ostream& m_out;
  std::ostream& m_err;
  CSerialDeviceList m_devices;
};
