/*
 * Translates the board's enums to the words shown to the user, and stream names back again. The
 * enum value is the index into the name table, so both directions depend on the tables following
 * the order of the enums.
 */
#include "sim/SimNames.h"

#include <array>
#include <cstdio>

namespace sim {
namespace {

constexpr std::array<const char*, 7> kStreams = {"run",   "kernel",  "security", "clear",
                                                 "erase", "program", "block"};
constexpr std::array<const char*, 9> kPhases = {
    "boot", "kernel", "identified", "security", "clear", "erase", "program", "blocks", "done"};

}  // namespace

const char* StreamName(Stream stream) {
  return kStreams[static_cast<size_t>(stream)];
}

// The match is exact and case-sensitive; any other text gives nullopt, which leaves the error
// message to the caller.
std::optional<Stream> ParseStream(const std::string& name) {
  for (size_t i = 0; i < kStreams.size(); ++i) {
    if (name == kStreams[i]) {
      return static_cast<Stream>(i);
    }
  }
  return std::nullopt;
}

const char* PhaseName(Phase phase) {
  return kPhases[static_cast<size_t>(phase)];
}

std::string StatusSiteName(const StatusSite& site) {
  switch (site.of) {
    case StatusOf::Clear:
      return "clear";
    case StatusOf::Erase:
      return "erase";
    case StatusOf::Block:
      break;
  }
  return "block:" + std::to_string(site.block);
}

std::string ByteSiteName(const ByteSite& site) {
  return std::string(StreamName(site.stream)) + ":" + std::to_string(site.index);
}

// digits is a minimum width, not a limit: Hex(0x5, 4) gives "0005", while Hex(0x1234, 2) still
// gives "1234".
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

}  // namespace sim
