/*
 * Converts between UTF-8 and UTF-16 with two calls each way: the first measures the result, the
 * second fills a string of that size.
 */
#include <windows.h>

#include "platform/WideText.h"

namespace wide_text {

std::wstring FromUtf8(const std::string& text) {
  // The Windows call fails on a length of zero, so empty text is answered before it.
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // Because the length is given explicitly, zeros inside the text are kept and units counts no
  // terminator.
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  return wide;
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace wide_text
