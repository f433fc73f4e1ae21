#pragma once

#include <functional>

#include "platform/ISettingsStore.h"

// How the stores that keep settings in two places answer a read: what one place held, and the
// machine scope's rule over the user's overlay and the machine's own place.
namespace settings_lookup {

enum class Lookup { Found, NoValue, NoKey, Unreadable };

SettingsStatus ToStatus(Lookup lookup);

// The overlay a user wrote when the machine's place refused them wins; a name the overlay
// lacks comes from the machine's place, and an overlay that has the key but not the name
// answers NoValue where the machine has no key at all. An overlay that cannot be read may hold
// the value that wins, so the machine's place is not asked then. Each reader fills in the value
// when it finds the name.
SettingsStatus ReadMachineScope(const std::function<Lookup()>& readOverlay,
                                const std::function<Lookup()>& readMachine);

}  // namespace settings_lookup
