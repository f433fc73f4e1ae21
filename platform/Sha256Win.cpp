/*
 * Hashes with BCrypt: the constructor opens the algorithm provider and creates a hash on it, Add
 * feeds the data in pieces and Finish takes the digest. The flag usable turns false at the first
 * failure and stays so, after which Add does nothing and Finish returns false.
 */
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "platform/Sha256.h"

struct CSha256::Hash {
  Hash() {
    // The hash is created only if the provider opened. Its null buffer and zero size leave BCrypt
    // to allocate the hash object's memory.
    usable = BCRYPT_SUCCESS(
                 ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
             BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  }
  ~Hash() {
    // The hash goes before the provider it was created on. Either handle is still null if the
    // constructor's step for it failed or was not reached.
    if (hash != nullptr) {
      ::BCryptDestroyHash(hash);
    }
    if (algorithm != nullptr) {
      ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool usable = false;  // false once a step failed or the digest was taken
};

CSha256::CSha256() : m_hash(std::make_unique<Hash>()) {}

CSha256::~CSha256() = default;

void CSha256::Add(const uint8_t* bytes, std::size_t count) {
  // BCryptHashData takes a ULONG count, 32 bits even on 64-bit Windows.
  while (m_hash->usable && count > 0) {
    // A count of 5 GiB is fed as 4294967295 bytes and then 1073741825.
    const ULONG piece =
        static_cast<ULONG>(std::min<std::size_t>(count, std::numeric_limits<ULONG>::max()));
    m_hash->usable =
        BCRYPT_SUCCESS(::BCryptHashData(m_hash->hash, const_cast<PUCHAR>(bytes), piece, 0));
    bytes += piece;
    count -= piece;
  }
}

bool CSha256::Finish(Digest& digest) {
  const bool done =
      m_hash->usable && BCRYPT_SUCCESS(::BCryptFinishHash(m_hash->hash, digest.data(),
                                                          static_cast<ULONG>(digest.size()), 0));
  m_hash->usable = false;
  return done;
}
