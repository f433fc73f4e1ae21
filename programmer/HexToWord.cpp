#include "programmer/HexToWord.h"

namespace {

uint32_t DigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<uint32_t>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<uint32_t>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<uint32_t>(c - 'A' + 10);
  }
  return 0;
}

}  // namespace

uint16_t HexToWord(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  // Shifting each digit in from the right gives every character the weight 16^(n-1-i); the
  // 16-bit result drops the weights that are multiples of 65536.
  uint32_t sum = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    sum = ((sum << 4) + DigitValue(*c)) & 0xFFFFu;
  }
  return static_cast<uint16_t>(sum);
}

uint16_t PasswordWord(const std::string& text) {
  return HexToWord(("0x" + text).c_str());
}
