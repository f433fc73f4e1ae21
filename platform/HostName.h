#pragma once

#include <string>

// This machine's name, for records of what it did; "" when the system does not say. One
// implementation per platform, chosen by the build.
std::string HostName();
