#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "serial/SerialDevices.h"

// Lists the serial devices present, for the port dialog and `kestrin-cli ports`: USB adapters
// (ttyUSB*, ttyACM*), on-board ports (ttyS* that have a UART behind them) and whatever
// /dev/serial/by-id names. Reads the file system only; opens no device.
class CSerialDeviceList {
 public:
  // The roots can be moved so tests can lay out a machine of their own.
  explicit CSerialDeviceList(std::filesystem::path devRoot = "/dev",
                             std::filesystem::path sysRoot = "/sys");
  virtual ~CSerialDeviceList() = default;

  // Sorted by path, numbers in names compared as numbers (ttyS2 before ttyS10).
  std::vector<SerialDeviceInfo> List() const;

  // The device that path names (a node, or a link to one such as a /dev/serial/by-id name),
  // when it is one of List(); std::nullopt otherwise.
  std::optional<SerialDeviceInfo> Find(const std::string& path) const;

 private:
  std::vector<std::filesystem::path> DeviceNodes() const;
  void AddByIdNames(std::vector<SerialDeviceInfo>& devices) const;
  void DescribeFromSysfs(SerialDeviceInfo& device) const;
  bool HasHardware(const std::string& name) const;

  std::filesystem::path m_devRoot;
  std::filesystem::path m_sysRoot;
};
