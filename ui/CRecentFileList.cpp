#include "ui/CRecentFileList.h"

#include <algorithm>

namespace {

const char* const kSection = "Recent File List";

std::string EntryName(std::size_t index) {
  return "File" + std::to_string(index + 1);
}

}  // namespace

CRecentFileList::CRecentFileList(ISettingsStore& settings) : m_settings(settings) {}

// An entry that is missing or empty ends nothing: the entries after it still count.
std::vector<std::string> CRecentFileList::Files() const {
  std::vector<std::string> files;
  for (std::size_t index = 0; index < kSize; ++index) {
    std::string path;
    if (m_settings.Read(SettingsScope::User, kSection, EntryName(index), path) ==
            SettingsStatus::Ok &&
        !path.empty() && std::find(files.begin(), files.end(), path) == files.end()) {
      files.push_back(path);
    }
  }
  return files;
}

void CRecentFileList::Add(const std::string& path) {
  std::vector<std::string> files = Files();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), path);
  files.resize(std::min(files.size(), kSize));
  Store(files);
}

void CRecentFileList::Remove(const std::string& path) {
  std::vector<std::string> files = Files();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  Store(files);
}

// The list is a convenience: a store that refuses it costs only the menu's entries.
void CRecentFileList::Store(const std::vector<std::string>& files) {
  for (std::size_t index = 0; index < kSize; ++index) {
    m_settings.Write(SettingsScope::User, kSection, EntryName(index),
                     index < files.size() ? files[index] : std::string());
  }
}
