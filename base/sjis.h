// Shift_JIS primitives: searching, comparing and cutting text one
// character at a time.
//
// A byte 0x81-0x9F or 0xE0-0xFC is a lead byte: it and a trail byte after
// it (0x40-0x7E or 0x80-0xFC, so possibly '\\', '@', '|' or a letter) form
// one character, and that trail byte is never looked at as a character of
// its own. Before any other byte (a control byte, a blank, a digit or ASCII
// punctuation such as '<', '"' or '/') a lead byte stands alone, as
// browsers and the file system read it, so it never hides that byte.
// Every other byte (ASCII, half-width katakana 0xA1-0xDF, 0x80, 0xA0,
// 0xFD-0xFF) is a single-byte character. A lead byte right before the NUL
// ends the text: nothing here reads past the terminator.
//
// Null texts are accepted everywhere.
#ifndef TOVI_BASE_SJIS_H_
#define TOVI_BASE_SJIS_H_

#include "base/qstring.h"
#include "base/types.h"

// 1 when `b` starts a double-byte character.
inline int IsSjisLeadByte(BYTE b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// 1 when `b` can end a double-byte character begun by a lead byte.
inline int IsSjisTrailByte(BYTE b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// `b` with an ASCII capital letter made small; every other byte as it is
// (the caseless compares fold a byte outside a double-byte character so).
inline BYTE LowerAscii(BYTE b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<BYTE>(b - 'A' + 'a') : b;
}

// The first byte equal to `c` that is not a trail byte, or null. c == NUL
// gives the end of the text; a null text gives null.
const char* FindCharSjis(const char* text, char c);

// The last byte equal to `c` that is not a trail byte, or null. c == NUL
// gives the end of the text. (Note the argument order: character first.)
const char* FindLastCharSjis(char c, const char* text);

// The first position of `text` that starts on a character boundary and
// where the bytes of `pattern` follow; null when none or when either is
// null. An empty pattern matches at the start of a non-empty text; an empty
// text never matches.
const char* FindTextSjis(const char* text, const char* pattern);

// The compare of every lookup by name: 0 when equal, -1 when a < b, 1 when
// a > b. ASCII letters outside double-byte characters are compared in lower
// case; lead and trail bytes and every other byte compare exactly, as
// unsigned bytes. A null text equals a null or empty text, and is less than
// any non-empty text.
int CompareNoCaseSjis(const char* a, const char* b);

// out := the longest prefix of `in` of at most `max_bytes` bytes that cuts
// neither a double-byte character nor a CR LF pair. A CR in the last
// allowed position is left out even when no LF follows. Empty for an empty
// `in` or max_bytes <= 0. `in` and `out` may be the same string.
void TruncateSjis(int max_bytes, const CQString& in, CQString& out);

// out := the decimal text of `n` with ',' between groups of three digits
// ("1,234,567", "-1,000", "999").
void FormatThousands(INT64 n, CQString& out);

// 1 when each of the first `length` bytes of `text` (length 0: up to the
// NUL) is a digit or one of '+', '-', ',', '.', where a sign may stand only
// first and ',' or '.' never first. 0 for a null or empty text, for any
// other byte, and for a NUL met within `length`.
int IsNumericText(int length, const char* text);

#endif  // TOVI_BASE_SJIS_H_
