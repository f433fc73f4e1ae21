#pragma once

#include <string>
#include <vector>

// The files a programming run reads, so that nothing the run writes (its trace) can replace
// one of them.
namespace run_files {

// Every file under home's Algos tree: the kernel and the algorithms of every device the run
// may meet. Bounded, so a tree with a link back into itself cannot keep us walking.
std::vector<std::string> UnderAlgos(const std::string& home);

}  // namespace run_files
