/*
 * Asks FormatMessageA for the system's text for an error code and falls back to the bare number.
 */
#include "platform/SystemErrorText.h"

#include <windows.h>

#include <cctype>

std::string SystemErrorText(unsigned long error) {
  char* text = nullptr;
  // With the allocate flag the call stores the address of its own buffer in text, hence the cast
  // of &text and the LocalFree below.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  ::LocalFree(text);
  // System messages usually end in a line break, which would spoil the one-line result.
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())) != 0) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(error) : message;
}
