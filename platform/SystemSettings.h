#pragma once

#include <memory>

#include "platform/ISettingsStore.h"

// The settings store the front ends keep their settings in on this platform: the registry on
// Windows, INI files elsewhere. One implementation per store, chosen by the build.
std::unique_ptr<ISettingsStore> OpenSystemSettings();
