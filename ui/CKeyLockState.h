#pragma once

#include <optional>

// Whether Caps Lock, Num Lock and Scroll Lock are on, as the window system keeps them for the
// keyboard. One implementation per window system, chosen by the build: X11 (through Qt's native
// interface and XKB; CKeyLockStateX11.cpp), Windows (CKeyLockStateWin.cpp), and none elsewhere
// (CKeyLockStateNone.cpp). Where the program runs on a platform that gives no such query (the
// offscreen platform, Wayland), the state is unknown rather than guessed.
//
// Used on the window thread, after the application object exists.
class CKeyLockState {
 public:
  enum class Lock { Caps, Num, Scroll };

  CKeyLockState() = default;
  virtual ~CKeyLockState() = default;

  // std::nullopt when the window system does not tell.
  std::optional<bool> IsOn(Lock lock) const;
};
