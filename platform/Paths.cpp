/*
 * Converts paths between UTF-8 strings and the filesystem library, recognises DOS device names,
 * and joins or cuts folder strings. The functions work on the text alone, so a path need not
 * exist. DosDeviceName applies the Windows rules on every platform; NamesDevice adds the test for
 * the platform.
 */
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace paths {

namespace {

// The preferred separator is a wchar_t on Windows, hence the cast. Below, a backslash here also
// serves as the test for Windows.
constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
// Windows takes either separator in a path; elsewhere a backslash is part of a name.
constexpr const char* kSeparators = kSeparator == '\\' ? "\\/" : "/";

constexpr std::array<std::string_view, 4> kPlainDevices{"CON", "PRN", "AUX", "NUL"};

bool IsDosDevice(std::string upper) {
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (std::find(kPlainDevices.begin(), kPlainDevices.end(), upper) != kPlainDevices.end()) {
    return true;
  }
  // Exactly one digit from 1 to 9 must follow, so COM0 and COM10 do not count as devices.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::filesystem::path FromUtf8(const std::string& text) {
  // The char8_t elements are what tells the path constructor that the bytes are UTF-8.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Windows drops trailing dots and spaces from a name, and a device name keeps its meaning
// before any extension or stream: "nul.", "COM5 .txt" and "con:" open the device.
std::string DosDeviceName(const std::string& path) {
  std::string_view name(path);
  if (const std::size_t slash = name.find_last_of("\\/"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // Drops a drive with no slash after it, so "C:nul" leaves "nul". This has to come before the cut
  // at the colon, which would leave only "C".
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.remove_prefix(2);
  }
  name = name.substr(0, name.find_first_of(".:"));
  // Nothing is left here for a path that ends in a slash or a name such as ".txt"; the result is
  // then empty.
  const std::size_t last = name.find_last_not_of(' ');
  name = last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
  return IsDosDevice(std::string(name)) ? std::string(name) : std::string();
}

bool NamesDevice(const std::string& path) {
  return kSeparator == '\\' && !DosDeviceName(path).empty();
}

std::string UnderHome(const std::string& home, const std::string& backslashPath) {
  std::string relative = backslashPath;
  std::replace(relative.begin(), relative.end(), '\\', kSeparator);
  return home + relative;
}

std::string FolderOfChosenFile(const std::string& fullPath) {
  const std::string::size_type slash = fullPath.find_last_of(kSeparators);
  const std::string name = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  // name is used as a set of characters, not as a word. For "/home/ana/fw/app.out" the scan from
  // the right passes every character of "app.out" and stops at the slash, which name cannot
  // contain. Without a slash every character is in the set, and the result is empty.
  const std::string::size_type keep = fullPath.find_last_not_of(name);
  return keep == std::string::npos ? std::string() : fullPath.substr(0, keep + 1);
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && std::string(kSeparators).find(path.back()) != std::string::npos;
}

std::string WithFinalSeparator(const std::string& folder) {
  // An empty folder comes back as the separator alone.
  return EndsWithSeparator(folder) ? folder : folder + kSeparator;
}

}  // namespace paths
