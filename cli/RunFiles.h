#pragma once

#include <optional>
#include <string>
#include <vector>

// The files a programming run reads, so that nothing the run writes (its trace, its log) can
// replace one of them.
namespace run_files {

// The first of files that is the same file as path (file_identity::Same), if any.
std::optional<std::string> Among(const std::string& path, const std::vector<std::string>& files);

// Every file under home's Algos tree: the kernel and the algorithms of every device the run
// may meet. Bounded, so a tree with a link back into itself cannot keep us walking.
std::vector<std::string> UnderAlgos(const std::string& home);

}  // namespace run_files
