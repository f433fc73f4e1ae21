/*
 * Hashes with OpenSSL's EVP interface: the constructor sets up the context, Add feeds it and
 * Finish takes the digest. The flag usable carries any failure forward, so a caller learns of it
 * only from Finish.
 */
#include <openssl/evp.h>

#include "platform/Sha256.h"

struct CSha256::Hash {
  Hash() : context(EVP_MD_CTX_new()) {
    usable = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  }
  // EVP_MD_CTX_free accepts null, so a failed allocation needs no check.
  ~Hash() { EVP_MD_CTX_free(context); }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  EVP_MD_CTX* context;
  bool usable = false;  // false once a step failed or the digest was taken
};

CSha256::CSha256() : m_hash(std::make_unique<Hash>()) {}

CSha256::~CSha256() = default;

void CSha256::Add(const uint8_t* bytes, std::size_t count) {
  // Once usable is false the update is skipped, and a later success cannot hide the failure.
  m_hash->usable = m_hash->usable && EVP_DigestUpdate(m_hash->context, bytes, count) == 1;
}

bool CSha256::Finish(Digest& digest) {
  unsigned int size = 0;
  const bool done = m_hash->usable &&
                    EVP_DigestFinal_ex(m_hash->context, digest.data(), &size) == 1 &&
                    size == digest.size();
  m_hash->usable = false;
  return done;
}
