/*
 * Turns a board's number into words of its image. PlaceNumber settles the address from the rule or
 * the symbol table and refuses a clash, EncodeNumber splits the number into words, and
 * ImageWithNumber adds them to a copy, leaving the shared image as it was. A number above
 * LargestNumber would lose its top digits in EncodeNumber, so callers must keep to that limit.
 */
#include "programmer/NumberRule.h"

#include <algorithm>
#include <cstdio>
#include <limits>

const char* NumberFormatName(NumberFormat format) {
  switch (format) {
    case NumberFormat::Binary:
      return "binary";
    case NumberFormat::Bcd:
      return "bcd";
    case NumberFormat::AsciiDigits:
      return "ascii";
  }
  return "binary";
}

const char* WordOrderName(WordOrder order) {
  return order == WordOrder::LowFirst ? "low-first" : "high-first";
}

uint64_t LargestNumber(NumberFormat format, int words) {
  if (format == NumberFormat::Binary) {
    // Four words fill all 64 bits, and shifting a uint64_t by 64 is undefined, so that case is
    // answered apart; two words give 2^32 - 1.
    return words >= 4 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << (16 * words)) - 1;
  }
  // Two words hold up to 99999999 in BCD but only 99 as text.
  const int digits = format == NumberFormat::Bcd ? 4 * words : words;
  uint64_t largest = 1;
  for (int i = 0; i < digits; ++i) {
    largest *= 10;
  }
  return largest - 1;
}

namespace {

constexpr uint32_t kPasswordFirst = 0x0040;
constexpr uint32_t kPasswordLast = 0x0043;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

bool Overlap(uint32_t first, uint32_t last, uint32_t otherFirst, uint32_t otherLast) {
  return first <= otherLast && otherFirst <= last;
}

std::optional<uint32_t> Address(const NumberRule& rule, const CCoffSymbolTable& symbols,
                                std::string& why) {
  if (rule.address) {
    return *rule.address;
  }
  std::optional<CoffSymbol> symbol = symbols.Find(rule.symbol, why);
  if (!symbol) {
    return std::nullopt;
  }
  if (symbol->page != 0) {
    why = "the symbol " + rule.symbol + " lies in data memory (page 1), not in the flash";
    return std::nullopt;
  }
  return symbol->value;
}

}  // namespace

std::optional<uint16_t> PlaceNumber(const NumberRule& rule, const CCoffSymbolTable& symbols,
                                    const CWordImage& image, std::string& why) {
  const std::optional<uint32_t> first = Address(rule, symbols, why);
  if (!first) {
    return std::nullopt;
  }
  // Worked out in 32 bits so that a run past the top shows: four words at 0xFFFE end at 0x10001
  // instead of wrapping to 0x0001.
  const uint32_t last = *first + static_cast<uint32_t>(rule.words) - 1;
  const std::string where = "the number's words " + Hex(*first) + " to " + Hex(last);
  if (last > 0xFFFF) {
    why = where + " run past the last address, 0xFFFF";
    return std::nullopt;
  }
  if (Overlap(*first, last, kPasswordFirst, kPasswordLast)) {
    why = where + " fall on the password words, 0x0040 to 0x0043";
    return std::nullopt;
  }
  for (const CWordImage::Record& record : image) {
    // An empty record gives an end one below its address, or 0xFFFFFFFF at address 0, so the test
    // for empty must come before Overlap.
    const uint32_t end = record.address + static_cast<uint32_t>(record.words.size()) - 1;
    if (!record.words.empty() && Overlap(*first, last, record.address, end)) {
      why = where + " fall on words the image programs itself (" + Hex(record.address) + " to " +
            Hex(end) + ")";
      return std::nullopt;
    }
  }
  return static_cast<uint16_t>(*first);
}

namespace {

// Least significant word first.
uint16_t Word(NumberFormat format, uint64_t number, int index) {
  switch (format) {
    case NumberFormat::Binary:
      return static_cast<uint16_t>((number >> (16 * index)) & 0xFFFF);
    case NumberFormat::Bcd: {
      uint64_t rest = number;
      // Drops the digits that belong to lower words: for 12345678 and index 1, four divisions
      // leave 1234, packed below as 0x1234.
      for (int i = 0; i < 4 * index; ++i) {
        rest /= 10;
      }
      uint16_t word = 0;
      for (int digit = 0; digit < 4; ++digit, rest /= 10) {
        word = static_cast<uint16_t>(word | ((rest % 10) << (4 * digit)));
      }
      return word;
    }
    case NumberFormat::AsciiDigits: {
      uint64_t rest = number;
      for (int i = 0; i < index; ++i) {
        rest /= 10;
      }
      return static_cast<uint16_t>('0' + rest % 10);
    }
  }
  return 0;
}

}  // namespace

std::vector<uint16_t> EncodeNumber(const NumberRule& rule, uint64_t number) {
  std::vector<uint16_t> words;
  for (int index = 0; index < rule.words; ++index) {
    words.push_back(Word(rule.format, number, index));
  }
  // The words were built least significant first: 42 as two text words is '2', '4' until this
  // reversal puts the '4' at the lower address.
  if (rule.order == WordOrder::HighFirst) {
    std::reverse(words.begin(), words.end());
  }
  return words;
}

CWordImage ImageWithNumber(const CWordImage& image, uint16_t address,
                           const std::vector<uint16_t>& words) {
  CWordImage board = image;
  board.Append(address, words);
  return board;
}
