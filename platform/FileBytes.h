#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A file's bytes, read once and whole: whoever names the file by its digest and whoever loads
// it see the same bytes, whatever happens to the file meanwhile.
struct FileBytes {
  // More than any program for the target's 64K-word address space with its symbols and debug
  // information; a larger file is refused instead of filling the host's memory.
  static constexpr uint64_t kMostBytes = uint64_t{256} << 20;

  std::string path;
  std::vector<uint8_t> bytes;
  // SHA-256 of bytes, taken piece by piece as they were read (so a stop is seen during the
  // hashing too); empty unless the file was read whole.
  std::string sha256;
  std::string failure;    // why it could not be read, in the system's words; empty when it was
  bool tooLarge = false;  // it holds more than kMostBytes (size says how many)
  uint64_t size = 0;      // what the file held when it was opened
  bool stopped = false;   // the reading was stopped on request before its end

  bool Whole() const { return failure.empty() && !tooLarge && !stopped; }

  // Reads path in pieces, asking stopped (when given) before each one, so that a large file on
  // a slow disk never keeps a user who asked to stop waiting. A directory or a FIFO is no file
  // to read (the open of a FIFO could wait for ever).
  static FileBytes Read(const std::string& path, const std::function<bool()>& stopped = {});
};
