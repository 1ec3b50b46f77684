#include "base/jcode.h"

#include <cstring>
#include <string>

#include "base/qstring.h"
#include "base/sjis.h"
#include "base/width_fold.h"
#include "platform/charset.h"

namespace {

const BYTE kEsc = 0x1B;
const BYTE kShiftOut = 0x0E;
const BYTE kShiftIn = 0x0F;
const WORD kGetaSjis = 0x81AC;  // the mark for a character without a code
const WORD kGetaJis = 0x222E;

bool IsSjisTrailByte(BYTE b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool IsJisByte(BYTE b) { return b >= 0x21 && b <= 0x7E; }
bool IsEucByte(BYTE b) { return b >= 0xA1 && b <= 0xFE; }
bool IsHalfWidthKana(BYTE b) { return b >= 0xA1 && b <= 0xDF; }

// Row and cell of JIS X 0208 (each + 0x20) to Shift_JIS. Rows 1-94 give the
// lead bytes 0x81-0x9F and 0xE0-0xEF.
WORD JisToSjisCode(BYTE j1, BYTE j2) {
  const BYTE s1 =
      static_cast<BYTE>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
  const BYTE s2 =
      static_cast<BYTE>(j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E));
  return static_cast<WORD>(s1 << 8 | s2);
}

// The inverse of JisToSjisCode for lead bytes 0x81-0x9F and 0xE0-0xEF.
WORD SjisToJisCode(BYTE s1, BYTE s2) {
  const int odd_row = s2 < 0x9F ? 1 : 0;
  const BYTE j1 =
      static_cast<BYTE>(((s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) << 1) - odd_row);
  const BYTE j2 =
      static_cast<BYTE>(s2 - (odd_row ? (s2 > 0x7F ? 0x20 : 0x1F) : 0x7E));
  return static_cast<WORD>(j1 << 8 | j2);
}

// The Shift_JIS code within the JIS rows of an IBM extension character of
// code page 932 (0xFA40-0xFC4B): its NEC-selected twin (0xED40-0xEEFC),
// NEC special character (row 13) or standard character. 0 outside the
// assigned range.
WORD IbmExtensionTwin(BYTE s1, BYTE s2) {
  const int index = (s1 - 0xFA) * 188 + (s2 - 0x40 - (s2 > 0x7F ? 1 : 0));
  static const WORD kSymbols[18] = {
      0x8754, 0x8755, 0x8756, 0x8757, 0x8758,  // Roman numerals I-X
      0x8759, 0x875A, 0x875B, 0x875C, 0x875D,
      0x81CA,                  // not sign
      0xEEFA, 0xEEFB, 0xEEFC,  // broken bar, quotes
      0x878A, 0x8782, 0x8784,  // kabushiki, numero, tel
      0x81E6,                  // because
  };
  if (index < 0 || index > 387) return 0;
  if (index < 10) return static_cast<WORD>(0xEEEF + index);  // small numerals
  if (index < 28) return kSymbols[index - 10];
  // The 360 kanji follow in the same order as at 0xED40.
  const int n = index - 28;
  const int cell = n % 188;
  return static_cast<WORD>((0xED + n / 188) << 8 |
                           (0x40 + cell + (cell >= 0x3F ? 1 : 0)));
}

// The JIS X 0208 code of a Shift_JIS double-byte character, kGetaJis when
// it has none (user-defined and unassigned codes).
WORD JisCodeOf(BYTE s1, BYTE s2) {
  if (s1 >= 0xF0) {
    const WORD twin = IbmExtensionTwin(s1, s2);
    if (twin == 0) return kGetaJis;
    s1 = static_cast<BYTE>(twin >> 8);
    s2 = static_cast<BYTE>(twin & 0xFF);
  }
  return SjisToJisCode(s1, s2);
}

void AppendCode(std::string* out, WORD code) {
  out->push_back(static_cast<char>(code >> 8));
  out->push_back(static_cast<char>(code & 0xFF));
}

// Writer of the 7-bit forms: emits an escape sequence whenever the set of
// the next character differs from the current one.
class JisWriter {
 public:
  enum Set { kAscii, kKanji, kKana };

  explicit JisWriter(std::string* out) : out_(out) {}

  void Put(Set set, BYTE b) {
    Select(set);
    out_->push_back(static_cast<char>(b));
  }
  void PutKanji(WORD code) {
    Select(kKanji);
    AppendCode(out_, code);
  }
  void Finish() { Select(kAscii); }

 private:
  void Select(Set set) {
    if (set == set_) return;
    static const char* const kEscapes[] = {"\x1B(B", "\x1B$B", "\x1B(I"};
    out_->append(kEscapes[set]);
    set_ = set;
  }

  std::string* out_;
  Set set_ = kAscii;
};

// Shift_JIS to the 7-bit JIS form. With `fold_kana` (ISO-2022-JP) the
// half-width katakana are written as their full-width forms, else in the
// katakana set. `text` is NUL-terminated.
std::string SjisToJis(const char* text, bool fold_kana) {
  std::string out;
  JisWriter writer(&out);
  for (const char* p = text; *p != '\0';) {
    const BYTE b = static_cast<BYTE>(p[0]);
    if (b < 0x80) {
      writer.Put(JisWriter::kAscii, b);
      ++p;
    } else if (IsSjisLeadByte(b)) {
      const BYTE trail = static_cast<BYTE>(p[1]);
      if (IsSjisTrailByte(trail)) {
        writer.PutKanji(JisCodeOf(b, trail));
        p += 2;
      } else {
        writer.Put(JisWriter::kAscii, '?');
        ++p;
      }
    } else if (IsHalfWidthKana(b) && fold_kana) {
      BYTE full[2];
      p += FoldHalfWidthKana(p, full);
      writer.PutKanji(SjisToJisCode(full[0], full[1]));
    } else if (IsHalfWidthKana(b)) {
      writer.Put(JisWriter::kKana, static_cast<BYTE>(b - 0x80));
      ++p;
    } else {
      writer.Put(JisWriter::kAscii, '?');
      ++p;
    }
  }
  writer.Finish();
  return out;
}

// Character sets a JIS text may switch to.
enum class JisSet { kAscii, kKana, kKanji, kUnmapped };

// Reads the escape sequence at text[i] (ESC, intermediate bytes 0x20-0x2F,
// one final byte 0x30-0x7E) and updates `set`. Returns the index after it;
// a truncated or broken sequence is skipped up to where it breaks.
size_t ReadEscape(const char* text, size_t length, size_t i, JisSet* set) {
  size_t j = i + 1;
  std::string middle;
  while (j < length && text[j] >= 0x20 && text[j] <= 0x2F) middle += text[j++];
  if (j >= length || text[j] < 0x30 || text[j] > 0x7E) return j;
  const char final_byte = text[j++];
  if (middle == "(") {
    *set = final_byte == 'I' ? JisSet::kKana : JisSet::kAscii;
  } else if (middle == "$" || middle == "$(") {
    const bool jis0208 =
        final_byte == '@' || final_byte == 'B' ||
        (middle == "$(" && (final_byte == 'O' || final_byte == 'Q'));
    *set = jis0208 ? JisSet::kKanji : JisSet::kUnmapped;
  }
  // Announcers (ESC & @) and designations of G1-G3 change nothing.
  return j;
}

std::string JisToSjis(const char* text, size_t length) {
  std::string out;
  JisSet set = JisSet::kAscii;
  bool shifted_out = false;  // SO: half-width katakana until SI
  for (size_t i = 0; i < length;) {
    const BYTE b = static_cast<BYTE>(text[i]);
    if (b == kEsc) {
      i = ReadEscape(text, length, i, &set);
      continue;
    }
    ++i;
    if (b == kShiftOut || b == kShiftIn) {
      shifted_out = b == kShiftOut;
    } else if (b < 0x21 || b == 0x7F) {
      out.push_back(static_cast<char>(b));  // controls and space in any set
    } else if (b >= 0x80) {
      out.push_back(IsHalfWidthKana(b) ? static_cast<char>(b) : '?');
    } else if (shifted_out || set == JisSet::kKana) {
      out.push_back(b <= 0x5F ? static_cast<char>(b + 0x80) : '?');
    } else if (set == JisSet::kAscii) {
      out.push_back(static_cast<char>(b));
    } else if (i < length && IsJisByte(static_cast<BYTE>(text[i]))) {
      const BYTE cell = static_cast<BYTE>(text[i++]);
      AppendCode(&out,
                 set == JisSet::kKanji ? JisToSjisCode(b, cell) : kGetaSjis);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

std::string EucToSjis(const char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length;) {
    const BYTE b = static_cast<BYTE>(text[i]);
    const BYTE next = i + 1 < length ? static_cast<BYTE>(text[i + 1]) : 0;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      i += 1;
    } else if (b == 0x8E && IsHalfWidthKana(next)) {
      out.push_back(static_cast<char>(next));
      i += 2;
    } else if (b == 0x8F && IsEucByte(next) && i + 2 < length &&
               IsEucByte(static_cast<BYTE>(text[i + 2]))) {
      AppendCode(&out, kGetaSjis);  // JIS X 0212
      i += 3;
    } else if (IsEucByte(b) && IsEucByte(next)) {
      AppendCode(&out, JisToSjisCode(b & 0x7F, next & 0x7F));
      i += 2;
    } else {
      out.push_back('?');
      i += 1;
    }
  }
  return out;
}

std::string Utf8ToSjis(const char* text, size_t length) {
  std::string out;
  ConvertCharset(CharsetDirection::kUtf8ToCp932, text, length, &out);
  return out;
}

std::string SjisToUtf8(const char* text, size_t length) {
  std::string out;
  ConvertCharset(CharsetDirection::kCp932ToUtf8, text, length, &out);
  return out;
}

size_t LengthOf(const CQString& text) {
  return static_cast<size_t>(text.GetLength());
}

int Store(CQString& text, const std::string& result) {
  text.Assign(result.c_str());
  return 1;
}

}  // namespace

int DetectKanjiCode(const char* text) {
  if (text == nullptr) return kKanjiSjis;
  if (std::strchr(text, kEsc) != nullptr) return kKanjiJis;
  // Each test below reads at most the bytes up to the first NUL: a byte is
  // passed over only when it is known not to be the terminator.
  const BYTE* p = reinterpret_cast<const BYTE*>(text);
  while (*p != 0) {
    const BYTE b = p[0];
    if (b == 0x8E) {
      if (!IsHalfWidthKana(p[1])) return kKanjiSjis;
      p += 2;
    } else if (b == 0x8F) {
      if (p[1] == 0xFD || p[1] == 0xFE) return kKanjiEuc;
      if (p[1] < 0xA1 || p[1] > 0xFC) return kKanjiSjis;
      if (p[2] == 0xFD || p[2] == 0xFE) return kKanjiEuc;
      if (p[2] <= 0xA0) return kKanjiSjis;
      p += 2;
    } else if (b >= 0x80 && b <= 0xA0) {
      return kKanjiSjis;
    } else if (b >= 0xA1 && b <= 0xDF) {
      if (p[1] >= 0xF0 && p[1] <= 0xFE) return kKanjiEuc;
      p += 1;
    } else if (b >= 0xE0 && b <= 0xFC) {
      if (p[1] <= 0x3F || p[1] == 0x7F || p[1] >= 0xFD) return kKanjiEuc;
      p += 2;
    } else if (b == 0xFD || b == 0xFE) {
      return kKanjiEuc;
    } else {
      p += 1;
    }
  }
  return kKanjiSjis;
}

int CharsetToKanjiCode(const CQString& charset) {
  struct Name {
    const char* name;
    int code;
  };
  static const Name kNames[] = {
      {"us-ascii", kKanjiAscii}, {"shift_jis", kKanjiSjis},
      {"euc-jp", kKanjiEuc},     {"iso-2022-jp", kKanjiJis},
      {"utf-8", kKanjiUtf8},     {"iso-8859-1", kKanjiLatin1},
  };
  if (charset.IsEmpty()) return kKanjiAscii;
  for (const Name& n : kNames) {
    if (CompareNoCaseSjis(charset.GetString(), n.name) == 0) return n.code;
  }
  return kKanjiOther;
}

int IsKanjiByte(BYTE b, int code) {
  if (code == kKanjiSjis) return IsSjisLeadByte(b);
  if (code == kKanjiEuc) return b >= 0x7F ? 1 : 0;
  return 0;
}

int ContainsKanji(const char* text) {
  if (text == nullptr) return 0;
  const int code = DetectKanjiCode(text);
  if (code == kKanjiJis) {
    static const char* const kDoubleByteEscapes[] = {
        "\x1B$@", "\x1B$B", "\x1B$(D", "\x1B$(O", "\x1B$(P", "\x1B$(Q"};
    for (const char* escape : kDoubleByteEscapes) {
      if (std::strstr(text, escape) != nullptr) return 1;
    }
    return 0;
  }
  for (const BYTE* p = reinterpret_cast<const BYTE*>(text); *p != 0; ++p) {
    if (IsKanjiByte(*p, code)) return 1;
  }
  return 0;
}

int ConvertJisToSjis(CQString& text) {
  return Store(text, JisToSjis(text.GetString(), LengthOf(text)));
}

int ConvertEucToSjis(CQString& text) {
  return Store(text, EucToSjis(text.GetString(), LengthOf(text)));
}

int ConvertUtf8ToSjis(CQString& text) {
  return Store(text, Utf8ToSjis(text.GetString(), LengthOf(text)));
}

int ConvertSjisToUtf8(CQString& text) {
  return Store(text, SjisToUtf8(text.GetString(), LengthOf(text)));
}

int ConvertJisToUtf8(CQString& text) {
  const std::string sjis = JisToSjis(text.GetString(), LengthOf(text));
  return Store(text, SjisToUtf8(sjis.data(), sjis.size()));
}

int ConvertEucToUtf8(CQString& text) {
  const std::string sjis = EucToSjis(text.GetString(), LengthOf(text));
  return Store(text, SjisToUtf8(sjis.data(), sjis.size()));
}

int ConvertSjisToJis(CQString& text) {
  return Store(text, SjisToJis(text.GetString(), false));
}

int ConvertSjisToIso2022jp(CQString& text) {
  return Store(text, SjisToJis(text.GetString(), true));
}

int ConvertJisToIso2022jp(CQString& text) {
  const std::string sjis = JisToSjis(text.GetString(), LengthOf(text));
  return Store(text, SjisToJis(sjis.c_str(), true));
}

int ConvertEucToIso2022jp(CQString& text) {
  const std::string sjis = EucToSjis(text.GetString(), LengthOf(text));
  return Store(text, SjisToJis(sjis.c_str(), true));
}

int ConvertUtf8ToIso2022jp(CQString& text) {
  const std::string sjis = Utf8ToSjis(text.GetString(), LengthOf(text));
  return Store(text, SjisToJis(sjis.c_str(), true));
}

int ConvertToSjis(CQString& text) {
  switch (DetectKanjiCode(text.GetString())) {
    case kKanjiEuc:
      return ConvertEucToSjis(text);
    case kKanjiJis:
      return ConvertJisToSjis(text);
    default:
      return 1;
  }
}

int ConvertToIso2022jp(CQString& text) {
  switch (DetectKanjiCode(text.GetString())) {
    case kKanjiEuc:
      return ConvertEucToIso2022jp(text);
    case kKanjiJis:
      return ConvertJisToIso2022jp(text);
    default:
      return ConvertSjisToIso2022jp(text);
  }
}

int ConvertToUtf8(CQString& text) {
  switch (DetectKanjiCode(text.GetString())) {
    case kKanjiEuc:
      return ConvertEucToUtf8(text);
    case kKanjiJis:
      return ConvertJisToUtf8(text);
    default:
      return ConvertSjisToUtf8(text);
  }
}
