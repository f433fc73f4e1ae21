#pragma once

#include <optional>
#include <string>
#include <vector>

// One serial device present on this machine, with what the system tells about it. Fields the
// system does not know are empty.
struct SerialDeviceInfo {
  std::string path;          // what to open: a device node (/dev/ttyUSB0) or a port (COM3)
  std::string byIdPath;      // its stable name under /dev/serial/by-id, when it has one
  std::string driver;        // driver or service, e.g. ftdi_sio, cdc_acm, usbser
  std::string vendorId;      // USB vendor id, four hex digits
  std::string productId;     // USB product id
  std::string manufacturer;  // manufacturer string
  std::string product;       // product string, or the port's friendly name on Windows
  std::string serialNumber;  // the USB adapter's serial number string, when it has one
  // Where it is plugged, as Windows' location paths (LocationPath.h), the PCIROOT form first.
  std::vector<std::string> locationPaths;
};

// The serial devices present, for the port dialog and `kestrin-cli ports`, in a stable order
// (numbers in names compared as numbers). Opens no device. One implementation per platform,
// chosen by the build.
std::vector<SerialDeviceInfo> ListSerialDevices();

// The device present under any of its names (a /dev/serial/by-id link finds its node), for
// records of which adapter a board was on.
std::optional<SerialDeviceInfo> FindSerialDevice(const std::string& path);

// The USB serial number of the adapter behind path, when the system knows it.
inline std::optional<std::string> UsbSerialNumber(const std::string& path) {
  const std::optional<SerialDeviceInfo> known = FindSerialDevice(path);
  return known && !known->serialNumber.empty() ? std::optional(known->serialNumber) : std::nullopt;
}
