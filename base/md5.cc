/*
 * Computes MD5 digests incrementally over input that may arrive in pieces of any length. Update
 * collects bytes in the context's 64-byte buffer and runs the compression function on each full
 * block, while the state words carry the result from block to block. Final feeds its padding and
 * length through Update too, so the last block takes the same path as data. Init must come before
 * the first Update, and again after Final, which wipes the running state.
 */
#include "base/md5.h"

#include <cstring>

#include "base/qstring.h"

namespace {

// n must stay within 1 to 31, since a shift by 32 is undefined; the table below uses 4 to 23.
inline DWORD RotateLeft(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads a 64-byte block as 16 little-endian words.
void Md5DecodeWords(DWORD* words, const BYTE* block) {
  for (int i = 0; i < 16; ++i) {
    const BYTE* p = block + 4 * i;
    // Each byte is widened before the shift, so a high bit in p[3] cannot overflow a signed int.
    words[i] = static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
               static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
  }
}

// The MD5 compression function over one 64-byte block.
void Md5Transform(DWORD* state, const BYTE* block) {
  DWORD x[16];
  Md5DecodeWords(x, block);
  DWORD a = state[0], b = state[1], c = state[2], d = state[3];

  // Additive constants floor(abs(sin(i + 1)) * 2^32) and, per round, the
  // shift amounts of the four steps that repeat.
  static const DWORD kT[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a,
      0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
      0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340,
      0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8,
      0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
      0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
      0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92,
      0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
      0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const int kS[4][4] = {
      {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    DWORD f;
    int k;  // message word of this step
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // Each round visits all 16 words once in its own order: here i = 16, 17, 18 give words 1,
        // 6, 11.
        k = (1 + 5 * i) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (5 + 3 * i) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    // Computed before the registers rotate, because it needs the old values of all four.
    const DWORD rotated =
        b + RotateLeft(a + f + x[k] + kT[i], kS[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  std::memset(x, 0, sizeof(x));
}

}  // namespace

void Md5Clear(CQMd5Context* context) {
  std::memset(context, 0, sizeof(*context));
}

void Md5Init(CQMd5Context* context) {
  Md5Clear(context);
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void Md5Update(CQMd5Context* context, const void* data, size_t length) {
  // Returning here also keeps a null pointer away from memcpy.
  if (length == 0) return;
  const BYTE* input = static_cast<const BYTE*>(data);
  size_t index = (context->count[0] >> 3) & 0x3F;

  const UINT64 bits = static_cast<UINT64>(length) << 3;
  const DWORD low = context->count[0];
  context->count[0] += static_cast<DWORD>(bits);
  context->count[1] += static_cast<DWORD>(bits >> 32);
  // A sum smaller than before means the low word wrapped: 0xFFFFFFF8 plus 8 bits gives 0 and
  // carries 1.
  if (context->count[0] < low) ++context->count[1];

  size_t done = 0;
  const size_t room = 64 - index;
  if (length >= room) {
    std::memcpy(context->buffer + index, input, room);
    Md5Transform(context->state, context->buffer);
    // Full blocks are hashed straight from the input. With index 60 and length 70, 4 bytes fill
    // the buffer, one block follows and 2 bytes remain for the buffer.
    for (done = room; done + 63 < length; done += 64) {
      Md5Transform(context->state, input + done);
    }
    index = 0;
  }
  std::memcpy(context->buffer + index, input + done, length - done);
}

void Md5Final(CQMd5Context* context) {
  BYTE length_bytes[8];
  // The bit count is saved before padding, because the Update calls below advance it.
  for (int i = 0; i < 8; ++i) {
    length_bytes[i] = static_cast<BYTE>(context->count[i / 4] >> (8 * (i % 4)));
  }
  static const BYTE kPadding[64] = {0x80};
  const size_t index = (context->count[0] >> 3) & 0x3F;
  // Pads to 56 mod 64, leaving room for the 8 length bytes, with at least the 0x80 byte: index 55
  // gives 1, index 56 gives 64.
  const size_t pad = index < 56 ? 56 - index : 120 - index;
  Md5Update(context, kPadding, pad);
  Md5Update(context, length_bytes, 8);

  for (int i = 0; i < 16; ++i) {
    context->digest[i] =
        static_cast<BYTE>(context->state[i / 4] >> (8 * (i % 4)));
  }
  std::memset(context->state, 0, sizeof(context->state));
  std::memset(context->count, 0, sizeof(context->count));
  std::memset(context->buffer, 0, sizeof(context->buffer));
}

void Md5Digest(CQMd5Context* context, const void* data, size_t length) {
  Md5Init(context);
  Md5Update(context, data, length);
  Md5Final(context);
}

void Md5Hex(CQMd5Context* context, const void* data, size_t length,
            CQString& out) {
  static const char kHex[] = "0123456789abcdef";
  Md5Digest(context, data, length);
  char text[33];
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kHex[context->digest[i] >> 4];
    text[2 * i + 1] = kHex[context->digest[i] & 0x0F];
  }
  text[32] = '\0';
  out.Assign(text);
}

void Md5HexText(CQMd5Context* context, const char* text, CQString& out) {
  Md5Hex(context, text, text == nullptr ? 0 : std::strlen(text), out);
}
