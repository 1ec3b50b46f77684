#include "base/sjis.h"

#include <cinttypes>
#include <cstring>
#include <utility>

namespace {

BYTE ByteAt(const char* p) { return static_cast<BYTE>(*p); }

// The start of the character after the one at `p` (which is not the NUL).
// A lead byte without a trail byte after it (the NUL included) is a
// character of one byte.
const char* NextChar(const char* p) {
  if (IsSjisLeadByte(ByteAt(p)) && IsSjisTrailByte(ByteAt(p + 1))) return p + 2;
  return p + 1;
}

// The next byte `b` of one side of a caseless compare, folded unless it is
// a lead or trail byte; `trail` carries that side's double-byte state.
BYTE FoldedByte(BYTE b, bool& trail) {
  if (trail) {
    trail = false;
  } else if (IsSjisLeadByte(b)) {
    trail = true;
  } else {
    b = LowerAscii(b);
  }
  return b;
}

// Whether `b` can never be the second byte of a double-byte character (nor
// its first): every such byte of a text stands for itself, so a plain byte
// search finds it where the character walk would.
bool IsNeverTrailByte(BYTE b) { return b < 0x40; }

}  // namespace

const char* FindCharSjis(const char* text, char c) {
  if (text == nullptr) return nullptr;
  if (IsNeverTrailByte(static_cast<BYTE>(c))) return strchr(text, c);
  const char* p = text;
  for (; *p != '\0'; p = NextChar(p)) {
    if (*p == c) return p;
  }
  return c == '\0' ? p : nullptr;
}

const char* FindLastCharSjis(char c, const char* text) {
  if (text == nullptr) return nullptr;
  const char* last = nullptr;
  const char* p = text;
  for (; *p != '\0'; p = NextChar(p)) {
    if (*p == c) last = p;
  }
  return c == '\0' ? p : last;
}

const char* FindTextSjis(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr || *text == '\0') return nullptr;
  if (IsNeverTrailByte(static_cast<BYTE>(*pattern))) {
    return strstr(text, pattern);
  }
  size_t length = strlen(pattern);
  for (const char* p = text; *p != '\0'; p = NextChar(p)) {
    // strncmp stops at the text's NUL, so a short tail is never overrun.
    if (strncmp(p, pattern, length) == 0) return p;
  }
  return nullptr;
}

int CompareNoCaseSjis(const char* a, const char* b) {
  if (a == nullptr) return (b == nullptr || *b == '\0') ? 0 : -1;
  if (b == nullptr) return *a != '\0' ? 1 : 0;
  bool a_trail = false;
  bool b_trail = false;
  for (;; ++a, ++b) {
    BYTE ca = ByteAt(a);
    BYTE cb = ByteAt(b);
    if (ca == 0) return cb == 0 ? 0 : -1;
    if (cb == 0) return 1;
    // Each side keeps its own double-byte state.
    ca = FoldedByte(ca, a_trail);
    cb = FoldedByte(cb, b_trail);
    if (ca != cb) return ca > cb ? 1 : -1;
  }
}

void TruncateSjis(int max_bytes, const CQString& in, CQString& out) {
  int length = in.GetLength();
  if (length == 0 || max_bytes <= 0) {
    out.Empty();
    return;
  }
  if (length <= max_bytes) {
    out.Assign(in);
    return;
  }
  // Here length > max_bytes, so every byte read below lies before the NUL.
  const char* text = in.GetString();
  int i = 0;
  while (i < max_bytes) {
    BYTE c = ByteAt(text + i);
    if (IsSjisLeadByte(c) || c == '\r') {
      if (i == max_bytes - 1) break;
      i += (c == '\r' && text[i + 1] != '\n') ? 1 : 2;
    } else {
      ++i;
    }
  }
  CQString prefix(text, i);
  out = std::move(prefix);
}

void FormatThousands(INT64 n, CQString& out) {
  CQString digits;
  digits.Format("%" PRId64, n);
  if (n >= -999 && n <= 999) {
    out = std::move(digits);
    return;
  }
  const char* text = digits.GetString();
  int end = digits.GetLength();
  int first_digit = (text[0] == '-') ? 1 : 0;
  CQString result(text, first_digit);
  for (int i = first_digit; i < end; ++i) {
    if (i > first_digit && (end - i) % 3 == 0) result.AppendChar(',');
    result.AppendChar(text[i]);
  }
  out = std::move(result);
}

int IsNumericText(int length, const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  if (length <= 0) length = static_cast<int>(strlen(text));
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if ((c == '+' || c == '-') && i == 0) continue;
    if ((c == ',' || c == '.') && i > 0) continue;
    return 0;
  }
  return 1;
}
