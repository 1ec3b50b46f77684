// Width folding of Shift_JIS text.
//
// Searching compares texts in a normal form in which character width, the
// case of Latin letters and the difference between the long-vowel mark and
// the hyphen do not matter (NormalizeSearchText). The same folding of
// half-width katakana to full width serves the mail encoder, since
// ISO-2022-JP has no half-width katakana.
//
// All texts are Shift_JIS; a null text reads as the empty text.
#ifndef TOVI_BASE_WIDTH_FOLD_H_
#define TOVI_BASE_WIDTH_FOLD_H_

#include "base/types.h"

class CQString;

// Folds the half-width katakana character at `p` (a byte 0xA1-0xDF inside a
// NUL-terminated text) to its full-width Shift_JIS character and stores the
// two bytes in `full`. A voiced
// mark (0xDE) right after ka..to, ha..ho or u, or a semi-voiced mark (0xDF)
// right after ha..ho, is merged into the kana and consumed with it; after
// any other kana a mark is left for the next call. Returns the number of
// bytes consumed (1 or 2), or 0 when *p is no half-width katakana.
int FoldHalfWidthKana(const char* p, BYTE full[2]);

// out := `text` with every printable single-byte character replaced by its
// full-width character: digits and Latin letters by the full-width digits
// and letters, other ASCII punctuation and the space by their full-width
// forms ('"' the double prime, '\'' the prime, '\\' the full-width yen
// sign), half-width katakana as FoldHalfWidthKana. Double-byte characters,
// control characters and the bytes 0x7F, 0x80, 0xA0 and 0xFD-0xFF are
// copied unchanged.
void ToFullWidth(const char* text, CQString& out);

// out := only the double-byte characters of `text`, with the full-width
// capitals (0x82 0x60-0x79) turned into full-width small letters (0x82
// 0x81-0x9A). Single-byte characters, and a lead byte without its trail
// byte at the end, are dropped.
void LowerFullWidthLatin(const char* text, CQString& out);

// The comparison form of search keywords and searched texts: ToFullWidth,
// then LowerFullWidthLatin, then every long-vowel mark (0x81 0x5B) replaced
// by the full-width hyphen (0x81 0x7C). Control characters (tab, CR, LF)
// are gone from the result.
void NormalizeSearchText(const char* text, CQString& out);

#endif  // TOVI_BASE_WIDTH_FOLD_H_
