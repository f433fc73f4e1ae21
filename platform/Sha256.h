#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// SHA-256, for naming exactly which image a run record describes. The hashing is the system's
// own (libcrypto; BCrypt on Windows), one file per platform chosen by the build. Feed the bytes
// in any number of pieces, then take the digest once.
class CSha256 {
 public:
  CSha256();
  ~CSha256();
  CSha256(const CSha256&) = delete;
  CSha256& operator=(const CSha256&) = delete;

  void Add(const uint8_t* bytes, std::size_t count);
  // 64 lower-case hexadecimal digits, or "" when the system could not hash; the object is spent
  // afterwards.
  std::string HexDigest();

  // The digest of bytes already in memory.
  static std::string Of(std::span<const uint8_t> bytes);
  // The digest of a whole file, "" when it cannot be read.
  static std::string OfFile(const std::string& path);

 private:
  using Digest = std::array<uint8_t, 32>;
  struct Hash;  // the system's hash object

  // false when the system failed at any step; spends the hash either way.
  bool Finish(Digest& digest);

  std::unique_ptr<Hash> m_hash;
};
