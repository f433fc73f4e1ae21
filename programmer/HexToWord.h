#pragma once

#include <cstdint>
#include <string>

// Value of a password text taken as hexadecimal, right-aligned in 16 bits: only the last four
// characters count, a character that is not a hex digit counts as a zero digit in its place, and
// a null or empty text gives 0. Callers pass the dialog's text behind "0x", which adds nothing.
uint16_t HexToWord(const char* text);

// A password field's text as the word it stands for: the text behind "0x", through HexToWord.
uint16_t PasswordWord(const std::string& text);
