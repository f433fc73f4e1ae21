#pragma once

#include <string>

#include "sim/CSimBoard.h"

namespace sim {

// The one-line summary of a run: space-separated key=value words (documented in
// docs/simulator.md). It never shows password values.
std::string FormatSummary(const Report& report, uint16_t din);

}  // namespace sim
