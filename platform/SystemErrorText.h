#pragma once

#include <string>

// The system's own words for a Windows error code (GetLastError), on one line; "system error N"
// where the system has none.
std::string SystemErrorText(unsigned long error);
