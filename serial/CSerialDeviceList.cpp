/*
 * Builds a list of serial devices from directory entries and sysfs text files, without opening a
 * device node. List gathers nodes by name, merges in the by-id links, then fills in driver and USB
 * details from sysfs and sorts. Find runs a fresh List and picks the entry that resolves to the
 * same real path. Nothing is cached between calls, and a file or link that can't be read leaves
 * its field empty instead of failing the listing.
 */
#include "serial/CSerialDeviceList.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Device families a serial adapter or on-board port shows up as.
constexpr const char* kFamilies[] = {"ttyUSB", "ttyACM", "ttyS"};

// How far up from a tty's sysfs device the USB device (with idVendor) may sit: tty, interface,
// device.
constexpr int kUsbSearchDepth = 4;

// At least one digit must follow the prefix, and nothing but digits: ttyS0 passes, while ttyS and
// ttySAC0 do not.
bool IsOfFamily(const std::string& name) {
  for (const char* family : kFamilies) {
    const std::string prefix = family;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; })) {
      return true;
    }
  }
  return false;
}

// A file that is missing or can't be read gives an empty string, the same as an empty first line.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())) != 0) {
    line.pop_back();
  }
  return line;
}

// "ttyS10" -> ("/dev/ttyS", 10), so numbered names sort by number.
std::pair<std::string, long> NaturalKey(const std::string& path) {
  std::size_t digits = path.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(path[digits - 1])) != 0) {
    --digits;
  }
  const std::string number = path.substr(digits);
  // Nine digits fit any long, so std::stol can't overflow; a longer number, or none, gets -1 and
  // sorts ahead of numbered names with the same prefix.
  return {path.substr(0, digits), number.empty() || number.size() > 9 ? -1 : std::stol(number)};
}

// canonical needs the target to exist, so a dangling link comes back as an empty path, which
// callers must not treat as a match.
fs::path Resolved(const fs::path& link) {
  std::error_code error;
  fs::path target = fs::canonical(link, error);
  return error ? fs::path() : target;
}

}  // namespace

CSerialDeviceList::CSerialDeviceList(fs::path devRoot, fs::path sysRoot)
    : m_devRoot(std::move(devRoot)), m_sysRoot(std::move(sysRoot)) {}

std::vector<SerialDeviceInfo> CSerialDeviceList::List() const {
  std::vector<SerialDeviceInfo> devices;
  for (const fs::path& node : DeviceNodes()) {
    SerialDeviceInfo device;
    device.path = node.string();
    devices.push_back(device);
  }
  // Runs before the sysfs step because it can append devices, which need describing too.
  AddByIdNames(devices);
  for (SerialDeviceInfo& device : devices) {
    DescribeFromSysfs(device);
  }
  std::sort(devices.begin(), devices.end(),
            [](const auto& a, const auto& b) { return NaturalKey(a.path) < NaturalKey(b.path); });
  return devices;
}

std::optional<SerialDeviceInfo> CSerialDeviceList::Find(const std::string& path) const {
  const fs::path target = Resolved(path);
  if (target.empty()) {
    return std::nullopt;
  }
  for (const SerialDeviceInfo& device : List()) {
    if (Resolved(device.path) == target) {
      return device;
    }
  }
  return std::nullopt;
}

std::vector<fs::path> CSerialDeviceList::DeviceNodes() const {
  std::vector<fs::path> nodes;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(m_devRoot, error)) {
    const std::string name = entry.path().filename().string();
    if (IsOfFamily(name) && HasHardware(name)) {
      nodes.push_back(entry.path());
    }
  }
  return nodes;
}

// The 8250 driver makes ttyS0..ttyS31 whether or not a UART answers; those without one report
// the type 0 (unknown). Other drivers have no such file and make nodes only for real ports.
bool CSerialDeviceList::HasHardware(const std::string& name) const {
  const fs::path type = m_sysRoot / "class" / "tty" / name / "type";
  std::error_code error;
  // Only a type that reads as 0 rules a port out; a missing or unreadable file keeps it listed.
  return !fs::exists(type, error) || FirstLine(type) != "0";
}

void CSerialDeviceList::AddByIdNames(std::vector<SerialDeviceInfo>& devices) const {
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(m_devRoot / "serial" / "by-id", error)) {
    const fs::path target = Resolved(entry.path());
    if (target.empty()) {
      continue;
    }
    auto known = std::find_if(devices.begin(), devices.end(), [&](const SerialDeviceInfo& d) {
      return Resolved(d.path) == target;
    });
    // A by-id target outside the known families, or one dropped by the hardware check, still gets
    // listed here.
    if (known == devices.end()) {
      SerialDeviceInfo found;
      found.path = target.string();
      known = devices.insert(devices.end(), found);
    }
    // If several links lead to one device, the last one visited wins.
    known->byIdPath = entry.path().string();
  }
}

void CSerialDeviceList::DescribeFromSysfs(SerialDeviceInfo& device) const {
  const fs::path tty = m_sysRoot / "class" / "tty" / fs::path(device.path).filename();
  device.driver = Resolved(tty / "device" / "driver").filename().string();
  fs::path dir = Resolved(tty / "device");
  // Climbs from the resolved device directory: for a ttyUSB0 under 1-2/1-2:1.0/ttyUSB0, idVendor
  // turns up at level 2, in 1-2. A port with no such parent keeps its USB fields unset.
  for (int level = 0; level < kUsbSearchDepth && !dir.empty() && dir != dir.root_path();
       ++level, dir = dir.parent_path()) {
    std::error_code error;
    if (fs::exists(dir / "idVendor", error)) {
      device.vendorId = FirstLine(dir / "idVendor");
      device.productId = FirstLine(dir / "idProduct");
      device.manufacturer = FirstLine(dir / "manufacturer");
      device.product = FirstLine(dir / "product");
      device.serialNumber = FirstLine(dir / "serial");
      return;
    }
  }
}
