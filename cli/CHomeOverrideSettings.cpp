/*
 * Answers one setting, the machine-wide install path, from a folder held in memory and passes
 * every other read, and all writes, to the underlying store. Writing the install path therefore
 * changes the store but not what this object answers.
 */
#include "cli/CHomeOverrideSettings.h"

#include "platform/HomeDirectory.h"
#include "platform/SettingsNames.h"

CHomeOverrideSettings::CHomeOverrideSettings(ISettingsStore& base, std::string home)
    : m_base(base), m_home(std::move(home)) {
  if (m_home.empty() || m_home.back() != '/') {
    m_home += '/';
  }
}

SettingsStatus CHomeOverrideSettings::Read(SettingsScope scope, const std::string& key,
                                           const std::string& name, std::string& value) const {
  if (scope == SettingsScope::Machine && key == settings_names::kMachineKey &&
      name == settings_names::kInstallPath) {
    // A folder that does not fit is reported as no value instead of falling through to the store,
    // so a run never quietly uses the stored folder in place of the one given.
    if (!home_directory::Fits(m_home)) {
      return SettingsStatus::NoValue;
    }
    value = m_home;
    return SettingsStatus::Ok;
  }
  return m_base.Read(scope, key, name, value);
}

std::string CHomeOverrideSettings::Where(SettingsScope scope, const std::string& key) const {
  return m_base.Where(scope, key);
}

SettingsStatus CHomeOverrideSettings::Write(SettingsScope scope, const std::string& key,
                                            const std::string& name, const std::string& value) {
  return m_base.Write(scope, key, name, value);
}
