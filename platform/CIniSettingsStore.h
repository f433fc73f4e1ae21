#pragma once

#include <string>

#include "platform/ISettingsStore.h"

// Settings in INI files at the XDG locations. A key "Software\\Org\\Product\\App\\Group" lives in
// <dir>/Org/Product/App.conf under [Group]; the user profile is <user dir>/Quellmark/Velmaran/
// Kestrin.conf with one group per profile section.
//
// Machine scope is read from <machine dir> (KESTRIN_MACHINE_CONFIG_DIR, else the first entry of
// XDG_CONFIG_DIRS, else /etc/xdg). When that file cannot be written, writes go to a per-user
// overlay beside the user profile (Kestrin.machine.conf), and reads prefer the overlay. The user
// dir is KESTRIN_USER_CONFIG_DIR, else XDG_CONFIG_HOME, else ~/.config. Values longer than a
// path may be are refused on write and ignored on read.
class CIniSettingsStore : public ISettingsStore {
 public:
  CIniSettingsStore();

  SettingsStatus Read(SettingsScope scope, const std::string& key, const std::string& name,
                      std::string& value) const override;
  SettingsStatus Write(SettingsScope scope, const std::string& key, const std::string& name,
                       const std::string& value) override;
  std::string Where(SettingsScope scope, const std::string& key) const override;

  // Where a scope's values are stored; for messages and tests.
  std::string MachineFile() const { return m_machineFile; }
  std::string OverlayFile() const { return m_overlayFile; }
  std::string UserFile() const { return m_userFile; }

 private:
  struct Location {
    std::string file;
    std::string group;
  };
  Location MachineLocation(const std::string& key, const std::string& root) const;
  Location OverlayLocation(const std::string& key) const;
  Location UserLocation(const std::string& key) const;

  std::string m_machineDir;
  std::string m_userDir;
  std::string m_machineFile;
  std::string m_overlayFile;
  std::string m_userFile;
};
