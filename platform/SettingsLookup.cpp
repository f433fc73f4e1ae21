/*
 * Merges the answers of two readers into one status. ReadMachineScope calls the overlay's reader
 * first, and the machine's only if the overlay answered that the name or the key is absent.
 */
#include "platform/SettingsLookup.h"

namespace settings_lookup {

SettingsStatus ToStatus(Lookup lookup) {
  switch (lookup) {
    case Lookup::Found:
      return SettingsStatus::Ok;
    case Lookup::NoValue:
      return SettingsStatus::NoValue;
    case Lookup::Unreadable:
      return SettingsStatus::Unreadable;
    case Lookup::NoKey:
      break;
  }
  return SettingsStatus::NoKey;
}

SettingsStatus ReadMachineScope(const std::function<Lookup()>& readOverlay,
                                const std::function<Lookup()>& readMachine) {
  const Lookup fromOverlay = readOverlay();
  if (fromOverlay == Lookup::Found || fromOverlay == Lookup::Unreadable) {
    return ToStatus(fromOverlay);
  }
  const Lookup fromMachine = readMachine();
  // NoKey alone would hide that the overlay does have the key; any other machine answer is passed
  // on as it is.
  if (fromMachine == Lookup::NoKey && fromOverlay == Lookup::NoValue) {
    return SettingsStatus::NoValue;
  }
  return ToStatus(fromMachine);
}

}  // namespace settings_lookup
