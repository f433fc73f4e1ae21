#pragma once

#include <optional>
#include <string>

// Whether Caps Lock, Num Lock and Scroll Lock are on, read from the keyboard lights that the
// kernel exposes (<leds dir>/<device>::capslock/brightness and so on). The display server sets
// those lights on every keyboard it drives, so this works under any of them; on a machine with
// no such lights (a virtual machine, a test run) the state is unknown.
class CKeyLockState {
 public:
  enum class Lock { Caps, Num, Scroll };

  explicit CKeyLockState(std::string ledsDir = "/sys/class/leds");

  // On when any keyboard's light is on; std::nullopt when no keyboard shows this light.
  std::optional<bool> IsOn(Lock lock) const;

 private:
  std::string m_strLedsDir;
};
