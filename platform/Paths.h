#pragma once

#include <string>

namespace paths {

// The home directory (ending in a separator) followed directly by a relative path written with
// backslashes, as the Algos paths are named ("Algos\\VX7G\\Kernel\\Kernel.out"), with the
// platform's separator.
std::string UnderHome(const std::string& home, const std::string& backslashPath);

// The folder of a chosen file, with its final separator: trims from the right end every
// character that occurs in the file's name. "/home/ana/fw/app.out" gives "/home/ana/fw/",
// "/app.out" gives "/".
std::string FolderOfChosenFile(const std::string& fullPath);

// Whether path ends with a separator of this platform (on Windows either one).
bool EndsWithSeparator(const std::string& path);

// folder with the platform's separator at its end, as the home directory is kept.
std::string WithFinalSeparator(const std::string& folder);

}  // namespace paths
