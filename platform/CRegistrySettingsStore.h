#pragma once

#include <windows.h>

#include <string>

#include "platform/ISettingsStore.h"

// Settings in the Windows registry, under the system's own names. Machine scope is the key as
// named ("Software\\Quellmark\\Velmaran\\Kestrin\\Settings") under HKEY_LOCAL_MACHINE, opened
// with read access to read. User scope is the application's profile: section S is the key
// Software\Quellmark\Velmaran\Kestrin\S under HKEY_CURRENT_USER.
//
// A user who may not write HKEY_LOCAL_MACHINE (every user but an elevated administrator) has
// machine values written to a per-user overlay, and reads prefer it: the machine key
// "Software\\A\\B\\C\\Group" is overlaid by Software\A\B\C\Machine\Group under
// HKEY_CURRENT_USER. Values longer than a path may be are refused on write and ignored on read.
class CRegistrySettingsStore : public ISettingsStore {
 public:
  // The two roots can be moved (to keys a test opened) so tests never touch a user's settings.
  // The store does not own them; they must outlive it.
  struct Roots {
    HKEY machine = HKEY_LOCAL_MACHINE;
    HKEY user = HKEY_CURRENT_USER;
  };

  CRegistrySettingsStore();
  explicit CRegistrySettingsStore(Roots roots);

  SettingsStatus Read(SettingsScope scope, const std::string& key, const std::string& name,
                      std::string& value) const override;
  SettingsStatus Write(SettingsScope scope, const std::string& key, const std::string& name,
                       const std::string& value) override;
  std::string Where(SettingsScope scope, const std::string& key) const override;

  // The overlay key of a machine key, under the user root.
  static std::string OverlayKey(const std::string& machineKey);
  // The key of a profile section, under the user root.
  static std::string ProfileKey(const std::string& section);

 private:
  Roots m_roots;
};
