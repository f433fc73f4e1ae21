/*
 * Calls gethostname into a zeroed buffer whose spare last byte keeps the name terminated.
 */
#include <unistd.h>

#include <climits>

#include "platform/HostName.h"

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}
