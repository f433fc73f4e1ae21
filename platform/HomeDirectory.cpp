/*
 * Reads and stores the home directory through the settings store the caller passes in, and keeps
 * no state of its own. Read and Write apply the same length check, so a folder that Write accepts
 * is not refused for its length when it is read back. Failures come back as false with failure
 * pointing at a constant text; home is assigned only on success.
 */
#include "platform/HomeDirectory.h"

#include "platform/SettingsNames.h"
#include "platform/SharedTexts.h"

namespace home_directory {

bool Read(const ISettingsStore& settings, std::string& home, const char*& failure) {
  std::string value;
  const SettingsStatus status = settings.Read(SettingsScope::Machine, settings_names::kMachineKey,
                                              settings_names::kInstallPath, value);
  if (status == SettingsStatus::NoKey) {
    failure = shared_texts::kNoInstallKey;
    return false;
  }
  // No value, an unreadable store and a path over the limit all end in this one message; only a
  // missing key has its own.
  if (status != SettingsStatus::Ok || !Fits(value)) {
    failure = shared_texts::kNoInstallPath;
    return false;
  }
  home = value;
  return true;
}

bool Write(ISettingsStore& settings, const std::string& folder, const char*& failure,
           std::string& detail) {
  if (!Fits(folder)) {
    failure = shared_texts::kNoInstallPath;
    detail = "The folder's path is longer than a home directory may be (" +
             std::to_string(settings_names::kMaxPathValue) + " characters).";
    return false;
  }
  if (settings.Write(SettingsScope::Machine, settings_names::kMachineKey,
                     settings_names::kInstallPath, folder) != SettingsStatus::Ok) {
    failure = shared_texts::kCannotCreateInstallKey;
    detail = "Neither the machine-wide settings nor your own settings can be written (" +
             settings.Where(SettingsScope::Machine, settings_names::kMachineKey) + ").";
    return false;
  }
  return true;
}

bool Fits(const std::string& folder) {
  // size() counts bytes, so a UTF-8 path with letters outside ASCII reaches the limit sooner. 999
  // bytes pass, 1000 do not.
  return folder.size() <= settings_names::kMaxPathValue;
}

}  // namespace home_directory
