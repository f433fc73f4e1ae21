#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <tuple>

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

namespace file_identity {
namespace {

using Identity = std::tuple<DWORD, DWORD, DWORD>;  // volume serial, file index high and low

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The device a name reaches, upper case ("COM5", "NUL", "COM12"); "" for a file or folder. A
// name straight under \\.\ or \\?\ with no folder in it is a device, whatever it is called.
std::string DeviceOf(const std::string& path) {
  for (const char* space : {"\\\\.\\", "\\\\?\\", "//./", "//?/"}) {
    const std::string prefix(space);
    if (path.starts_with(prefix) && path.find_first_of("\\/", prefix.size()) == std::string::npos) {
      return Upper(path.substr(prefix.size()));
    }
  }
  return Upper(paths::DosDeviceName(path));
}

// Asks for no access at all, only the handle's facts; backup semantics let it open a folder.
std::optional<Identity> IdentityOf(const std::string& path) {
  const HANDLE file = ::CreateFileW(paths::FromUtf8(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  const bool known = ::GetFileInformationByHandle(file, &facts) != 0;
  ::CloseHandle(file);
  if (!known) {
    return std::nullopt;
  }
  return Identity{facts.dwVolumeSerialNumber, facts.nFileIndexHigh, facts.nFileIndexLow};
}

}  // namespace

bool Same(const std::string& a, const std::string& b) {
  const std::string deviceA = DeviceOf(a);
  const std::string deviceB = DeviceOf(b);
  if (!deviceA.empty() || !deviceB.empty()) {
    return deviceA == deviceB;
  }
  const std::optional<Identity> identityA = IdentityOf(a);
  return identityA && identityA == IdentityOf(b);
}

}  // namespace file_identity
