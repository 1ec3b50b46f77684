// MIME transfer encodings: base64, quoted-printable and the encoded words
// of mail headers (RFC 2047).
//
// Decoders take text from outside (mail bodies and headers) and read only
// within the length they are given; malformed input gives a defined result,
// never a read beyond the text.
#ifndef TOVI_BASE_MIME_CODER_H_
#define TOVI_BASE_MIME_CODER_H_

class CQMemData;
class CQString;

// Base64 uses the alphabet A-Z a-z 0-9 + / with '=' padding.

// Appends the base64 encoding of `length` bytes to `out`, without line
// breaks. Returns 0 for null data, else 1.
int EncodeBase64(const void* data, int length, CQString& out);

// Appends the base64 encoding of `length` bytes to `out`, broken into lines
// by "\r\n": a line counter starts at the current length of `out`, so text
// already there shortens the first line; with an empty `out` every line holds
// 76 characters, and a line that ends exactly at the end of the data is
// followed by "\r\n" as well. A last group of one or two bytes is appended
// with padding and no line check. Returns 1.
int EncodeBase64Folded(const void* data, int length, CQString& out);

// EncodeBase64Folded of the bytes of `in`.
int EncodeBase64Lines(const CQString& in, CQString& out);

// out := the bytes decoded from `length` characters of `text`. CR and LF are
// skipped; the other characters are taken four at a time (a character
// outside the alphabet counts as 0); a '=' in the second or third place
// ends the group after one byte, in the fourth after two; an incomplete
// group at the end is dropped. out holds exactly the decoded bytes (no
// block when there are none). Returns 1.
int DecodeBase64Data(const char* text, int length, CQMemData& out);

// DecodeBase64Data of the text of `in`.
int DecodeBase64(const CQString& in, CQMemData& out);

// out := the quoted-printable text `in` decoded: soft line breaks ("=\r\n")
// removed, trailing spaces and tabs at the end of the whole text removed,
// each "=XX" (hex digits in either case) replaced by its byte. out holds
// exactly the decoded bytes, without NUL. Returns 1, or 0 when a '=' is not
// followed by two hex digits (out is then unusable).
int DecodeQuotedPrintable(const CQString& in, CQMemData& out);

// Replaces every encoded word "=?charset?X?payload?=" of the header text by
// its Shift_JIS text, after removing leading spaces of the text. X is an
// upper-case B (base64) or Q (quoted-printable, '_' standing for a space);
// NUL bytes in the decoded bytes become spaces. iso-2022-jp and utf-8 words
// are converted to Shift_JIS, us-ascii, shift_jis and iso-8859-1 words are
// taken as decoded; words in other charsets (euc-jp among them), with any
// other letter (a lower-case b or q too) or that do not decode are kept as
// written. Text between words, white space included, is kept. A "=?"
// without the rest of the form ends the scan; the remaining text is kept.
// Returns 1.
int DecodeMimeWords(CQString& text);

#endif  // TOVI_BASE_MIME_CODER_H_
