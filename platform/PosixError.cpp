/*
 * Turns an errno value into words, copying strerror's text because a later call may overwrite it.
 */
#include "platform/PosixError.h"

#include <cstring>

std::string PosixError(const std::string& context, int error) {
  const std::string words = std::strerror(error);
  return context.empty() ? words : context + ": " + words;
}
