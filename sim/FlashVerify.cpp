/*
 * Compares a COFF program with the board's flash word by word, section by section, and stops at
 * the first difference. Each way out leaves one line of text for the user, and the reader's own
 * error is passed on when the file cannot be read.
 */
#include "sim/FlashVerify.h"

#include "sim/CSimCoffReader.h"
#include "sim/SimNames.h"

namespace sim {

bool VerifyFlash(const CSimBoard& board, const std::string& path, std::string& line) {
  CSimCoffReader reader;
  std::string error;
  if (!reader.Read(path, error)) {
    line = "flash cannot be compared: " + error;
    return false;
  }
  size_t words = 0;
  for (const CSimCoffReader::Section& section : reader.Sections()) {
    for (size_t i = 0; i < section.words.size(); ++i) {
      // Addresses count 16-bit words, not bytes: word 3 of a section at 0x2000 is held at 0x2003.
      uint32_t address = section.address + static_cast<uint32_t>(i);
      uint16_t held = board.FlashWord(address);
      if (held != section.words[i]) {
        line = "flash differs from " + path + " at 0x" + Hex(address, 4) + ": 0x" + Hex(held, 4) +
               ", expected 0x" + Hex(section.words[i], 4);
        return false;
      }
    }
    words += section.words.size();
  }
  line = "flash holds " + path + " (" + std::to_string(words) + " words in " +
         std::to_string(reader.Sections().size()) + " sections)";
  return true;
}

}  // namespace sim
