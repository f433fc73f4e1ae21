/*
 * Tells whether a keyboard lock is on from the LED entries in a given folder: IsOn picks entries
 * by name suffix and merges their brightness readings.
 */
#include "ui/CKeyLockState.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

const char* SuffixOf(CKeyLockState::Lock lock) {
  switch (lock) {
    case CKeyLockState::Lock::Caps:
      return "::capslock";
    case CKeyLockState::Lock::Num:
      return "::numlock";
    case CKeyLockState::Lock::Scroll:
      break;
  }
  return "::scrolllock";
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // Checked first, since the unsigned subtraction would wrap for a shorter text.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A light that cannot be read counts as not there.
std::optional<bool> ReadLight(const std::filesystem::path& light) {
  std::ifstream brightness(light / "brightness");
  int value = 0;
  if (!(brightness >> value)) {
    return std::nullopt;
  }
  return value != 0;
}

}  // namespace

CKeyLockState::CKeyLockState(std::string ledsDir) : m_strLedsDir(std::move(ledsDir)) {}

std::optional<bool> CKeyLockState::IsOn(Lock lock) const {
  const std::string suffix = SuffixOf(lock);
  std::optional<bool> state;
  std::error_code error;
  // With the error_code forms, a missing or failing folder ends the loop instead of throwing.
  for (auto entry = std::filesystem::directory_iterator(m_strLedsDir, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (!EndsWith(entry->path().filename().string(), suffix)) {
      continue;
    }
    const std::optional<bool> light = ReadLight(entry->path());
    if (light) {
      // One lit light is enough: readings 0 and 1 give true, while no readable light leaves
      // nullopt, not false.
      state = state.value_or(false) || *light;
    }
  }
  return state;
}
