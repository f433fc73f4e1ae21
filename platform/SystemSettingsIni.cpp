/*
 * Makes the INI file store this build's settings store.
 */
#include "platform/CIniSettingsStore.h"
#include "platform/SystemSettings.h"

std::unique_ptr<ISettingsStore> OpenSystemSettings() {
  return std::make_unique<CIniSettingsStore>();
}
