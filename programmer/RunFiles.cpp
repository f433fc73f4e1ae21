/*
 * Compares file names by what they lead to rather than by spelling, and lists the files below a
 * home folder's Algos directory. Among can search the list UnderAlgos returns, while
 * SameDestination also covers names whose files do not exist yet.
 */
#include "programmer/RunFiles.h"

#include <filesystem>
#include <system_error>

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

namespace run_files {
namespace {

// Far more than the tree holds (a kernel and three algorithms per device family).
constexpr std::size_t kMostEntries = 10000;

}  // namespace

bool SameDestination(const std::string& a, const std::string& b) {
  if (file_identity::Same(a, b)) {
    return true;
  }
  // Identity says no when a file is not there yet, so the resolved paths are compared:
  // out/../run.log and run.log match once both resolve to one path.
  std::error_code error;
  const std::filesystem::path resolvedA =
      std::filesystem::weakly_canonical(paths::FromUtf8(a), error);
  // A name that cannot be resolved counts as a different destination.
  if (error) {
    return false;
  }
  const std::filesystem::path resolvedB =
      std::filesystem::weakly_canonical(paths::FromUtf8(b), error);
  return !error && resolvedA == resolvedB;
}

std::optional<std::string> Among(const std::string& path, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    if (file_identity::Same(path, file)) {
      return file;
    }
  }
  return std::nullopt;
}

std::vector<std::string> UnderAlgos(const std::string& home) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator entry(paths::FromUtf8(home) / "Algos",
                                         fs::directory_options::follow_directory_symlink |
                                             fs::directory_options::skip_permission_denied,
                                         error);
  // Directories count towards the bound too, though they are not listed. A tree that cannot be
  // opened gives an empty list.
  for (std::size_t seen = 0;
       !error && entry != fs::recursive_directory_iterator() && seen < kMostEntries;
       entry.increment(error), ++seen) {
    if (!entry->is_directory(error)) {
      files.push_back(paths::ToUtf8(entry->path()));
    }
  }
  return files;
}

}  // namespace run_files
