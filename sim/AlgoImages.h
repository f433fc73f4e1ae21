#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/CoffWriter.h"

// The programs the board runs: the flash kernel its boot loader takes and the Clear, Erase and
// Program algorithms of each algorithm folder. The board writes them as the Algos tree a host
// reads, and compares what the host sends with the streams built from the same files.
namespace sim {

enum class Algo { Clear, Erase, Program };

const coffwriter::File& KernelFile();
const coffwriter::File& AlgoFile(const std::string& folder, Algo algo);
const char* AlgoName(Algo algo);  // "Clear", "Erase", "Program"

// A section the host loads: code or data (or flags 0) with a size, on page 0, with raw data.
bool Loadable(const coffwriter::Section& section);

// Per loadable section: address, size - 1, words; each word low byte first.
std::vector<uint8_t> KernelStream(const coffwriter::File& file);
// As the kernel stream with a last-section flag word after each section, then the entry
// point's low 16 bits.
std::vector<uint8_t> AlgorithmStream(const coffwriter::File& file);

}  // namespace sim
