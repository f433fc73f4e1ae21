#pragma once

#include <string>

// The one form in which a failed call of the C library or the POSIX interface is told to a
// user: "context: the system's words for error" (for instance "/dev/ttyUSB0: Permission
// denied"); with an empty context, the words alone, for a caller that frames them itself.
// error is an errno value, read right after the call that failed. The Windows API's own error
// codes have SystemErrorText.
std::string PosixError(const std::string& context, int error);
