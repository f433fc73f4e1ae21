#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BoardRunFixture.h"

// Every failure a board can cause, with the messages the run must show for it; shared by the
// table-driven fault test and the soak.
namespace fault_catalog {

extern const char* const kDone;

struct FaultCase {
  const char* name;
  std::function<void(sim::BoardConfig&)> fault;
  std::vector<std::string> messages;  // all but the last may come from the loader
  uint16_t din = 0x0510;
  const char* missingFile = nullptr;  // removed from the Algos tree for the run
  PassWordAnswer answer = BoardRunFixture::Passwords();
};

// home is the runs' home directory: it appears in the loader's messages.
std::vector<FaultCase> Cases(const std::string& home);

}  // namespace fault_catalog
