#pragma once

#include <string>

// Whether two names reach one file, the way the system itself tells: by identity (device and
// inode; volume serial number and file index), so links, another drive letter for the same
// folder and every spelling of a path count, never by comparing the names. A device (a DOS
// device name such as COM5 or NUL, a name under \\.\) is compared by its name and never opened:
// opening a port to ask would take it from whoever uses it. A name that is not there is no file.
// One implementation per platform, chosen by the build.
namespace file_identity {

bool Same(const std::string& a, const std::string& b);

}  // namespace file_identity
