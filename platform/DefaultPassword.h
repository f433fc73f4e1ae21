#pragma once

#include <string>

#include "platform/ISettingsStore.h"

// The password that every password field starts with, and that the command line uses for a
// passwords line it was not given. It is the setting "Default Password" of the user profile,
// "a5c3" while that is absent. A value that is present but no password (password_rules) is
// refused rather than read: read as a password it would become some other word ("12345" is
// 2345, "zzzz" is 0000) and lock a board with a password nobody chose. So are settings that
// exist but cannot be read: whatever they hold, a5c3 is not what the site chose.
namespace default_password {

// false with a message that names the setting and where it is stored.
bool Read(const ISettingsStore& settings, std::string& password, std::string& problem);

}  // namespace default_password
