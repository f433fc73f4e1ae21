#include "ui/CKeyLockState.h"

// A window system this program has no query for: the panes stay blank.
std::optional<bool> CKeyLockState::IsOn(Lock) const {
  return std::nullopt;
}
