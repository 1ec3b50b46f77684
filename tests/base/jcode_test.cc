#include "base/jcode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "base/qstring.h"
#include "base/width_fold.h"

namespace {

typedef int (*Conversion)(CQString&);

std::string Convert(Conversion conversion, const std::string& in) {
  CQString text(in.c_str());
  EXPECT_EQ(1, conversion(text));
  return text.GetString();
}

// A second opinion from the C library for the cells it covers; empty when
// it refuses the text.
std::string LibraryConvert(const char* to, const char* from,
                           const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char buffer[64];
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buffer;
  size_t ol = sizeof(buffer);
  size_t result = iconv(cd, &ip, &il, &op, &ol);
  if (result != static_cast<size_t>(-1)) {
    result = iconv(cd, nullptr, nullptr, &op, &ol);
  }
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return "";
  return std::string(buffer, op);
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

bool IsLead(int b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrail(int b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

const std::string kEscKanji = "\x1B$B";
const std::string kEscAscii = "\x1B(B";
const std::string kEscKana = "\x1B(I";

TEST(JcodeTest, DetectKanjiCode) {
  struct Case {
    std::string text;
    int code;
  };
  const Case cases[] = {
      {"plain ascii", kKanjiSjis},
      {"", kKanjiSjis},
      {"abc\x1B(Bdef", kKanjiJis},
      {"\xA4\xA2\xA4\xF3", kKanjiEuc},  // 0xF3 after 0xA1-0xDF
      {"\x82\xA0", kKanjiSjis},         // 0x80-0xA0 only in Shift_JIS
      {"\x8E\x40", kKanjiSjis},         // 0x8E not before a kana byte
      {"\x8E\xB1\xA4\xF3", kKanjiEuc},  // EUC kana pair passed
      {"\x8F\xFD", kKanjiEuc},
      {"\x8F\xB0\xFE", kKanjiEuc},
      {"\x8F\xB0\xA0", kKanjiSjis},
      {"\x8F\xB0", kKanjiSjis},  // third byte is the end
      {"\xE0\x3F", kKanjiEuc},
      {"\xE0\x7F", kKanjiEuc},
      {"\x93\xFA\x96\x7B", kKanjiSjis},  // Shift_JIS "nihon"
      {"\xC6\xFC\xCB\xDC", kKanjiEuc},   // EUC-JP "nihon"
      {"\xB0\xA1\xB0\xA1", kKanjiSjis},  // ambiguous pairs only
      {"\xE0", kKanjiEuc},               // lone lead byte before NUL
      {"\xFE", kKanjiEuc},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectKanjiCode(c.text.c_str()), c.code) << c.text;
  }
  EXPECT_EQ(DetectKanjiCode(nullptr), kKanjiSjis);
}

TEST(JcodeTest, CharsetToKanjiCode) {
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"", kKanjiAscii},
      {"US-ASCII", kKanjiAscii},
      {"Shift_JIS", kKanjiSjis},
      {"SHIFT_JIS", kKanjiSjis},
      {"euc-jp", kKanjiEuc},
      {"ISO-2022-JP", kKanjiJis},
      {"UTF-8", kKanjiUtf8},
      {"iso-8859-1", kKanjiLatin1},
      {"windows-31j", kKanjiOther},
      {"utf8", kKanjiOther},
      {"iso-2022-jp-2", kKanjiOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetToKanjiCode(CQString(c.name)), c.code) << c.name;
  }
}

TEST(JcodeTest, KanjiBytesAndContainsKanji) {
  EXPECT_TRUE(IsKanjiByte(0x81, kKanjiSjis));
  EXPECT_FALSE(IsKanjiByte(0xA1, kKanjiSjis));
  EXPECT_TRUE(IsKanjiByte(0x7F, kKanjiEuc));
  EXPECT_FALSE(IsKanjiByte(0x81, kKanjiJis));

  struct Case {
    std::string text;
    int contains;
  };
  const Case cases[] = {
      {"Subject: hello", 0},
      {"\xB1\xB2\xB3", 0},                   // half-width kana
      {"\x93\xFA\x96\x7B", 1},               // Shift_JIS
      {kEscKanji + "F|K\\" + kEscAscii, 1},  // JIS X 0208
      {"\x1B$(Qx" + kEscAscii, 1},           // JIS X 0213
      {kEscKana + "12" + kEscAscii, 0},      // JIS kana only
      {"\xA4\xA2\xA4\xF3", 1},               // EUC-JP
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContainsKanji(c.text.c_str()), c.contains) << c.text;
  }
  EXPECT_EQ(ContainsKanji(nullptr), 0);
}

// Every cell of the 94 rows goes to ISO-2022-JP and back unchanged, and
// where the C library knows the cell it writes the same bytes.
TEST(JcodeTest, EveryJisCellRoundTripsThroughIso2022jp) {
  int checked_by_library = 0;
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      const int j1 = row + 0x20, j2 = cell + 0x20;
      const std::string euc = Bytes({j1 | 0x80, j2 | 0x80});
      const std::string sjis = Convert(ConvertEucToSjis, euc);
      ASSERT_EQ(sjis.size(), 2u);
      ASSERT_TRUE(IsLead(static_cast<BYTE>(sjis[0])));

      const std::string jis = Convert(ConvertSjisToIso2022jp, sjis);
      ASSERT_EQ(jis, kEscKanji + Bytes({j1, j2}) + kEscAscii)
          << row << "-" << cell;
      EXPECT_EQ(Convert(ConvertJisToSjis, jis), sjis) << row << "-" << cell;

      const std::string reference =
          LibraryConvert("ISO-2022-JP", "EUC-JP", euc);
      if (!reference.empty()) {
        ++checked_by_library;
        EXPECT_EQ(jis, reference) << row << "-" << cell;
      }
    }
  }
  EXPECT_EQ(checked_by_library, 6879);  // every assigned JIS X 0208 cell
}

// 6879 JIS X 0208 + 83 NEC row 13 + 374 NEC-selected + 388 IBM extension
// + 1880 user-defined codes convert; a code that comes back different is a
// twin of the same character.
TEST(JcodeTest, EveryCp932CodeRoundTripsThroughUtf8) {
  int mapped = 0, twins = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLead(lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrail(trail)) continue;
      const std::string sjis = Bytes({lead, trail});
      const std::string utf8 = Convert(ConvertSjisToUtf8, sjis);
      if (utf8 == "?") continue;
      ++mapped;
      const std::string back = Convert(ConvertUtf8ToSjis, utf8);
      if (back != sjis) {
        ++twins;
        EXPECT_EQ(Convert(ConvertSjisToUtf8, back), utf8)
            << std::hex << lead << trail;
      }
    }
  }
  EXPECT_EQ(mapped, 9604);
  EXPECT_EQ(twins, 398);
}

// The IBM extensions have no JIS row: they travel as their NEC-selected or
// standard twin and arrive as a code of the same character.
TEST(JcodeTest, IbmExtensionsSurviveIso2022jp) {
  for (int lead = 0xFA; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrail(trail) || (lead == 0xFC && trail > 0x4B)) continue;
      const std::string sjis = Bytes({lead, trail});
      const std::string jis = Convert(ConvertSjisToIso2022jp, sjis);
      const std::string back = Convert(ConvertJisToSjis, jis);
      EXPECT_EQ(Convert(ConvertSjisToUtf8, back),
                Convert(ConvertSjisToUtf8, sjis))
          << std::hex << lead << trail;
    }
  }
}

TEST(JcodeTest, HalfWidthKanaBecomeFullWidthInIso2022jp) {
  // ka+voiced, ha+semi-voiced, u+voiced, a+voiced (not merged), small tsu.
  const std::string half = "\xB6\xDE\xCA\xDF\xB3\xDE\xB1\xDE\xAF";
  const std::string full = "\x83\x4B\x83\x70\x83\x94\x83\x41\x81\x4A\x83\x62";
  const std::string jis = Convert(ConvertSjisToIso2022jp, "x" + half);
  EXPECT_EQ(jis.find(kEscKana), std::string::npos);
  for (char c : jis) EXPECT_LT(static_cast<BYTE>(c), 0x80);
  EXPECT_EQ(Convert(ConvertJisToSjis, jis), "x" + full);

  // The general JIS form keeps them half-width.
  const std::string general = Convert(ConvertSjisToJis, half);
  EXPECT_EQ(general.substr(0, 3), kEscKana);
  EXPECT_EQ(Convert(ConvertJisToSjis, general), half);
  EXPECT_EQ(Convert(ConvertJisToIso2022jp, general),
            Convert(ConvertSjisToIso2022jp, full));
}

TEST(JcodeTest, Iso2022jpReturnsToAsciiBeforeLineEnds) {
  const std::string sjis = "\x93\xFA\x96\x7B\r\n\x8C\xEA";
  EXPECT_EQ(
      Convert(ConvertSjisToIso2022jp, sjis),
      kEscKanji + "F|K\\" + kEscAscii + "\r\n" + kEscKanji + "8l" + kEscAscii);
  // User-defined characters have no JIS code: the geta mark stands in.
  EXPECT_EQ(Convert(ConvertSjisToIso2022jp, "\xF0\x40"),
            kEscKanji + "\x22\x2E" + kEscAscii);
}

// Malformed or foreign JIS input: truncated escapes are dropped, stray bytes
// become '?', unmappable double-byte sets the geta mark.
TEST(JcodeTest, ReadsMalformedJis) {
  struct Case {
    std::string jis;
    std::string sjis;
  };
  const Case cases[] = {
      {kEscKanji + "0!" + kEscAscii + "abc",
       "\x88\x9F"
       "abc"},
      {"abc\x1B", "abc"},
      {"abc\x1B$", "abc"},
      {"abc\x1B$(", "abc"},
      {"a\x1B\nb", "a\nb"},
      {kEscKanji + "0", "?"},
      {kEscKanji + "0!\r\n0!", "\x88\x9F\r\n\x88\x9F"},
      {"\x1B(J~\x1B(B", "~"},
      {"\x0E"
       "1\x0F"
       "1",
       "\xB1"
       "1"},
      {kEscKana + "1_`" + kEscAscii, "\xB1\xDF?"},
      {"\x1B$(D0!" + kEscAscii, "\x81\xAC"},
      {"\x1B$)C" + kEscKanji + "0!", "\x88\x9F"},
      {"\x1B&@" + kEscKanji + "0!", "\x88\x9F"},
      {"\xB1\x80", "\xB1?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(ConvertJisToSjis, c.jis), c.sjis) << c.jis;
  }
}

TEST(JcodeTest, ReadsEucJp) {
  struct Case {
    std::string euc;
    std::string sjis;
  };
  const Case cases[] = {
      {"\xC6\xFC\xCB\xDC a", "\x93\xFA\x96\x7B a"},
      {"\x8E\xB1", "\xB1"},
      {"\x8F\xB0\xA1", "\x81\xAC"},  // JIS X 0212
      {"a\xB0", "a?"},
      {"\x8E", "?"},
      {"\x8F\xB0", "??"},
      {"\x80\xFF", "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(ConvertEucToSjis, c.euc), c.sjis) << c.euc;
  }
  EXPECT_EQ(Convert(ConvertEucToUtf8, "\xC6\xFC\xCB\xDC"), "日本");
  EXPECT_EQ(Convert(ConvertJisToUtf8, kEscKanji + "F|K\\" + kEscAscii), "日本");
}

// Conversions through the platform never stop at a bad character.
TEST(JcodeTest, Utf8ConversionsReplaceAndGoOn) {
  struct Case {
    Conversion conversion;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {ConvertUtf8ToSjis, "日本ｱ①～", "\x93\xFA\x96\x7B\xB1\x87\x40\x81\x60"},
      {ConvertUtf8ToSjis,
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},  // no code
      {ConvertUtf8ToSjis,
       "a\xFF"
       "b",
       "a?b"},                                 // invalid
      {ConvertUtf8ToSjis, "a\xE3\x81", "a?"},  // truncated
      {ConvertSjisToUtf8, "\x93\xFA\x96\x7B\xB1", "日本ｱ"},
      {ConvertSjisToUtf8,
       "a\x80"
       "b\xFD",
       "a?b?"},
      {ConvertSjisToUtf8, "a\x82", "a?"},
      {ConvertUtf8ToIso2022jp, "日本ｶﾞ", kEscKanji + "F|K\\%," + kEscAscii},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.conversion, c.in), c.out) << c.in;
  }
}

TEST(JcodeTest, ConvertByDetectedCode) {
  const std::string sjis = "\x93\xFA\x96\x7B";
  const std::string euc = "\xC6\xFC\xCB\xDC";
  const std::string jis = kEscKanji + "F|K\\" + kEscAscii;
  for (const std::string& text : {sjis, euc, jis}) {
    EXPECT_EQ(Convert(ConvertToSjis, text), sjis);
    EXPECT_EQ(Convert(ConvertToIso2022jp, text), jis);
    EXPECT_EQ(Convert(ConvertToUtf8, text), "日本");
  }
  EXPECT_EQ(Convert(ConvertToIso2022jp, "plain"), "plain");
}

}  // namespace

namespace {

std::string Fold(void (*fold)(const char*, CQString&), const std::string& in) {
  CQString out("stale");
  fold(in.c_str(), out);
  return out.GetString();
}

// Each printable ASCII byte becomes the full-width form U+FF01-U+FF5E of
// the same character, except the four the system writes otherwise.
TEST(WidthFoldTest, AsciiBecomesFullWidth) {
  for (int b = 0x20; b <= 0x7E; ++b) {
    const std::string full =
        Fold(ToFullWidth, std::string(1, static_cast<char>(b)));
    ASSERT_EQ(full.size(), 2u) << b;
    const std::string utf8 = Convert(ConvertSjisToUtf8, full);
    std::string expected;
    switch (b) {
      case ' ':
        expected = "\u3000";
        break;  // ideographic space
      case '"':
        expected = "\u2033";
        break;  // double prime
      case '\'':
        expected = "\u2032";
        break;  // prime
      case '\\':
        expected = "\uFFE5";
        break;  // full-width yen sign
      default: {
        const int code = 0xFF00 + b - 0x20;  // U+FF01..U+FF5E as UTF-8
        expected =
            Bytes({0xEF, 0xBC + ((code >> 6) & 1), 0x80 | (code & 0x3F)});
      }
    }
    EXPECT_EQ(utf8, expected) << static_cast<char>(b);
  }
}

TEST(WidthFoldTest, ToFullWidthKanaAndUnchangedBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\xB6\xDE", "\x83\x4B"},          // ka + voiced: ga
      {"\xCA\xDF", "\x83\x70"},          // ha + semi-voiced: pa
      {"\xB1\xDE", "\x83\x41\x81\x4A"},  // a + voiced: not merged
      {"\xB3\xDE", "\x83\x94"},          // u + voiced: vu
      {"\xB6\xDF", "\x83\x4A\x81\x4B"},  // ka + semi-voiced
      {"\xDE\xDF", "\x81\x4A\x81\x4B"},  // marks alone
      {"\xA1\xA6\xAF\xB0\xDD", "\x81\x42\x83\x92\x83\x62\x81\x5B\x83\x93"},
      {"\x95\x5C\x83\x41",
       "\x95\x5C\x83\x41"},  // trail bytes '\\' and 'A' kept
      {"\t\r\n\x7F\x80\xA0\xFD\xFF", "\t\r\n\x7F\x80\xA0\xFD\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fold(ToFullWidth, c.in), c.out) << c.in;
  EXPECT_EQ(Fold(ToFullWidth, ""), "");
  CQString out("stale");
  ToFullWidth(nullptr, out);
  EXPECT_STREQ(out.GetString(), "");
}

TEST(WidthFoldTest, SearchForm) {
  const std::string kLowerAbc = "\x82\x81\x82\x82\x82\x83";
  const std::string kHyphen = "\x81\x7C";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Abc-1", kLowerAbc + kHyphen + "\x82\x50"},
      {"a\tb\r\nc", kLowerAbc},
      {"\x82\x60\x82\x61\x82\x62", kLowerAbc},  // full-width ABC
      {"\x83\x52\x81\x5B\x83\x68", "\x83\x52" + kHyphen + "\x83\x68"},  // ko-do
      {"\xBA\xB0\xC4\xDE", "\x83\x52" + kHyphen + "\x83\x68"},  // half-width
      {"\x95\x5C", "\x95\x5C"},
      {"a\x82", "\x82\x81"},  // lone lead
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fold(NormalizeSearchText, c.in), c.out) << c.in;
  }
  // Lowering alone keeps only double-byte characters.
  EXPECT_EQ(Fold(LowerFullWidthLatin, "x\x82\x60y\x82\x79\x81\x5B"),
            "\x82\x81\x82\x9A\x81\x5B");
}

}  // namespace
