#include "platform/CRegistrySettingsStore.h"

#include <vector>

#include "platform/SettingsLookup.h"
#include "platform/SettingsNames.h"
#include "platform/WideText.h"

namespace {

using settings_lookup::Lookup;

// Closes the key when it goes out of scope.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (m_key != nullptr) {
      ::RegCloseKey(m_key);
    }
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* Out() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// A key the user may not read holds values nobody knows: never "no key".
Lookup Missing(LSTATUS status) {
  return status == ERROR_ACCESS_DENIED ? Lookup::Unreadable : Lookup::NoKey;
}

bool KeyExists(HKEY root, const std::string& subkey) {
  OpenKey key;
  const LSTATUS opened =
      ::RegOpenKeyExW(root, wide_text::FromUtf8(subkey).c_str(), 0, KEY_QUERY_VALUE, key.Out());
  return opened == ERROR_SUCCESS || Missing(opened) == Lookup::Unreadable;
}

// Read access only: reading must work for a user who may not change the key. Wide calls, so
// that a folder in any language comes back as it was written.
Lookup Query(HKEY root, const std::string& subkey, const std::string& name, std::string& value) {
  OpenKey key;
  const LSTATUS opened =
      ::RegOpenKeyExW(root, wide_text::FromUtf8(subkey).c_str(), 0, KEY_QUERY_VALUE, key.Out());
  if (opened != ERROR_SUCCESS) {
    return Missing(opened);
  }
  const std::wstring wideName = wide_text::FromUtf8(name);
  DWORD type = 0;
  DWORD size = 0;
  const LSTATUS queried =
      ::RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, nullptr, &size);
  if (queried == ERROR_ACCESS_DENIED) {
    return Lookup::Unreadable;
  }
  if (queried != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) ||
      size / sizeof(wchar_t) > settings_names::kMaxPathValue + 1) {
    return Lookup::NoValue;
  }
  // The stored data need not end with a terminator; one more character makes room for it.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
    return Lookup::NoValue;
  }
  value = wide_text::ToUtf8(data.data());
  return Lookup::Found;
}

// The value is stored with its terminator and nothing after it.
SettingsStatus SetValue(HKEY root, const std::string& subkey, const std::string& name,
                        const std::string& value) {
  OpenKey key;
  if (::RegCreateKeyExW(root, wide_text::FromUtf8(subkey).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS) {
    return SettingsStatus::Refused;
  }
  const std::wstring wideValue = wide_text::FromUtf8(value);
  const LSTATUS set =
      ::RegSetValueExW(key.Get(), wide_text::FromUtf8(name).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(wideValue.c_str()),
                       static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t)));
  return set == ERROR_SUCCESS ? SettingsStatus::Ok : SettingsStatus::Refused;
}

}  // namespace

CRegistrySettingsStore::CRegistrySettingsStore() : CRegistrySettingsStore(Roots()) {}

CRegistrySettingsStore::CRegistrySettingsStore(Roots roots) : m_roots(roots) {}

std::string CRegistrySettingsStore::OverlayKey(const std::string& machineKey) {
  const std::string::size_type last = machineKey.rfind('\\');
  if (last == std::string::npos) {
    return "Machine\\" + machineKey;
  }
  return machineKey.substr(0, last) + "\\Machine" + machineKey.substr(last);
}

std::string CRegistrySettingsStore::ProfileKey(const std::string& section) {
  return std::string(settings_names::kProfileKey) + "\\" + section;
}

SettingsStatus CRegistrySettingsStore::Read(SettingsScope scope, const std::string& key,
                                            const std::string& name, std::string& value) const {
  if (scope == SettingsScope::User) {
    return settings_lookup::ToStatus(Query(m_roots.user, ProfileKey(key), name, value));
  }
  return settings_lookup::ReadMachineScope(
      [&] { return Query(m_roots.user, OverlayKey(key), name, value); },
      [&] { return Query(m_roots.machine, key, name, value); });
}

SettingsStatus CRegistrySettingsStore::Write(SettingsScope scope, const std::string& key,
                                             const std::string& name, const std::string& value) {
  if (value.size() > settings_names::kMaxPathValue) {
    return SettingsStatus::Refused;
  }
  if (scope == SettingsScope::User) {
    return SetValue(m_roots.user, ProfileKey(key), name, value);
  }
  if (SetValue(m_roots.machine, key, name, value) == SettingsStatus::Ok) {
    return SettingsStatus::Ok;
  }
  return SetValue(m_roots.user, OverlayKey(key), name, value);
}

// The key a read would use: for the machine scope, the overlay once it exists.
std::string CRegistrySettingsStore::Where(SettingsScope scope, const std::string& key) const {
  if (scope == SettingsScope::User) {
    return "HKEY_CURRENT_USER\\" + ProfileKey(key);
  }
  if (KeyExists(m_roots.user, OverlayKey(key))) {
    return "HKEY_CURRENT_USER\\" + OverlayKey(key);
  }
  return "HKEY_LOCAL_MACHINE\\" + key;
}
