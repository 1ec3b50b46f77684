// Japanese character codes: detection and conversion of whole texts.
//
// The system keeps all text in Shift_JIS (code page 932). At its edges it
// meets JIS (7-bit ISO-2022 escapes; mail), EUC-JP and UTF-8 (browsers,
// mail). The conversions here replace a CQString by the same text in
// another code; they never fail:
//
//  - Shift_JIS <-> JIS <-> EUC-JP are computed over the 94x94 rows of
//    JIS X 0208, so the NEC special characters (row 13) and the NEC-selected
//    IBM extensions (rows 89-92) pass unchanged. The IBM extensions of code
//    page 932 (lead bytes 0xFA-0xFC) have no JIS row; they are written as the
//    NEC-selected or standard code of the same character. User-defined
//    characters (lead bytes 0xF0-0xF9), JIS X 0212 and other double-byte sets
//    become the geta mark (0x81 0xAC); a stray or truncated byte becomes '?'.
//  - Shift_JIS <-> UTF-8 uses the code page 932 mapping of the platform
//    (platform/charset.h); an unmappable character becomes '?'.
//
// "JIS" below is the general 7-bit form: ASCII after ESC ( B, JIS X 0208
// after ESC $ B and half-width katakana after ESC ( I. "ISO-2022-JP" is the
// mail form of RFC 1468: the same without half-width katakana, which are
// folded to their full-width forms (a following voiced or semi-voiced mark
// merged into the kana). Both forms end in ASCII mode and switch back to
// ASCII before every control character, so every line ends in ASCII.
//
// The JIS reader accepts ESC ( B, ESC ( J, ESC ( H (ASCII), ESC ( I and
// SO/SI (half-width katakana), ESC $ @, ESC $ B, ESC $ ( B, ESC $ ( O,
// ESC $ ( Q (JIS X 0208 and its supersets), 8-bit half-width katakana, and
// skips the announcer ESC & @. Other escape sequences switch to a set it
// cannot map; truncated ones are dropped.
#ifndef TOVI_BASE_JCODE_H_
#define TOVI_BASE_JCODE_H_

#include "base/types.h"

class CQString;

// Kanji code numbers (results of DetectKanjiCode and CharsetToKanjiCode; the
// charset ids of the mail layer). 4 is not used.
const int kKanjiAscii = 0;
const int kKanjiSjis = 1;
const int kKanjiEuc = 2;
const int kKanjiJis = 3;
const int kKanjiUtf8 = 5;
const int kKanjiLatin1 = 6;
const int kKanjiOther = 7;

// Tells JIS, EUC-JP and Shift_JIS apart: kKanjiJis when the text holds an
// ESC; otherwise the first byte pattern that only one of EUC-JP and
// Shift_JIS can have decides; a text that stays undecided (plain ASCII or
// only ambiguous pairs) is Shift_JIS. UTF-8 is never detected.
int DetectKanjiCode(const char* text);

// The kanji code of a charset name, ignoring ASCII case: "" and "us-ascii"
// 0, "shift_jis" 1, "euc-jp" 2, "iso-2022-jp" 3, "utf-8" 5, "iso-8859-1" 6,
// any other name 7.
int CharsetToKanjiCode(const CQString& charset);

// For kKanjiSjis 1 when `b` is a Shift_JIS lead byte; for kKanjiEuc 1 when
// b >= 0x7F; else 0.
int IsKanjiByte(BYTE b, int code);

// 1 when the text holds double-byte characters, judged in its detected
// code: a Shift_JIS lead byte (half-width katakana do not count), a JIS
// escape sequence to a double-byte set, or an EUC-JP byte >= 0x7F. A null
// text gives 0.
int ContainsKanji(const char* text);

// In-place conversions; each returns 1.
int ConvertJisToSjis(CQString& text);
int ConvertEucToSjis(CQString& text);
int ConvertUtf8ToSjis(CQString& text);
int ConvertSjisToUtf8(CQString& text);
int ConvertJisToUtf8(CQString& text);
int ConvertEucToUtf8(CQString& text);
int ConvertSjisToJis(CQString& text);
int ConvertSjisToIso2022jp(CQString& text);
int ConvertJisToIso2022jp(CQString& text);
int ConvertEucToIso2022jp(CQString& text);
int ConvertUtf8ToIso2022jp(CQString& text);

// By DetectKanjiCode: EUC-JP and JIS texts to Shift_JIS; Shift_JIS stays.
int ConvertToSjis(CQString& text);
// By DetectKanjiCode: Shift_JIS, EUC-JP and JIS texts to ISO-2022-JP.
int ConvertToIso2022jp(CQString& text);
// By DetectKanjiCode: Shift_JIS, EUC-JP and JIS texts to UTF-8.
int ConvertToUtf8(CQString& text);

#endif  // TOVI_BASE_JCODE_H_
