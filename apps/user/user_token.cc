/*
 * Turns a text into a printable token and back. The encoder writes a three-character header,
 * raises each byte to a power modulo the current key row, writes the result as two characters, and
 * ends with characters taken from the byte sum. The decoder needs the first character before the
 * rest, since it gives the rotation they are read with. Both sides must step through kTokenKeys in
 * the same order, or the bytes come out wrong.
 */
#include "apps/user/user_token.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/qstring.h"

const char kTokenAlphabet[kTokenAlphabetSize + 1] =
    "K7XQ2MBV9RWD4TZH6NJC8FPL3YGS5AEU";

// Moduli p * q of small primes; e * d = 1 mod lcm(p - 1, q - 1).
const CQTokenKey kTokenKeys[kTokenKeyRows] = {
    {5, 29, 323},    // 17 * 19
    {11, 23, 377},   // 13 * 29
    {11, 131, 407},  // 11 * 37
    {13, 149, 391},  // 17 * 23
    {17, 89, 551},   // 19 * 29
    {19, 139, 713},  // 23 * 31
    {23, 47, 779},   // 19 * 41
    {31, 271, 899},  // 29 * 31
    {31, 313, 989},  // 23 * 43
};

namespace {

// The alphabet character at position (rotation + value) mod 32.
char TokenChar(unsigned rotation, DWORD value) {
  return kTokenAlphabet[(rotation + value) % kTokenAlphabetSize];
}

// Appends `checks` check characters of the byte sum `sum`.
void AppendChecks(DWORD sum, unsigned rotation, unsigned checks,
                  CQString& out) {
  for (unsigned i = 0; i < checks; ++i) {
    // Five bits go out per character, lowest first: a sum of 65 gives the value 1, then 2.
    out.AppendChar(TokenChar(rotation, sum & 31));
    sum >>= 5;
  }
}

// 1 when the last `checks` characters of `tail` are the check characters
// of `sum`.
int ChecksMatch(const char* tail, DWORD sum, int rotation, int checks) {
  for (int i = 0; i < checks; ++i) {
    // A character outside the alphabet gives -1, which equals no five-bit value, so it fails here
    // without a test of its own.
    if (TokenAlphabetIndex(tail[i], rotation) != static_cast<int>(sum & 31))
      return 0;
    sum >>= 5;
  }
  return 1;
}

}  // namespace

DWORD TokenModPower(DWORD base, DWORD exponent, DWORD modulus) {
  UINT64 result = 1 % modulus;
  UINT64 square = base % modulus;
  // Exponent bits are used from the lowest up. For 65^5 mod 323, squaring gives 26 and then 30,
  // and the set bits 1 and 4 give 65 * 30 mod 323 = 12.
  while (exponent != 0) {
    if (exponent & 1) result = result * square % modulus;
    square = square * square % modulus;
    exponent >>= 1;
  }
  return static_cast<DWORD>(result);
}

int TokenAlphabetIndex(char c, int rotation) {
  if (c == '\0') return -1;
  const void* found = memchr(kTokenAlphabet, c, kTokenAlphabetSize);
  if (found == nullptr) return -1;
  int position =
      static_cast<int>(static_cast<const char*>(found) - kTokenAlphabet);
  // The remainder keeps the sign of a negative difference: position 2 with rotation 5 gives -3,
  // which the next line lifts to 29.
  int index = (position - rotation) % kTokenAlphabetSize;
  return index < 0 ? index + kTokenAlphabetSize : index;
}

DWORD TokenPower(int row, DWORD value) {
  const CQTokenKey& key = kTokenKeys[row];
  return TokenModPower(value, key.decode_exponent, key.modulus);
}

int EncodeUserTokenWith(const char* text, unsigned rotation, unsigned row,
                        unsigned checks, CQString& out) {
  rotation &= 31;
  row %= kTokenKeyRows;
  checks %= 4;
  out.Empty();
  out.AppendChar(TokenChar(rotation, 0));
  out.AppendChar(TokenChar(rotation, row));
  out.AppendChar(TokenChar(rotation, checks));
  DWORD sum = 0;
  for (const char* p = text ? text : ""; *p != '\0'; ++p) {
    // Without the cast, a byte above 127 would turn negative where char is signed and reach the
    // power as a huge DWORD.
    BYTE x = static_cast<BYTE>(*p);
    const CQTokenKey& key = kTokenKeys[row];
    DWORD y = TokenModPower(x, key.encode_exponent, key.modulus);
    out.AppendChar(TokenChar(rotation, y / 32));
    out.AppendChar(TokenChar(rotation, y % 32));
    sum += x;
    row = (row + 1) % kTokenKeyRows;
  }
  AppendChecks(sum, rotation, checks, out);
  return 1;
}

int EncodeUserToken(const char* text, CQString& out) {
  srand(static_cast<unsigned>(time(nullptr)));
  unsigned rotation = static_cast<unsigned>(rand()) & 31;
  unsigned row = static_cast<unsigned>(rand()) % kTokenKeyRows;
  unsigned checks = static_cast<unsigned>(rand()) % 3 + 1;
  return EncodeUserTokenWith(text, rotation, row, checks, out);
}

int DecodeUserToken(const char* token, CQString& out) {
  out.Empty();
  if (token == nullptr) return 0;
  int length = static_cast<int>(strlen(token));
  if (length <= 2) return 0;
  int rotation = TokenAlphabetIndex(token[0], 0);
  if (rotation < 0) return 0;
  int row = TokenAlphabetIndex(token[1], rotation);
  if (row < 0 || row >= kTokenKeyRows) return 0;
  int checks = TokenAlphabetIndex(token[2], rotation);
  // The length test keeps body_end at 3 or more, so the check characters cannot overlap the
  // header.
  if (checks < 0 || checks > 3 || length < checks + 3) return 0;
  int body_end = length - checks;
  if ((body_end - 3) % 2 != 0) return 0;
  DWORD sum = 0;
  for (int i = 3; i < body_end; i += 2) {
    int high = TokenAlphabetIndex(token[i], rotation);
    int low = TokenAlphabetIndex(token[i + 1], rotation);
    if (high < 0 || low < 0) return 0;
    DWORD x = TokenPower(row, static_cast<DWORD>(high * 32 + low));
    // A pair the encoder never writes can still decode to any value below the modulus, so the byte
    // range is tested here.
    if (x > 255) return 0;
    out.AppendChar(static_cast<char>(x));
    sum += x;
    row = (row + 1) % kTokenKeyRows;
  }
  return ChecksMatch(token + body_end, sum, rotation, checks);
}
