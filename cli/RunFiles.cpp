/*
 * Tells whether two paths lead to the same file, and lists files on disk to compare a path with.
 * SameFile needs both paths to exist; SameDestination tries it first, then also matches names of
 * files yet to be created. Among applies SameFile to a list, such as the one UnderAlgos gathers. A
 * path that cannot be resolved counts as no match.
 */
#include "cli/RunFiles.h"

#include <filesystem>
#include <system_error>

namespace run_files {
namespace {

// Far more than the tree holds (a kernel and three algorithms per device family).
constexpr std::size_t kMostEntries = 10000;

}  // namespace

// The library tells identity only for files and folders, hence the second comparison.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) {
    return true;
  }
  const std::filesystem::path resolvedA = std::filesystem::canonical(a, error);
  if (error) {
    return false;
  }
  const std::filesystem::path resolvedB = std::filesystem::canonical(b, error);
  return !error && resolvedA == resolvedB;
}

bool SameDestination(const std::string& a, const std::string& b) {
  if (SameFile(a, b)) {
    return true;
  }
  std::error_code error;
  // The part that exists is resolved and the rest tidied as text: with no /tmp/x, both
  // /tmp/x/../run.log and /tmp/run.log give the same path.
  const std::filesystem::path resolvedA = std::filesystem::weakly_canonical(a, error);
  if (error) {
    return false;
  }
  const std::filesystem::path resolvedB = std::filesystem::weakly_canonical(b, error);
  return !error && resolvedA == resolvedB;
}

std::optional<std::string> Among(const std::string& path, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    if (SameFile(path, file)) {
      return file;
    }
  }
  return std::nullopt;
}

std::vector<std::string> UnderAlgos(const std::string& home) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator entry(fs::path(home) / "Algos",
                                         fs::directory_options::follow_directory_symlink |
                                             fs::directory_options::skip_permission_denied,
                                         error);
  // Folders count towards the limit too. A missing Algos folder sets error at once, so the list
  // comes back empty.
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
