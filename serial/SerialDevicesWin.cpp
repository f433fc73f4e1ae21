#include <windows.h>

// The device property keys are defined in the one file that uses them: initguid.h first.
#include <initguid.h>

// setupapi.h needs windows.h before it.
#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/WideText.h"
#include "serial/LocationPath.h"
#include "serial/SerialDevices.h"

namespace {

int PortNumber(const std::string& name) {
  return name.size() > 3 ? std::atoi(name.c_str() + 3) : 0;
}

// Ports can be known to several of the system's lists; each is listed once.
bool Listed(const std::vector<SerialDeviceInfo>& devices, const std::string& name) {
  return std::any_of(devices.begin(), devices.end(),
                     [&name](const SerialDeviceInfo& d) { return d.path == name; });
}

// Wide, so that a friendly name in the system's language comes through whatever the code page.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[512] = {};
  DWORD type = 0;
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text),
                                           sizeof text - sizeof text[0], nullptr) ||
      (type != REG_SZ && type != REG_MULTI_SZ)) {
    return "";
  }
  return wide_text::ToUtf8(text);  // the first string of a list
}

std::string RegistryText(HKEY key, const char* name) {
  char text[256] = {};
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return "";
  }
  return text;
}

// "USB\VID_0403&PID_6001&REV_0600" gives 0403 and 6001.
std::string IdAfter(const std::string& hardwareId, const std::string& tag) {
  std::string upper = hardwareId;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::string::size_type at = upper.find(tag);
  return at == std::string::npos ? "" : upper.substr(at + tag.size(), 4);
}

// A list of strings as the system keeps it: each ends with a NUL, and an empty one ends the list.
std::vector<std::string> StringList(const std::vector<wchar_t>& list) {
  std::vector<std::string> strings;
  for (size_t at = 0; at < list.size() && list[at] != L'\0';) {
    const std::wstring text(list.data() + at);
    strings.push_back(wide_text::ToUtf8(text.c_str()));
    at += text.size() + 1;
  }
  return strings;
}

std::vector<std::string> LocationPathsOf(DEVINST node) {
  std::vector<wchar_t> list(2048, L'\0');
  ULONG size = static_cast<ULONG>((list.size() - 2) * sizeof(wchar_t));
  DEVPROPTYPE type = 0;
  if (::CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type,
                                 reinterpret_cast<BYTE*>(list.data()), &size, 0) != CR_SUCCESS ||
      type != DEVPROP_TYPE_STRING_LIST) {
    return {};
  }
  return StringList(list);
}

// Where the port is plugged. A port that a USB adapter's own driver makes (not the USB
// device itself) has no place of its own: its parent's is where the adapter is plugged.
std::vector<std::string> LocationPaths(DEVINST node) {
  constexpr int kMostParents = 2;
  std::vector<std::string> paths = LocationPathsOf(node);
  for (int up = 0; paths.empty() && up < kMostParents; ++up) {
    DEVINST parent = 0;
    if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
      break;
    }
    node = parent;
    paths = LocationPathsOf(node);
  }
  return paths;
}

// The ports class: every COM port Plug and Play knows, with its friendly name.
void AddPlugAndPlayPorts(std::vector<SerialDeviceInfo>& devices) {
  const HDEVINFO set =
      ::SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) {
    return;
  }
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
      continue;
    }
    SerialDeviceInfo info;
    info.path = RegistryText(key, "PortName");
    ::RegCloseKey(key);
    if (info.path.compare(0, 3, "COM") != 0) {
      continue;  // a printer port
    }
    info.product = Property(set, device, SPDRP_FRIENDLYNAME);
    info.manufacturer = Property(set, device, SPDRP_MFG);
    info.driver = Property(set, device, SPDRP_SERVICE);
    const std::string hardwareId = Property(set, device, SPDRP_HARDWAREID);
    info.vendorId = IdAfter(hardwareId, "VID_");
    info.productId = info.vendorId.empty() ? "" : IdAfter(hardwareId, "PID_");
    info.locationPaths = LocationPaths(device.DevInst);
    devices.push_back(info);
  }
  ::SetupDiDestroyDeviceInfoList(set);
}

// Serial drivers list their ports here too, also those Plug and Play does not see (and Wine
// lists the ports of its dosdevices links).
void AddDeviceMapPorts(std::vector<SerialDeviceInfo>& devices) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    DWORD nameSize = sizeof name;
    char data[64] = {};
    DWORD dataSize = sizeof data - 1;
    DWORD type = 0;
    if (::RegEnumValueA(key, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                        &dataSize) != ERROR_SUCCESS) {
      break;
    }
    const std::string port = data;
    if (type == REG_SZ && port.compare(0, 3, "COM") == 0 && !Listed(devices, port)) {
      SerialDeviceInfo info;
      info.path = port;
      info.driver = name;  // the driver's device, e.g. \Device\Serial0
      devices.push_back(info);
    }
  }
  ::RegCloseKey(key);
}

// Every COMn name the system resolves, with what it stands for: ports that neither list above
// knows (a virtual port, or one Wine was given after it started).
void AddDosDevicePorts(std::vector<SerialDeviceInfo>& devices) {
  std::vector<char> names(65536);
  const DWORD length = ::QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
  for (std::size_t at = 0; at < length && names[at] != '\0';) {
    const std::string name = names.data() + at;
    at += name.size() + 1;
    char target[512] = {};
    if (PortNumber(name) > 0 && name.compare(0, 3, "COM") == 0 && !Listed(devices, name) &&
        ::QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) {
      SerialDeviceInfo info;
      info.path = name;
      info.driver = target;
      devices.push_back(info);
    }
  }
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices() {
  std::vector<SerialDeviceInfo> devices;
  AddPlugAndPlayPorts(devices);
  AddDeviceMapPorts(devices);
  AddDosDevicePorts(devices);
  std::sort(devices.begin(), devices.end(),
            [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) {
              return PortNumber(a.path) < PortNumber(b.path);
            });
  return devices;
}

// COM ports have one name each; "\\.\COM12" and "COM12" are the same port. A station's slot
// may name one by where it is plugged.
std::optional<SerialDeviceInfo> FindSerialDevice(const std::string& path) {
  const std::string prefix = "\\\\.\\";
  std::string name = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
  const std::vector<SerialDeviceInfo> devices = ListSerialDevices();
  if (location_path::Is(name)) {
    name = location_path::PortAt(name, devices);
  }
  for (const SerialDeviceInfo& device : devices) {
    if (_stricmp(device.path.c_str(), name.c_str()) == 0) {
      return device;
    }
  }
  return std::nullopt;
}
