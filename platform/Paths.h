#pragma once

#include <filesystem>
#include <string>

namespace paths {

// Our strings hold paths in UTF-8 on every platform. The library's own conversion of a narrow
// string on Windows is not UTF-8 (it garbles any name outside ASCII), so every path goes through
// these two.
std::filesystem::path FromUtf8(const std::string& text);
std::string ToUtf8(const std::filesystem::path& path);

// The DOS device that the last part of a Windows path names, as written ("com5" for
// "C:\\logs\\com5.jsonl"), or "" when it names none: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1
// to LPT9 in any case, with or without an extension, trailing dots or spaces.
std::string DosDeviceName(const std::string& path);

// Whether opening path as a file would open a device instead (on Windows, a DOS device name in
// any folder). Never on other systems, where these are ordinary names.
bool NamesDevice(const std::string& path);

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
