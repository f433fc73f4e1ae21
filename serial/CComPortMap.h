#pragma once

#include <functional>
#include <string>

#include "platform/ISettingsStore.h"

// Which device stands for COM1..COM4: the user's "Ports" settings, by default /dev/ttyS0 to
// /dev/ttyS3. Used on the window thread (or the CLI's loop). The store must outlive the map.
class CComPortMap {
 public:
  static constexpr int kFirstPort = 1;
  static constexpr int kLastPort = 4;

  explicit CComPortMap(ISettingsStore& store);
  virtual ~CComPortMap() = default;

  // "" for a port number outside 1..4, so opening it fails with "no device is mapped".
  std::string Path(int port) const;

  // false when the port number is outside 1..4, the path is empty or the store refuses it.
  bool SetPath(int port, const std::string& path);

  // Path() as a function, for CPosixTtyLine::OpenerFor. Reads the settings on every call, so a
  // mapping changed between runs is used by the next run.
  std::function<std::string(int)> Resolver() const;

 private:
  static bool IsMappable(int port);
  static std::string NameOf(int port);

  ISettingsStore& m_store;
};
