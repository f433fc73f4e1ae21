#pragma once

#include <string>

// Our strings are UTF-8; Windows' wide calls take UTF-16. A wide call is the one that reaches
// every name whatever the process's code page, so the Windows seams make them through these.
// Windows only.
namespace wide_text {

// Bytes that are no UTF-8 become U+FFFD.
std::wstring FromUtf8(const std::string& text);

std::string ToUtf8(const std::wstring& text);

}  // namespace wide_text
