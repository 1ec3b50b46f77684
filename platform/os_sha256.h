// SHA-256 (FIPS 180-4) computed in-process. The HMAC of the signed tokens
// that every page request checks runs on it, so that a request never pays
// for the start-up of libcrypto's algorithm providers and configuration.
//
// Use: Update with the data in any pieces, then Final once; the object is
// spent after Final. Never fails.
#ifndef TOVI_PLATFORM_OS_SHA256_H_
#define TOVI_PLATFORM_OS_SHA256_H_

#include <cstddef>
#include <cstdint>

constexpr size_t kOsSha256Size = 32;
constexpr size_t kOsSha256BlockSize = 64;

class OsSha256 {
 public:
  OsSha256();

  void Update(const void* data, size_t size);
  // The digest of everything given to Update: kOsSha256Size bytes at `out`.
  void Final(unsigned char* out);

 private:
  // Folds one kOsSha256BlockSize-byte block into state_.
  void Compress(const unsigned char* block);

  uint32_t state_[8];
  uint64_t length_;  // bytes given so far
  unsigned char block_[kOsSha256BlockSize];
  size_t used_;  // bytes of block_ filled
};

#endif  // TOVI_PLATFORM_OS_SHA256_H_
