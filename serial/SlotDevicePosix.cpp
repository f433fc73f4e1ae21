/*
 * Returns the slot's text unchanged, without looking at any device.
 */
#include "serial/SlotDevice.h"

std::string SlotDevice(const std::string& slot) {
  return slot;
}
