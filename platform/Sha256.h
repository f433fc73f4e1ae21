#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4), for naming exactly which image a run record describes. Feed the bytes
// in any number of pieces, then take the digest once.
class CSha256 {
 public:
  CSha256();

  void Add(const uint8_t* bytes, std::size_t count);
  std::string HexDigest();  // 64 lower-case hexadecimal digits; the object is spent afterwards

  // The digest of a whole file, "" when it cannot be read.
  static std::string OfFile(const std::string& path);

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> m_state{};
  std::array<uint8_t, 64> m_block{};
  std::size_t m_nInBlock = 0;
  uint64_t m_nBytes = 0;
};
