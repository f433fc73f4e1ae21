#pragma once

#include <string>

#include "platform/ISettingsStore.h"

// What a COM number names on this platform. On Windows COMn is the device itself, COM1 to
// COM255; elsewhere COM1 to COM4 stand for the devices that the user's "Ports" settings map
// them to (CComPortMap). One implementation per platform, chosen by the build.
namespace com_ports {

inline constexpr int kFirst = 1;

// The highest COM number a run may name.
int Last();

// Whether COM numbers go through the user's mapping, which `kestrin-cli ports --map` and the
// port dialog change.
bool Mapped();

// The device to open for COMn, as the line backend takes it; "" when none stands for it.
std::string DeviceOf(ISettingsStore& settings, int port);

// Why a device named on the command line can never be a line here, in words; "" when it may be
// one (whether it is one only opening it tells).
std::string NameProblem(const std::string& device);

// Whether two device names reach one line: on Windows every spelling of a COM port (COM5, com5,
// \\.\COM5) is one; elsewhere one device under two paths, links included.
bool SameLine(const std::string& a, const std::string& b);

}  // namespace com_ports
