/*
 * Turns bytes into base64 text, and turns base64, quoted-printable and encoded header words back
 * into bytes or Shift_JIS text. The encoders build their output in a std::string and append it to
 * the caller's CQString at the end; the decoders collect their bytes the same way and hand them to
 * the caller's CQMemData through StoreBytes. DecodeMimeWords cuts a header into encoded words and
 * passes the parts to DecodeWord, which picks one of the two decoders by the word's letter and
 * then converts the charset. No state is kept between calls.
 */
#include "base/mime_coder.h"

#include <string>

#include "base/jcode.h"
#include "base/mem_data.h"
#include "base/qstring.h"

namespace {

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a base64 character; 0 for '=' and for characters outside the
// alphabet.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

// Appends the four characters of a group of `n` (1-3) bytes, padded.
void AppendGroup(const unsigned char* group, int n, std::string* out) {
  const unsigned b0 = group[0];
  // Missing bytes count as 0, which fills the last real character up with zero bits. The single
  // byte 0x4D gives 0x4D >> 2 = 19 (T) and 1 << 4 = 16 (Q), then two '=', so "TQ==".
  const unsigned b1 = n > 1 ? group[1] : 0;
  const unsigned b2 = n > 2 ? group[2] : 0;
  out->push_back(kBase64Alphabet[b0 >> 2]);
  out->push_back(kBase64Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
  out->push_back(n > 1 ? kBase64Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=');
  out->push_back(n > 2 ? kBase64Alphabet[b2 & 0x3F] : '=');
}

// The result -1 marks a character that is no hex digit; DecodeQuotedPrintable tests for it before
// it combines two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Works in one pass from left to right and does not search the inserted text again. `from` must
// not be empty, or the search position would never advance.
void ReplaceAll(std::string* text, const std::string& from,
                const std::string& to) {
  std::string result;
  size_t pos = 0;
  for (size_t at; (at = text->find(from, pos)) != std::string::npos;
       pos = at + from.size()) {
    result.append(*text, pos, at - pos);
    result += to;
  }
  result.append(*text, pos, std::string::npos);
  text->swap(result);
}

int StoreBytes(const std::string& bytes, CQMemData& out) {
  return out.SetData(bytes.data(), static_cast<int>(bytes.size()));
}

// Decodes the payload of one encoded word into Shift_JIS; false when the
// word is to be kept as written.
bool DecodeWord(const std::string& charset, char letter,
                const std::string& payload, std::string* decoded) {
  const int code = CharsetToKanjiCode(CQString(charset.c_str()));
  // Refused before any decoding, so DecodeMimeWords copies such a word unchanged.
  if (code == kKanjiEuc || code == kKanjiOther) return false;
  CQMemData bytes;
  if (letter == 'B') {
    DecodeBase64Data(payload.data(), static_cast<int>(payload.size()), bytes);
  } else if (letter == 'Q') {
    std::string quoted = payload;
    // An underscore becomes "=20" and not a plain space because DecodeQuotedPrintable trims plain
    // spaces at the end of its input. The payload "ab_" thus keeps its last space.
    ReplaceAll(&quoted, "_", "=20");
    if (!DecodeQuotedPrintable(CQString(quoted.c_str()), bytes)) return false;
  } else {
    return false;
  }
  std::string text(bytes.GetString() ? bytes.GetString() : "",
                   static_cast<size_t>(bytes.GetSize()));
  // The conversion below goes through c_str(), which would cut the text at the first NUL.
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  CQString converted(text.c_str());
  if (code == kKanjiJis) ConvertJisToSjis(converted);
  if (code == kKanjiUtf8) ConvertUtf8ToSjis(converted);
  *decoded = converted.GetString();
  return true;
}

}  // namespace

int EncodeBase64(const void* data, int length, CQString& out) {
  if (data == nullptr) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::string encoded;
  for (int i = 0; i < length; i += 3) {
    AppendGroup(p + i, length - i < 3 ? length - i : 3, &encoded);
  }
  out.Append(encoded.c_str());
  return 1;
}

int EncodeBase64Folded(const void* data, int length, CQString& out) {
  if (data == nullptr) return 1;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::string encoded;
  // With 10 characters already in `out`, the counter reaches 10 + 17 * 4 = 78 after 17 groups, so
  // the first break comes after 68 new characters. With an empty `out` it comes at 76, after 19
  // groups or 57 bytes.
  int line = out.GetLength();  // counts from the text already in out
  int count = 0;
  int filled = 0;
  for (int i = 0; i < length; ++i) {
    if (++filled == 3) {
      AppendGroup(p + i - 2, 3, &encoded);
      filled = 0;
      line += 4;
      count += 4;
    }
    if (line > 75 || count > 75) {
      encoded += "\r\n";
      line = 0;
      count = 0;
    }
  }
  // `filled` is the number of bytes read since the last full group, and they are the last ones of
  // the data. With length 4 it is 1 and the group starts at p + 3.
  if (filled > 0) AppendGroup(p + length - filled, filled, &encoded);
  out.Append(encoded.c_str());
  return 1;
}

int EncodeBase64Lines(const CQString& in, CQString& out) {
  return EncodeBase64Folded(in.GetString(), in.GetLength(), out);
}

int DecodeBase64Data(const char* text, int length, CQMemData& out) {
  std::string bytes;
  char q[4];
  int n = 0;
  for (int i = 0; text != nullptr && i < length; ++i) {
    const char c = text[i];
    // Line breaks are dropped before the group is filled, so a group may continue on the next
    // line.
    if (c == '\r' || c == '\n') continue;
    q[n++] = c;
    if (n < 4) continue;
    n = 0;
    const int v0 = Base64Value(q[0]), v1 = Base64Value(q[1]);
    const int v2 = Base64Value(q[2]), v3 = Base64Value(q[3]);
    bytes.push_back(static_cast<char>((v0 << 2) | (v1 >> 4)));
    // Padding ends only this group; the loop goes on with the characters behind it. For "TQ==" the
    // values 19 and 16 give (19 << 2) | (16 >> 4) = 77, the byte 'M', and nothing more.
    if (q[1] == '=' || q[2] == '=') continue;
    bytes.push_back(static_cast<char>(((v1 & 0x0F) << 4) | (v2 >> 2)));
    if (q[3] == '=') continue;
    bytes.push_back(static_cast<char>(((v2 & 0x03) << 6) | v3));
  }
  StoreBytes(bytes, out);
  return 1;
}

int DecodeBase64(const CQString& in, CQMemData& out) {
  return DecodeBase64Data(in.GetString(), in.GetLength(), out);
}

int DecodeQuotedPrintable(const CQString& in, CQMemData& out) {
  std::string text(in.GetString(), static_cast<size_t>(in.GetLength()));
  // These two must run before the plain soft break is removed. They turn an encoded blank after a
  // break into a real one, which the trim below can then remove at the end of the text.
  ReplaceAll(&text, "=\r\n=09", "\t");
  ReplaceAll(&text, "=\r\n=20", " ");
  ReplaceAll(&text, "=\r\n", "");
  // Trimming comes before the "=XX" decoding, so a final "=20" without a soft break before it
  // survives as a space.
  const size_t end = text.find_last_not_of(" \t");
  text.erase(end == std::string::npos ? 0 : end + 1);

  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      bytes.push_back(text[i]);
      continue;
    }
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      out.Alloc(0);
      return 0;
    }
    bytes.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  StoreBytes(bytes, out);
  return 1;
}

int DecodeMimeWords(CQString& text) {
  std::string source = text.GetString();
  const size_t first = source.find_first_not_of(' ');
  source.erase(0, first == std::string::npos ? source.size() : first);
  std::string result;
  size_t pos = 0;
  for (;;) {
    const size_t start = source.find("=?", pos);
    if (start == std::string::npos) break;
    const size_t mark = source.find('?', start + 2);  // ends the charset
    if (mark == std::string::npos || mark + 2 >= source.size() ||
        source[mark + 2] != '?') {
      break;
    }
    // The search for "?=" starts behind the '?' that follows the letter. In "=?utf-8?Q?=41?=" mark
    // is 7 and payload is 10, so the "?=" at 9 is not taken for the end, which is found at 13.
    const size_t payload = mark + 3;
    const size_t end = source.find("?=", payload);
    if (end == std::string::npos) break;

    result.append(source, pos, start - pos);
    std::string decoded;
    if (DecodeWord(source.substr(start + 2, mark - start - 2), source[mark + 1],
                   source.substr(payload, end - payload), &decoded)) {
      result += decoded;
    } else {
      result.append(source, start, end + 2 - start);
    }
    // Decoded text goes only to `result`, so it is never scanned for further encoded words.
    pos = end + 2;
  }
  result.append(source, pos, std::string::npos);
  text.Assign(result.c_str());
  return 1;
}
