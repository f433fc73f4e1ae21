#pragma once

#include <string>

// Machine scope stands for the machine-wide store (where the install path lives), user scope for
// the per-user profile.
enum class SettingsScope { Machine, User };

enum class SettingsStatus {
  Ok,
  NoKey,    // the key (group) does not exist or its store cannot be read
  NoValue,  // the key exists but holds no such value
  Refused,  // the store cannot be written, or the value is too long to be kept
};

// Key and value names are the system's own ("Software\\Quellmark\\Velmaran\\Kestrin\\Settings",
// "Install Path"). Used on the window thread (or the CLI's loop) only.
class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;

  // Reads need read access only.
  virtual SettingsStatus Read(SettingsScope scope, const std::string& key, const std::string& name,
                              std::string& value) const = 0;

  // Creates the key when missing.
  virtual SettingsStatus Write(SettingsScope scope, const std::string& key, const std::string& name,
                               const std::string& value) = 0;

  // Where a key of scope is kept, in words a user can act on (a file and its section, a
  // registry key), for messages about a setting.
  virtual std::string Where(SettingsScope scope, const std::string& key) const = 0;
};
