// Login token coding.
//
// The login cookies carry the text "<user id>+<password digest>" in a
// reversible coding of the program's own, so that the digest does not
// travel as plain text and a damaged or hand-made cookie is recognised.
//
// A token is built from the 32 characters of kTokenAlphabet, every one read
// relative to a rotation r (the alphabet position of the token's first
// character):
//
//   char 0      alphabet[r]            the rotation
//   char 1      alphabet[r + k]        the starting row k (0..8) of the keys
//   char 2      alphabet[r + c]        the number c (0..3) of check chars
//   2 per byte  alphabet[r + y / 32], alphabet[r + y % 32]
//               where y = x^e mod n for the byte x and the row's e and n;
//               the row advances by one (mod 9) after every byte
//   c chars     alphabet[r + (s & 31)], s >>= 5 after each, where s is the
//               unsigned 32-bit sum of the bytes
//
// (all alphabet positions mod 32). A text of L bytes gives a token of
// 3 + 2L + c characters. The encoder draws r, k and c from the C library's
// generator seeded with the time in seconds, so one text encodes
// differently from second to second.
//
// The key table is RSA-like: every modulus n is a product of two primes,
// 256 < n <= 1024, and the exponents satisfy e * d = 1 mod lcm(p-1, q-1),
// so for every byte x, y = x^e mod n is below 1024 (ten bits, two alphabet
// characters) and y^d mod n is x again. Changing the alphabet or the table
// makes every token issued before unreadable (every browser logs in again
// once).
#ifndef TOVI_APPS_USER_USER_TOKEN_H_
#define TOVI_APPS_USER_USER_TOKEN_H_

#include "base/types.h"

class CQString;

// One row of the key table.
struct CQTokenKey {
  DWORD encode_exponent;
  DWORD decode_exponent;
  DWORD modulus;
};

constexpr int kTokenAlphabetSize = 32;
constexpr int kTokenKeyRows = 9;

// The 32 distinct token characters (capital letters and digits) in their
// fixed order, NUL-terminated.
extern const char kTokenAlphabet[kTokenAlphabetSize + 1];

// The key rows, indexed by row 0..8.
extern const CQTokenKey kTokenKeys[kTokenKeyRows];

// base^exponent mod modulus by square and multiply with 64-bit
// intermediates (modulus >= 1; every operand below 2^32).
DWORD TokenModPower(DWORD base, DWORD exponent, DWORD modulus);

// (position of `c` in the alphabet - rotation) mod 32, in 0..31; -1 when
// `c` is not an alphabet character (NUL included).
int TokenAlphabetIndex(char c, int rotation);

// value^(decoding exponent of `row`) mod (modulus of `row`); `row` is
// 0..8.
DWORD TokenPower(int row, DWORD value);

// Encodes the bytes of `text` (up to its NUL; null is the empty text) into
// `out` with rotation `rotation`, starting row `row` and `checks` check
// characters. Out-of-range arguments are reduced: rotation & 31, row mod 9,
// checks mod 4. Returns 1.
int EncodeUserTokenWith(const char* text, unsigned rotation, unsigned row,
                        unsigned checks, CQString& out);

// Seeds the C library's generator with time(nullptr), draws
// rotation = rand() & 31, row = rand() mod 9, checks = rand() mod 3 + 1 in
// this order, and encodes with EncodeUserTokenWith. Always 1.
int EncodeUserToken(const char* text, CQString& out);

// Decodes `token` (null counts as empty) into `out`. Returns 1 when the
// token is sound; 0 when it is 2 characters or shorter, when its first,
// second or third character is not in the alphabet, when its row is 9 or
// more, its check count above 3 or longer than the rest of the token, when
// the body between header and check characters has an odd length or a
// character outside the alphabet, when a pair decodes to a value above 255,
// or when a check character differs. After a failure `out` holds the bytes
// decoded before the fault. A decoded byte 0 adds nothing to `out` (a
// string ends at its first NUL; no encoded text holds one).
int DecodeUserToken(const char* token, CQString& out);

#endif  // TOVI_APPS_USER_USER_TOKEN_H_
