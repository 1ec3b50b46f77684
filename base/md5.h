// MD5 message digests (RFC 1321).
//
// Passwords are stored as the MD5 digest of the password as typed, written
// as 32 lower-case hex digits (Md5HexText); the mail client builds the
// digests of APOP and the HMAC of CRAM-MD5 from Md5Init/Md5Update/Md5Final.
//
// The context is a plain record the caller provides. It holds the running
// state and, after Md5Final, the 16 digest bytes; one context may be reused
// for any number of digests, each starting with Md5Init.
#ifndef TOVI_BASE_MD5_H_
#define TOVI_BASE_MD5_H_

#include <cstddef>

#include "base/types.h"

class CQString;

struct CQMd5Context {
  DWORD state[4];   // A, B, C, D
  DWORD count[2];   // bits hashed so far: low word, high word
  BYTE buffer[64];  // input not yet transformed (count / 8 mod 64 bytes)
  BYTE digest[16];  // result of the last Md5Final
};

// Sets every byte of the context, the digest included, to 0.
void Md5Clear(CQMd5Context* context);

// RFC 1321 initial state; count, buffer and digest zeroed.
void Md5Init(CQMd5Context* context);

// Feeds `length` bytes (a null `data` with length 0 is allowed).
void Md5Update(CQMd5Context* context, const void* data, size_t length);

// Appends the padding and the bit length, stores the 16 digest bytes in
// context->digest, then zeroes state, count and buffer (the digest stays).
void Md5Final(CQMd5Context* context);

// Md5Init, Md5Update, Md5Final: the digest of the bytes is left in the
// context.
void Md5Digest(CQMd5Context* context, const void* data, size_t length);

// Md5Digest, then out := the digest as 32 lower-case hex digits.
void Md5Hex(CQMd5Context* context, const void* data, size_t length,
            CQString& out);

// Md5Hex of the bytes of `text` up to its NUL (a null text is the empty
// text). This is the stored form of every password.
void Md5HexText(CQMd5Context* context, const char* text, CQString& out);

#endif  // TOVI_BASE_MD5_H_
