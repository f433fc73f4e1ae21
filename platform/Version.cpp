/*
 * Returns KESTRIN_VERSION, a macro that must be defined when this is compiled.
 */
#include "platform/Version.h"

const char* KestrinVersion() {
  return KESTRIN_VERSION;
}
