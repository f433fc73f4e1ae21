#pragma once

#include <optional>
#include <string>

#include "sim/CSimBoard.h"

// The words the board uses for its streams, phases and status sites in options, fault names
// and the summary line.
namespace sim {

const char* StreamName(Stream stream);  // "run", "kernel", "security", ..., "block"
std::optional<Stream> ParseStream(const std::string& name);
const char* PhaseName(Phase phase);                  // "boot", "kernel", ..., "done"
std::string StatusSiteName(const StatusSite& site);  // "clear", "erase", "block:N"
std::string ByteSiteName(const ByteSite& site);      // "kernel:N"
std::string Hex(unsigned value, int digits);         // lower-case, zero-padded, no prefix

}  // namespace sim
