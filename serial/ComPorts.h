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

}  // namespace com_ports
