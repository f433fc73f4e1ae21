/*
 * Keeps settings in two maps, one of values and one of the keys written so far, so that Read can
 * tell a key never written from one that lacks the name. Write fills both. Flags per scope, which
 * nothing here clears, override the maps.
 */
#include "platform/CMemorySettingsStore.h"

#include "platform/SettingsNames.h"

SettingsStatus CMemorySettingsStore::Read(SettingsScope scope, const std::string& key,
                                          const std::string& name, std::string& value) const {
  // Tested before the maps, so an unreadable scope hides even values stored earlier; value changes
  // only on Ok.
  if (scope == SettingsScope::Machine ? m_unreadableMachine : m_unreadableUser) {
    return SettingsStatus::Unreadable;
  }
  if (!m_keys.contains({scope, key})) {
    return SettingsStatus::NoKey;
  }
  const auto found = m_values.find({scope, key, name});
  if (found == m_values.end()) {
    return SettingsStatus::NoValue;
  }
  value = found->second;
  return SettingsStatus::Ok;
}

SettingsStatus CMemorySettingsStore::Write(SettingsScope scope, const std::string& key,
                                           const std::string& name, const std::string& value) {
  const bool refused = scope == SettingsScope::Machine ? m_refuseMachine || m_unreadableMachine
                                                       : m_refuseUser || m_unreadableUser;
  // The limit counts bytes; a value of exactly kMaxPathValue still passes.
  if (refused || value.size() > settings_names::kMaxPathValue) {
    return SettingsStatus::Refused;
  }
  // After a write of name A, reading B under this key gives NoValue, no longer NoKey.
  m_keys[{scope, key}] = true;
  m_values[{scope, key, name}] = value;
  return SettingsStatus::Ok;
}

std::string CMemorySettingsStore::Where(SettingsScope scope, const std::string& key) const {
  return std::string(scope == SettingsScope::Machine ? "machine" : "user") +
         " settings held in memory, key " + key;
}

void CMemorySettingsStore::RefuseWrites(SettingsScope scope) {
  (scope == SettingsScope::Machine ? m_refuseMachine : m_refuseUser) = true;
}

void CMemorySettingsStore::MakeUnreadable(SettingsScope scope) {
  (scope == SettingsScope::Machine ? m_unreadableMachine : m_unreadableUser) = true;
}
