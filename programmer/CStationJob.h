#pragma once

#include <string>

#include "platform/FileBytes.h"
#include "programmer/StationJob.h"

// Reads a station's job file (JSON) and decides whether a station may run from it. Every
// refusal is one sentence that names the field at fault, so that the engineer who wrote the
// job can mend it; nothing here opens a port.
class CStationJob {
 public:
  // Fields a job may hold; any other is refused, since a misspelt one would be ignored
  // without a word.
  static bool Read(const std::string& path, StationJob& job, std::string& error);
  // The same from text already read; folder (ending with a separator) resolves relative paths.
  static bool Parse(const std::string& text, const std::string& folder, StationJob& job,
                    std::string& error);
  // The image named is the image meant: the SHA-256 of file, the bytes read once and then
  // loaded, is the job's. Done before any port opens.
  static bool CheckImage(const StationJob& job, const FileBytes& file, std::string& error);
};
