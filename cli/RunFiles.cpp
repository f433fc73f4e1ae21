#include "cli/RunFiles.h"

#include <filesystem>
#include <system_error>

namespace run_files {
namespace {

// Far more than the tree holds (a kernel and three algorithms per device family).
constexpr std::size_t kMostEntries = 10000;

}  // namespace

std::vector<std::string> UnderAlgos(const std::string& home) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator entry(fs::path(home) / "Algos",
                                         fs::directory_options::follow_directory_symlink |
                                             fs::directory_options::skip_permission_denied,
                                         error);
  for (std::size_t seen = 0;
       !error && entry != fs::recursive_directory_iterator() && seen < kMostEntries;
       entry.increment(error), ++seen) {
    if (!entry->is_directory(error)) {
      files.push_back(entry->path().string());
    }
  }
  return files;
}

}  // namespace run_files
