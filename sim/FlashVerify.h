#pragma once

#include <string>

#include "sim/CSimBoard.h"

namespace sim {

// Compares the board's flash with the loadable sections of a COFF program. One line for the
// user: "flash holds PATH (W words in S sections)" when every word is there, else where the
// first word differs, or why the file could not be read. True only when the flash holds it.
bool VerifyFlash(const CSimBoard& board, const std::string& path, std::string& line);

}  // namespace sim
