#pragma once

#include <string>

#include "platform/ISettingsStore.h"

// The settings a run reads, with "Install Path" answered by the folder given on the command
// line. Everything else goes to the underlying store. base must outlive this object.
class CHomeOverrideSettings : public ISettingsStore {
 public:
  // home gets a trailing '/' if it lacks one: the Algos paths are appended to it directly.
  CHomeOverrideSettings(ISettingsStore& base, std::string home);

  SettingsStatus Read(SettingsScope scope, const std::string& key, const std::string& name,
                      std::string& value) const override;
  SettingsStatus Write(SettingsScope scope, const std::string& key, const std::string& name,
                       const std::string& value) override;
  std::string Where(SettingsScope scope, const std::string& key) const override;

 private:
  ISettingsStore& m_base;
  std::string m_home;
};
