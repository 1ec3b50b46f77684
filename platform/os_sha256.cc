/*
 * Computes a SHA-256 digest over data that arrives in pieces. Update gathers bytes in block_ and
 * hands each full block to Compress, which mixes it into state_, so only the unfinished block is
 * kept between calls. Final pads through the same Update path and then writes state_ out.
 */
#include "platform/os_sha256.h"

#include <cstring>

namespace {

constexpr uint32_t kRounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

uint32_t GetBigEndian32(const unsigned char* p) {
  // The cast comes before the shift, because a byte of 0x80 or more promoted to int would be
  // shifted into the sign bit.
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void PutBigEndian32(unsigned char* p, uint32_t x) {
  p[0] = static_cast<unsigned char>(x >> 24);
  p[1] = static_cast<unsigned char>(x >> 16);
  p[2] = static_cast<unsigned char>(x >> 8);
  p[3] = static_cast<unsigned char>(x);
}

}  // namespace

OsSha256::OsSha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      length_(0),
      block_{},
      used_(0) {}

void OsSha256::Update(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  length_ += size;
  while (size > 0) {
    // With 60 bytes waiting and 10 given, the first turn takes 4 and compresses the block, the
    // second stores the other 6. After the loop used_ is below 64, which Final relies on.
    size_t take = kOsSha256BlockSize - used_;
    if (take > size) take = size;
    memcpy(block_ + used_, bytes, take);
    used_ += take;
    bytes += take;
    size -= take;
    if (used_ == kOsSha256BlockSize) {
      Compress(block_);
      used_ = 0;
    }
  }
}

void OsSha256::Final(unsigned char* out) {
  // Taken before the padding, since the Update calls below add their own bytes to length_.
  uint64_t bits = length_ * 8;
  static const unsigned char kPad[kOsSha256BlockSize] = {0x80};
  // The 0x80 byte and zeros up to 8 bytes before a block's end.
  size_t pad = (used_ < 56 ? 56 : 120) - used_;
  // After 3 bytes of data pad is 53 and the block stands at 56; after 60 it is 60 and runs on to
  // 56 in the next block. The longest pad is 64 bytes (used_ at 56), just the size of kPad.
  Update(kPad, pad);
  unsigned char tail[8];
  PutBigEndian32(tail, static_cast<uint32_t>(bits >> 32));
  PutBigEndian32(tail + 4, static_cast<uint32_t>(bits));
  // These 8 bytes fill the block exactly, so Update compresses it and state_ holds the digest.
  Update(tail, sizeof(tail));
  for (int i = 0; i < 8; ++i) PutBigEndian32(out + i * 4, state_[i]);
}

void OsSha256::Compress(const unsigned char* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = GetBigEndian32(block + i * 4);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^
                  (w[i - 15] >> 3);
    uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^
                  (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t v[8];
  memcpy(v, state_, sizeof(v));
  for (int i = 0; i < 64; ++i) {
    uint32_t s1 =
        RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
    uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
    uint32_t t1 = v[7] + s1 + choose + kRounds[i] + w[i];
    uint32_t s0 =
        RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
    uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    uint32_t t2 = s0 + majority;
    // Moves each word one place up; the ranges overlap, hence memmove. v[4] now holds the old
    // v[3], to which t1 is added, and v[0] is replaced last. t1 and t2 had to be computed before
    // the move.
    memmove(v + 1, v, 7 * sizeof(uint32_t));
    v[4] += t1;
    v[0] = t1 + t2;
  }
  // Adding to the earlier state, not replacing it, chains this block to the ones before.
  for (int i = 0; i < 8; ++i) state_[i] += v[i];
}
