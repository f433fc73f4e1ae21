#pragma once

#include <istream>
#include <string>

#include "tools/CoffWriter.h"

// A small text form of an object file, so that example and test programs are kept as readable
// source and turned into COFF files by coffgen. One statement a line; '#' starts a comment:
//
//   entry 0x0100
//   section .text address 0x0100 [flags 0x0020] [page 0]
//   words 0x7A00 0x1234 17          # data words, hexadecimal (0x) or decimal
//   ramp 300 0x8000 1               # 300 words: 0x8000, 0x8001, ...
//   reserve 64                      # a section of 64 words without raw data (.bss)
//   symbol _board_serial 0x3F00     # a symbol of the section declared last, at this address
namespace coffdescription {

// false with "line N: reason" for a malformed description.
bool Parse(std::istream& in, coffwriter::File& file, std::string& error);

}  // namespace coffdescription
