#include "base/sjis.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Double-byte characters whose trail bytes look like ASCII: 0x95 0x5C ('\'),
// 0x83 0x7C ('|'), 0x82 0x40 ('@'), 0x83 0x41 ('A'), 0x83 0x61 ('a').
TEST(SjisTest, FindCharNeverMatchesTrailBytes) {
  struct Case {
    const char* text;
    char c;
    int first;  // -1: not found
    int last;
  } cases[] = {
      {"\x95\x5C", '\\', -1, -1},
      {"\x83\x7C|", '|', 2, 2},
      {"@\x82\x40@", '@', 0, 3},
      {"\x83\x41\x83\x41", 'A', -1, -1},
      {"a\x83\x61", 'a', 0, 0},
      {"\xB6\\", '\\', 1, 1},    // half-width katakana is a single byte
      {"ab\x95", '\x95', 2, 2},  // lone lead byte before the NUL
      {"\x95", '\\', -1, -1},
      // A lead byte before a byte that is no trail byte stands alone.
      {"\x81<\x81<", '<', 1, 3},
      {"a\xE0/b", '/', 2, 2},
      {"", 'a', -1, -1},
  };
  for (const Case& c : cases) {
    const char* first = FindCharSjis(c.text, c.c);
    const char* last = FindLastCharSjis(c.c, c.text);
    EXPECT_EQ(c.first, first ? first - c.text : -1) << c.text;
    EXPECT_EQ(c.last, last ? last - c.text : -1) << c.text;
  }
  const char* text = "a\x95\x5C";
  EXPECT_EQ(text + 3, FindCharSjis(text, '\0'));
  EXPECT_EQ(text + 3, FindLastCharSjis('\0', text));
  EXPECT_EQ(nullptr, FindCharSjis(nullptr, 'a'));
  EXPECT_EQ(nullptr, FindLastCharSjis('a', nullptr));
}

TEST(SjisTest, FindTextStartsOnCharacterBoundaries) {
  struct Case {
    const char* text;
    const char* pattern;
    int at;  // -1: not found
  } cases[] = {
      {"\x95\x5C\\n", "\\n", 2},
      {"\x95\x5Cn", "\\n", -1},
      {"\x83\x41"
       "A",
       "A", 2},
      {"\x83\x41\x83\x41", "\x41\x83", -1},
      {"x\x83\x41\x83\x41", "\x83\x41", 1},
      {"abc", "", 0},
      {"", "", -1},
      {"", "a", -1},
      {"ab", "abc", -1},
      {"a\x95", "\x95", 1},
      {"a\x95", "\x95\x5C", -1},  // never reads past the NUL
      // Patterns that begin with a byte below any trail byte (the template
      // markers) after double-byte text and lone lead bytes.
      {"\x83\x41\x95\x5C/#x#/", "/#", 4},
      {"\x83\x41\x81/#", "/#", 3},
      {"\x95\x5C%/", "%/", 2},
      {"\x95\x5C?", "?/", -1},
  };
  for (const Case& c : cases) {
    const char* found = FindTextSjis(c.text, c.pattern);
    EXPECT_EQ(c.at, found ? found - c.text : -1)
        << c.text << " / " << c.pattern;
  }
  EXPECT_EQ(nullptr, FindTextSjis(nullptr, "a"));
  EXPECT_EQ(nullptr, FindTextSjis("a", nullptr));
}

TEST(SjisTest, CompareNoCaseFoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"ABC", "abc", 0},
      {"Name", "NAME", 0},
      {"abc", "abd", -1},
      {"abd", "ABC", 1},
      {"ab", "abc", -1},
      {"abc", "AB", 1},
      {"\x82\x60", "\x82\x81", -1},  // full-width A and a differ
      {"\x83\x41", "\x83\x61", -1},  // trail bytes 'A' and 'a' are not folded
      {"[", "a", -1},                // '[' < 'a' once 'A'-'Z' are folded
      {"_", "A", -1},
      {"\xB1", "a", 1},  // unsigned order
      {nullptr, nullptr, 0},
      {nullptr, "", 0},
      {"", nullptr, 0},
      {nullptr, "a", -1},
      {"a", nullptr, 1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, CompareNoCaseSjis(c.a, c.b))
        << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
  }
}

TEST(SjisTest, TruncateNeverCutsACharacterOrCrLf) {
  struct Case {
    int max;
    const char* in;
    const char* out;
  } cases[] = {
      {4,
       "ab\x88\x9F"
       "c",
       "ab\x88\x9F"},
      {3,
       "ab\x88\x9F"
       "c",
       "ab"},
      {2, "a\r\nb", "a"},
      {3, "a\r\nb", "a\r\n"},
      {2, "a\rb", "a"},  // a CR in the last place is left out
      {3, "a\rbc", "a\rb"},
      {5, "abc", "abc"},
      {3, "abc", "abc"},
      {0, "abc", ""},
      {-1, "abc", ""},
      {3, "", ""},
      {1, "\xB1\xB2", "\xB1"},  // half-width katakana are single bytes
  };
  for (const Case& c : cases) {
    CQString out("previous");
    TruncateSjis(c.max, CQString(c.in), out);
    EXPECT_STREQ(c.out, out.GetString()) << c.max << " " << c.in;
  }
  CQString same("ab\x88\x9F");
  TruncateSjis(3, same, same);
  EXPECT_STREQ("ab", same.GetString());
}

TEST(SjisTest, FormatThousandsGroupsDigits) {
  struct Case {
    INT64 n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {-999, "-999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {-999999, "-999,999"},
      {1234567, "1,234,567"},
      {100000, "100,000"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) {
    CQString out;
    FormatThousands(c.n, out);
    EXPECT_STREQ(c.text, out.GetString());
  }
}

TEST(SjisTest, IsNumericText) {
  struct Case {
    int length;
    const char* text;
    int result;
  } cases[] = {
      {0, "123", 1}, {0, "-", 1},   {0, "+1,2.3.4", 1}, {0, "1,,2..", 1},
      {0, "1-", 0},  {0, "1+2", 0}, {0, ".5", 0},       {0, ",5", 0},
      {0, "1 2", 0}, {0, "", 0},    {0, nullptr, 0},    {2, "12x", 1},
      {3, "12x", 0}, {5, "12", 0},  // stops at the NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, IsNumericText(c.length, c.text))
        << c.length << " " << (c.text ? c.text : "(null)");
  }
}

}  // namespace
