#include <filesystem>
#include <system_error>

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

namespace file_identity {

// The library tells identity only for files and folders, hence the second comparison.
bool Same(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(paths::FromUtf8(a), paths::FromUtf8(b), error)) {
    return true;
  }
  const std::filesystem::path resolvedA = std::filesystem::canonical(paths::FromUtf8(a), error);
  if (error) {
    return false;
  }
  const std::filesystem::path resolvedB = std::filesystem::canonical(paths::FromUtf8(b), error);
  return !error && resolvedA == resolvedB;
}

}  // namespace file_identity
