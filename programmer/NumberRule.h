#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coff/CCoffSymbolTable.h"
#include "coff/CWordImage.h"

// How a station gives each board a number of its own: where in the word image it goes, how it
// is written there, and where the numbers come from.
enum class NumberFormat {
  Binary,       // the number in binary across the words
  Bcd,          // four decimal digits a word
  AsciiDigits,  // one decimal digit a word, its character code ('0' is 0x0030), as C text is
};

enum class WordOrder {
  LowFirst,   // the least significant word at the lowest address
  HighFirst,  // the most significant word (the first digit, for text) at the lowest address
};

// Where the numbers come from: a counter (start, step, last) or a list file of the numbers.
enum class NumberSourceKind { Counter, List };

struct NumberRule {
  std::string symbol;               // the image's symbol whose address it goes to...
  std::optional<uint16_t> address;  // ...or this address (exactly one of the two)
  int words = 1;                    // 1 to 4
  NumberFormat format = NumberFormat::Binary;
  WordOrder order = WordOrder::LowFirst;
  NumberSourceKind source = NumberSourceKind::Counter;
  // A counter in counterFile: start, start + step, ... up to last.
  std::string counterFile;
  uint64_t start = 0;
  uint64_t step = 1;
  uint64_t last = 0;
  // A list file: one decimal number a line, given in the list's order.
  std::string listFile;
};

// "binary", "bcd", "ascii"; "low-first", "high-first": the words a job file uses.
const char* NumberFormatName(NumberFormat format);
const char* WordOrderName(WordOrder order);

// The largest number that words words of this format hold.
uint64_t LargestNumber(NumberFormat format, int words);

// Where the number goes in image: the rule's address, or its symbol's. Refused, with the
// reason, when the symbol is not there or not in program memory (page 0), when the words run
// past 0xFFFF, or when they fall on words the image programs itself or on the password words
// (0x0040 to 0x0043): either would be overwritten, or would overwrite, without a word.
std::optional<uint16_t> PlaceNumber(const NumberRule& rule, const CCoffSymbolTable& symbols,
                                    const CWordImage& image, std::string& why);

// The words of number as the rule writes them, lowest address first. The number must be at
// most LargestNumber(rule.format, rule.words).
std::vector<uint16_t> EncodeNumber(const NumberRule& rule, uint64_t number);

// image with one more record: the number's words at address. A board's own image, so that
// the plan sees the number as one of the records it programs.
CWordImage ImageWithNumber(const CWordImage& image, uint16_t address,
                           const std::vector<uint16_t>& words);
