/*
 * Gets the name through GetComputerNameA, which turns size from the buffer's capacity into the
 * name's length.
 */
#include <windows.h>

#include "platform/HostName.h"

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  return ::GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}
