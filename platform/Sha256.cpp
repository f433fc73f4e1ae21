/*
 * Builds the one-call digests on Add and Finish, which each platform supplies. Of and OfFile make
 * their own hash object, feed it and end in HexDigest, where a failure in any earlier step shows
 * up as an empty string.
 */
#include "platform/Sha256.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/Paths.h"

std::string CSha256::HexDigest() {
  Digest digest{};
  if (!Finish(digest)) {
    return {};
  }
  std::string hex;
  for (const uint8_t byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(byte));
    hex += pair;
  }
  return hex;
}

std::string CSha256::Of(std::span<const uint8_t> bytes) {
  CSha256 hash;
  hash.Add(bytes.data(), bytes.size());
  return hash.HexDigest();
}

std::string CSha256::OfFile(const std::string& path) {
  std::ifstream file(paths::FromUtf8(path), std::ios::binary);
  if (!file) {
    return {};
  }
  CSha256 hash;
  std::vector<char> chunk(64 * 1024);
  // The last read usually comes up short and fails, so gcount decides whether bytes remain to
  // hash: a 100 KiB file gives 65536 and then 36864.
  while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
    hash.Add(reinterpret_cast<const uint8_t*>(chunk.data()),
             static_cast<std::size_t>(file.gcount()));
  }
  // bad() tells a read error from the plain end of the file, so the digest of a partly read file
  // is not returned.
  return file.bad() ? std::string() : hash.HexDigest();
}
