#pragma once

#include <string>
#include <thread>

// Names a thread for debuggers, /proc and the task manager (at most 15 characters are kept on
// Linux). One implementation per platform, chosen by the build.
void SetThreadName(std::thread& thread, const std::string& name);
