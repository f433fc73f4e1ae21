#include "platform/Paths.h"

#include <algorithm>
#include <filesystem>

namespace paths {

namespace {

constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
// Windows takes either separator in a path; elsewhere a backslash is part of a name.
constexpr const char* kSeparators = kSeparator == '\\' ? "\\/" : "/";

}  // namespace

std::string UnderHome(const std::string& home, const std::string& backslashPath) {
  std::string relative = backslashPath;
  std::replace(relative.begin(), relative.end(), '\\', kSeparator);
  return home + relative;
}

std::string FolderOfChosenFile(const std::string& fullPath) {
  const std::string::size_type slash = fullPath.find_last_of(kSeparators);
  const std::string name = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  const std::string::size_type keep = fullPath.find_last_not_of(name);
  return keep == std::string::npos ? std::string() : fullPath.substr(0, keep + 1);
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && std::string(kSeparators).find(path.back()) != std::string::npos;
}

std::string WithFinalSeparator(const std::string& folder) {
  return EndsWithSeparator(folder) ? folder : folder + kSeparator;
}

}  // namespace paths
