#pragma once

#include <string>

#include "platform/ISettingsStore.h"

// The home directory: the folder that holds Algos/, kept in "Install Path" and ending with a
// separator because the Algos paths are appended to it directly. One rule for every reader and
// writer, so that the window, the command line and the programmer agree on what is usable.
namespace home_directory {

// The value as stored, or false with the message that says why there is none to use.
bool Read(const ISettingsStore& settings, std::string& home, const char*& failure);

// Stores folder (which ends with a separator). false with the message and a detail in words.
bool Write(ISettingsStore& settings, const std::string& folder, const char*& failure,
           std::string& detail);

// A folder too long for the buffers the value was always read into is unusable, not cut.
bool Fits(const std::string& folder);

}  // namespace home_directory
