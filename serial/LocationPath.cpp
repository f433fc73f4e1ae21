/*
 * Checks whether a text has the form of a location path and finds the port plugged at one.
 * PortOfSlot ties the two together: text that passes Is goes to PortAt with a fresh device list,
 * and other text comes back unchanged. The helpers judge form only; no device is asked.
 */
#include "serial/LocationPath.h"

#include <algorithm>
#include <cctype>

namespace location_path {

namespace {

bool NameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool ArgumentCharacter(char c) {
  return NameCharacter(c) || c == '.' || c == ',';
}

// NAME(ARGUMENTS), such as USB(2), ACPI(_SB_) or USBMI(0).
bool IsPart(const std::string& part) {
  const size_t open = part.find('(');
  // The npos test also catches an empty part, so back() is reached only when there is a character
  // to read.
  if (open == 0 || open == std::string::npos || part.back() != ')') {
    return false;
  }
  const auto name = part.begin() + static_cast<std::ptrdiff_t>(open);
  return std::all_of(part.begin(), name, NameCharacter) &&
         std::all_of(name + 1, part.end() - 1, ArgumentCharacter);
}

bool SameText(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool Is(const std::string& name) {
  size_t start = 0;
  for (size_t end = name.find('#'); !name.empty(); end = name.find('#', start)) {
    // For USB(1)#USB(2) the first pass takes six characters from 0, the second everything from 7.
    // A trailing '#' leaves an empty last part, which IsPart refuses.
    if (!IsPart(name.substr(start, end == std::string::npos ? end : end - start))) {
      return false;
    }
    if (end == std::string::npos) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

std::string PortAt(const std::string& location, const std::vector<SerialDeviceInfo>& devices) {
  std::string port;
  int claims = 0;
  for (const SerialDeviceInfo& device : devices) {
    for (const std::string& path : device.locationPaths) {
      if (SameText(path, location)) {
        port = device.path;
        ++claims;
        // One device counts as one claim, even if it lists the same path twice.
        break;
      }
    }
  }
  return claims == 1 ? port : std::string();
}

std::string PortOfSlot(const std::string& slot,
                       const std::function<std::vector<SerialDeviceInfo>()>& present) {
  return Is(slot) ? PortAt(slot, present()) : slot;
}

}  // namespace location_path
