#include <windows.h>

#include "ui/CKeyLockState.h"

// The low bit of a toggle key's state is its lock; Windows keeps it for the whole desktop.
std::optional<bool> CKeyLockState::IsOn(Lock lock) const {
  int key = VK_SCROLL;
  if (lock == Lock::Caps) {
    key = VK_CAPITAL;
  } else if (lock == Lock::Num) {
    key = VK_NUMLOCK;
  }
  return (GetKeyState(key) & 1) != 0;
}
