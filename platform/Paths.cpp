#include "platform/Paths.h"

#include <algorithm>

namespace paths {

std::string UnderHome(const std::string& home, const std::string& backslashPath) {
  std::string relative = backslashPath;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return home + relative;
}

std::string FolderOfChosenFile(const std::string& fullPath) {
  const std::string::size_type slash = fullPath.find_last_of('/');
  const std::string name = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  const std::string::size_type keep = fullPath.find_last_not_of(name);
  return keep == std::string::npos ? std::string() : fullPath.substr(0, keep + 1);
}

}  // namespace paths
