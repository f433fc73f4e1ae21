#pragma once

#include <optional>
#include <string>
#include <vector>

// The files a programming run reads, so that nothing the run writes (its trace, its log) can
// replace one of them.
namespace run_files {

// Two names that would be written as one file: the same file (file_identity::Same), or, where
// neither is there yet, the same path once the part of it that is there is resolved.
bool SameDestination(const std::string& a, const std::string& b);

// The first of files that is the same file as path (file_identity::Same), if any.
std::optional<std::string> Among(const std::string& path, const std::vector<std::string>& files);

// Every file under home's Algos tree: the kernel and the algorithms of every device the run
// may meet. Bounded, so a tree with a link back into itself cannot keep us walking.
std::vector<std::string> UnderAlgos(const std::string& home);

}  // namespace run_files
