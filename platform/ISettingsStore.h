#pragma once

#include <string>
#include <vector>

// Machine scope stands for the machine-wide store (where the install path lives), user scope for
// the per-user profile.
enum class SettingsScope { Machine, User };

enum class SettingsStatus {
  Ok,
  NoKey,       // the key (group) does not exist, nor the file that would hold it
  NoValue,     // the key exists but holds no such value
  Refused,     // the store cannot be written, or the value is too long to be kept
  Unreadable,  // the store is there but cannot be read: no access, or not well formed
};

// Key and value names are the system's own ("Software\\Quellmark\\Velmaran\\Kestrin\\Settings",
// "Install Path"). Used on the window thread (or the CLI's loop) only.
class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;

  // Reads need read access only. Unreadable is never "no value": whatever the store holds is
  // unknown, and a default in its place may not be what the user set.
  virtual SettingsStatus Read(SettingsScope scope, const std::string& key, const std::string& name,
                              std::string& value) const = 0;

  // Creates the key when missing; Refused where the store is Unreadable, so that a file that
  // cannot be read is never written over.
  virtual SettingsStatus Write(SettingsScope scope, const std::string& key, const std::string& name,
                               const std::string& value) = 0;

  // Where a key of scope is kept, in words a user can act on (a file and its section, a
  // registry key), for messages about a setting.
  virtual std::string Where(SettingsScope scope, const std::string& key) const = 0;

  // The files the store keeps its values in, for checks that nothing else ever writes over
  // them; none for a store that is not kept in files.
  virtual std::vector<std::string> Files() const { return {}; }
};
