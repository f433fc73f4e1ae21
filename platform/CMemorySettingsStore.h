#pragma once

#include <map>
#include <string>
#include <tuple>

#include "platform/ISettingsStore.h"

// Settings held in memory: for tests, and for front ends that must not touch any file.
class CMemorySettingsStore : public ISettingsStore {
 public:
  SettingsStatus Read(SettingsScope scope, const std::string& key, const std::string& name,
                      std::string& value) const override;
  SettingsStatus Write(SettingsScope scope, const std::string& key, const std::string& name,
                       const std::string& value) override;
  std::string Where(SettingsScope scope, const std::string& key) const override;

  // Makes every later write of scope fail, as a store without write access does.
  void RefuseWrites(SettingsScope scope);
  // Makes scope Unreadable, as a file without read access or one that is not well formed: its
  // reads say so and its writes are refused.
  void MakeUnreadable(SettingsScope scope);

 private:
  std::map<std::tuple<SettingsScope, std::string, std::string>, std::string> m_values;
  std::map<std::tuple<SettingsScope, std::string>, bool> m_keys;
  bool m_refuseMachine = false;
  bool m_refuseUser = false;
  bool m_unreadableMachine = false;
  bool m_unreadableUser = false;
};
