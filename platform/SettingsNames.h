#pragma once

#include <cstddef>

// Where each setting lives. One place, so the GUI, the CLI and the programmer agree.
namespace settings_names {

// Machine scope.
inline constexpr const char* kMachineKey = "Software\\Quellmark\\Velmaran\\Kestrin\\Settings";
inline constexpr const char* kInstallPath = "Install Path";

// User scope: the profile section "Settings" of the application "Kestrin".
inline constexpr const char* kProfileSection = "Settings";
inline constexpr const char* kLastFolder = "Path to File Opened Last";
// A lock password shipped as a default is a secret everybody knows; it is a setting so a site
// can replace it.
inline constexpr const char* kDefaultPassword = "Default Password";
inline constexpr const char* kDefaultPasswordValue = "a5c3";
// How the window steps a run: "event" (the default: as soon as the board has answered) or
// "fixed tick" (every 10 ms, for comparison or a board that answers slowly).
inline constexpr const char* kStepMode = "Step Mode";
inline constexpr const char* kStepModeFixedTick = "fixed tick";
// COMn -> device path mapping, section "Ports", names "COM1".."COM4".
inline constexpr const char* kPortsSection = "Ports";

// Values of 1000 characters or more never fitted the stored buffers; they are refused.
inline constexpr std::size_t kMaxPathValue = 999;

}  // namespace settings_names
