#pragma once

#include <string>
#include <vector>

#include "platform/ISettingsStore.h"

// The last COFF files run, newest first, kept in the user profile where the classic framework
// keeps its list: section "Recent File List", entries "File1" to "File4". A path is listed once.
//
// Used on the window thread. settings must outlive the list.
class CRecentFileList {
 public:
  static constexpr std::size_t kSize = 4;

  explicit CRecentFileList(ISettingsStore& settings);
  virtual ~CRecentFileList() = default;

  std::vector<std::string> Files() const;
  void Add(const std::string& path);
  void Remove(const std::string& path);

 private:
  void Store(const std::vector<std::string>& files);

  ISettingsStore& m_settings;
};
