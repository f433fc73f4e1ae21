/*
 * Cuts the name to 15 bytes, because pthread_setname_np refuses a longer one instead of shortening
 * it.
 */
#include <pthread.h>

#include "platform/ThreadName.h"

void SetThreadName(std::thread& thread, const std::string& name) {
  ::pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}
