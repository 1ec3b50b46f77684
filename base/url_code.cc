/*
 * Encodes and decodes url text byte by byte into a scratch buffer, then assigns the result back to
 * the same string. The text is thus still intact while it is read, and stays so when the buffer
 * cannot be had. Both directions share the doubled percent sign as the form of a literal '%': "a
 * b%/" becomes "a+b%%%2f" and decodes back.
 */
#include "base/url_code.h"

#include "base/mem_data.h"
#include "base/qstring.h"

namespace {

bool IsUrlSafe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// The value of a hex digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int UrlEncode(CQString& text) {
  static const char kHex[] = "0123456789abcdef";
  const int length = text.GetLength();
  CQMemData work;
  // The longest form of one input byte is three bytes, '%' and two digits.
  if (!work.Alloc(length * 3 + 1)) return 0;
  char* out = reinterpret_cast<char*>(work.GetBuffer());
  const char* in = text.GetString();
  int n = 0;
  for (int i = 0; i < length; ++i) {
    // Unsigned, so that bytes from 0x80 up give an index of 0 to 15 into kHex and not a negative
    // one.
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == ' ') {
      out[n++] = '+';
    } else if (c == '%') {
      out[n++] = '%';
      out[n++] = '%';
    } else if (IsUrlSafe(c)) {
      out[n++] = static_cast<char>(c);
    } else {
      out[n++] = '%';
      out[n++] = kHex[c >> 4];
      out[n++] = kHex[c & 0x0F];
    }
  }
  text.Assign(out);
  return 1;
}

int UrlDecode(CQString& text) {
  const int length = text.GetLength();
  CQMemData work;
  // Decoding never lengthens the text, so its length plus the NUL is enough.
  if (!work.Alloc(length + 1)) return 0;
  char* out = reinterpret_cast<char*>(work.GetBuffer());
  const char* in = text.GetString();
  int n = 0;
  for (int i = 0; i < length; ++i) {
    const char c = in[i];
    if (c == '+') {
      out[n++] = ' ';
    } else if (c != '%') {
      out[n++] = c;
    } else if (in[i + 1] == '%') {
      out[n++] = '%';
      ++i;
    } else {
      // Reads at most the characters before the NUL at in[length].
      const int high = HexValue(in[i + 1]);
      if (high < 0) break;  // byte 0 (also for '%' at the end): text ends
      int value = high;
      ++i;
      if (in[i + 1] != '\0') {
        const int low = HexValue(in[i + 1]);
        // "%41" gives 4 * 16 + 1 = 65, 'A'. In "%4G" the 'G' is no digit, so the value stays 4,
        // yet the 'G' is still consumed.
        if (low >= 0) value = value * 16 + low;
        ++i;
      }
      if (value == 0) break;
      out[n++] = static_cast<char>(value);
    }
  }
  out[n] = '\0';
  text.Assign(out);
  return 1;
}
