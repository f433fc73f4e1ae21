/*
 * Turns a text description into a coffwriter::File, one statement per line. Parse feeds each line
 * to Statement, which cuts off the comment, reads the verb and either handles it or hands the rest
 * of the stream to a helper. The file being filled is the only state carried between lines: a
 * section line opens a new entry, and later words, ramp, reserve and symbol lines act on the last
 * one. The first failing line ends the parse.
 */
#include "tools/CoffDescription.h"

#include <sstream>
#include <vector>

namespace coffdescription {
namespace {

// Base 0 lets the prefix pick the base, so 0x10 gives 16. The closing length test refuses text
// such as 12z, where stoul stops after two characters without throwing.
bool Number(const std::string& text, uint32_t& value) {
  if (text.empty()) {
    return false;
  }
  std::size_t used = 0;
  try {
    const unsigned long parsed = std::stoul(text, &used, 0);
    // unsigned long has 64 bits on some platforms, so a larger value must be refused here before
    // the cast could cut it.
    if (parsed > 0xFFFFFFFFul) {
      return false;
    }
    value = static_cast<uint32_t>(parsed);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size();
}

bool Word(const std::string& text, uint16_t& word) {
  uint32_t value = 0;
  if (!Number(text, value) || value > 0xFFFF) {
    return false;
  }
  word = static_cast<uint16_t>(value);
  return true;
}

bool SectionHeader(std::istringstream& words, coffwriter::Section& section) {
  if (!(words >> section.name) || section.name.size() > 8) {
    return false;
  }
  std::string key, value;
  while (words >> key >> value) {
    uint32_t number = 0;
    if (!Number(value, number)) {
      return false;
    }
    if (key == "address") {
      section.virtualAddress = section.physicalAddress = number;
    } else if (key == "flags" && number <= 0xFFFF) {
      section.flags = static_cast<uint16_t>(number);
    } else if (key == "page" && number <= 0xFF) {
      section.page = static_cast<uint8_t>(number);
    } else {
      return false;
    }
  }
  return words.eof();
}

bool Ramp(std::istringstream& words, coffwriter::Section& section) {
  std::string count, start, step;
  uint32_t n = 0, first = 0, delta = 0;
  if (!(words >> count >> start >> step) || !Number(count, n) || !Number(start, first) ||
      !Number(step, delta) || n > 65535) {
    return false;
  }
  // The sum wraps and the cast keeps its low 16 bits: ramp 3 0xFFFF 1 gives 0xFFFF, 0x0000,
  // 0x0001.
  for (uint32_t i = 0; i < n; ++i) {
    section.words.push_back(static_cast<uint16_t>(first + i * delta));
  }
  return true;
}

bool Reserve(std::istringstream& words, coffwriter::Section& section) {
  std::string count;
  uint32_t n = 0;
  // Refused once the section holds words, because turning raw data off would drop them from the
  // output.
  if (!(words >> count) || !Number(count, n) || n == 0 || n > 65535 || !section.words.empty()) {
    return false;
  }
  section.hasRawData = false;
  section.sizeOverride = n;
  return true;
}

// A symbol of the section declared last: its name (any length) and its address.
bool Symbol(std::istringstream& words, coffwriter::File& file) {
  coffwriter::Symbol symbol;
  std::string value;
  // The last read has to fail: a third token on the line makes the statement malformed.
  if (!(words >> symbol.name >> value) || !Number(value, symbol.value) || (words >> value)) {
    return false;
  }
  // Section numbers start at 1, so the count is also the number of the last section: 2 after two
  // section lines.
  symbol.section = static_cast<int16_t>(file.sections.size());
  file.symbols.push_back(symbol);
  return true;
}

bool Statement(const std::string& line, coffwriter::File& file, std::string& reason) {
  std::istringstream words(line.substr(0, line.find('#')));
  std::string verb;
  if (!(words >> verb)) {
    return true;
  }
  if (verb == "entry") {
    std::string value;
    return (words >> value) && Number(value, file.entryPoint);
  }
  if (verb == "section") {
    file.sections.emplace_back();
    return SectionHeader(words, file.sections.back());
  }
  if (file.sections.empty()) {
    reason = "\"" + verb + "\" before the first section";
    return false;
  }
  coffwriter::Section& section = file.sections.back();
  if (verb == "words") {
    std::string text;
    while (words >> text) {
      uint16_t word = 0;
      if (!Word(text, word)) {
        return false;
      }
      section.words.push_back(word);
    }
    return true;
  }
  if (verb == "ramp") {
    return Ramp(words, section);
  }
  if (verb == "reserve") {
    return Reserve(words, section);
  }
  if (verb == "symbol") {
    return Symbol(words, file);
  }
  reason = "unknown statement \"" + verb + "\"";
  return false;
}

}  // namespace

// A failure for which Statement gave no reason is reported as malformed. The file then keeps what
// was added before the failure, so a caller should not use it.
bool Parse(std::istream& in, coffwriter::File& file, std::string& error) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string reason;
    if (!Statement(line, file, reason)) {
      error = "line " + std::to_string(number) + ": " + (reason.empty() ? "malformed" : reason);
      return false;
    }
  }
  return true;
}

}  // namespace coffdescription
