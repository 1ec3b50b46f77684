/*
 * Checks the string class and the byte buffer, above all how they grow, what they do with odd
 * positions and null input, and how they treat Shift_JIS text. Strings keep a capacity that
 * includes room for the NUL; searching, replacing and lower-casing step over double-byte
 * characters so that a trail byte is not taken for an ASCII character. Buffers hold sized bytes
 * without a NUL. The last test dirties freed heap blocks before its steps so that uncleared bytes
 * show up.
 */
#include "base/qstring.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <string>

#include "base/mem_data.h"

namespace {

// A double-byte character whose trail byte is the backslash.
const char kSjisBackslashTrail[] = "\x95\x5C";

TEST(CQStringTest, CapacityFollowsGrowthRules) {
  CQString empty;
  EXPECT_EQ(256, empty.GetCapacity());
  EXPECT_TRUE(empty.IsEmpty());

  CQString abc("abc");
  EXPECT_EQ(259, abc.GetCapacity());
  EXPECT_EQ(3, abc.GetLength());

  CQString s;
  // 255 characters and the NUL fill the 256 bytes exactly. The next character needs 257, and the
  // capacity grows by 256 to 512.
  s.Assign(std::string(255, 'x').c_str());
  EXPECT_EQ(256, s.GetCapacity());
  s.AppendChar('y');
  EXPECT_EQ(512, s.GetCapacity());
  EXPECT_EQ(256, s.GetLength());

  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(512, s.GetCapacity());

  CQString appended("ab");  // capacity 258
  appended.Append(std::string(300, 'z').c_str());
  EXPECT_EQ(302 + 256, appended.GetCapacity());
}

TEST(CQStringTest, AssignAndAppendVariants) {
  CQString s(nullptr);
  EXPECT_STREQ("", s.GetString());
  s.AssignN("abcdef", 3);
  EXPECT_STREQ("abc", s.GetString());
  s.AssignN("ab", 10);
  EXPECT_STREQ("ab", s.GetString());
  // A negative count assigns the whole text here, whereas AppendN below appends nothing for -1.
  s.AssignN("abcdef", -1);
  EXPECT_STREQ("abcdef", s.GetString());
  s.AssignN(nullptr, 2);
  EXPECT_STREQ("", s.GetString());

  s.Assign("ab");
  EXPECT_EQ(4, s.AppendN("cdef", 2));
  EXPECT_EQ(4, s.AppendN("xyz", -1));
  EXPECT_EQ(4, s.AppendN(nullptr, 3));
  s.Append(nullptr);
  s.AppendChar('\0');
  EXPECT_STREQ("abcd", s.GetString());
  EXPECT_STREQ("abcd!?", (s + "!" + CQString("?")).GetString());
}

TEST(CQStringTest, AppendOfItsOwnTextAcrossGrowth) {
  CQString s(std::string(200, 'a').c_str());  // capacity 456
  s.Append(s.GetString());
  // Needs 701 bytes where 456 are available, so the buffer is replaced while the source points
  // into it; the old block must stay readable until the copy is done.
  s.Append(s.GetString() + 100);
  EXPECT_EQ(400 + 300, s.GetLength());
  EXPECT_EQ(std::string(700, 'a'), s.GetString());
  s.Append(s);
  EXPECT_EQ(1400, s.GetLength());
}

TEST(CQStringTest, InsertOnlyWithinText) {
  CQString s("ac");
  EXPECT_EQ(3, s.Insert(1, 'b'));
  // 3 equals the length and appends; 6 and -1 below lie outside the text and leave it as it was,
  // returning the unchanged length.
  EXPECT_EQ(4, s.Insert(3, 'd'));
  EXPECT_EQ(5, s.Insert(0, '_'));
  EXPECT_EQ(5, s.Insert(6, 'x'));
  EXPECT_EQ(5, s.Insert(-1, 'x'));
  EXPECT_STREQ("_abcd", s.GetString());

  CQString full;
  full.Assign(std::string(255, 'x').c_str());
  EXPECT_EQ(256, full.GetCapacity());
  full.Insert(0, 'y');
  EXPECT_EQ(255 + 256, full.GetCapacity());
  EXPECT_EQ('y', full.GetAt(0));
}

TEST(CQStringTest, PositionsOutsideTheTextAreSafe) {
  CQString abc("abc");
  EXPECT_EQ('c', abc.GetAt(2));
  EXPECT_EQ('\0', abc.GetAt(3));
  EXPECT_EQ('\0', abc.GetAt(-1));
  EXPECT_STREQ("bc", abc.Mid(1).GetString());
  EXPECT_STREQ("", abc.Mid(3).GetString());
  EXPECT_STREQ("", abc.Mid(5).GetString());
  EXPECT_STREQ("", abc.Mid(-1).GetString());
  EXPECT_STREQ("b", abc.Mid(1, 1).GetString());
  EXPECT_STREQ("bc", abc.Mid(1, -1).GetString());
  EXPECT_STREQ("ab", abc.Left(2).GetString());
  EXPECT_STREQ("abc", abc.Left(9).GetString());
  EXPECT_EQ(-1, abc.FindChar('a', 4));
  // The terminator itself can be found, at the index equal to the length; start 4 is beyond it.
  EXPECT_EQ(3, abc.FindChar('\0', 0));
  EXPECT_EQ(-1, abc.Find("a", -1));
  EXPECT_EQ(-1, abc.Find(nullptr));
}

TEST(CQStringTest, SearchSkipsTrailBytes) {
  CQString s(kSjisBackslashTrail);
  EXPECT_EQ(-1, s.FindChar('\\'));
  EXPECT_EQ(-1, s.Find("\\"));

  CQString path = CQString("a") + kSjisBackslashTrail + "\\b";
  // The bytes are a, 0x95, 0x5C, backslash, b. Index 2 is a trail byte, so the first real
  // backslash is at 3.
  EXPECT_EQ(3, path.FindChar('\\'));
  EXPECT_EQ(3, path.Find("\\"));
  EXPECT_EQ(4, path.Find("b", 2));
  EXPECT_EQ(0, path.Find("", 0));
}

TEST(CQStringTest, CompareIsUnsignedAndCaseAware) {
  CQString s("abc");
  EXPECT_EQ(0, s.Compare("abc"));
  EXPECT_EQ(-1, s.Compare("abd"));
  EXPECT_EQ(1, s.Compare("ab"));
  EXPECT_EQ(-1, s.Compare("\x81\x40"));  // high bytes sort after ASCII
  EXPECT_EQ(1, s.Compare(nullptr));
  EXPECT_EQ(0, CQString().Compare(nullptr));
  EXPECT_EQ(0, s.CompareNoCase("ABC"));
}

TEST(CQStringTest, TrimRemovesOnlySpaces) {
  // Tabs and line ends stay, and so does the full-width space 0x81 0x40. In "a\r\n " only the
  // final space goes.
  struct Case {
    const char* in;
    const char* trim;
    const char* left;
    const char* right;
  } cases[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t a", "\t a", "\t a", "\t a"},
      {"a\r\n ", "a\r\n", "a\r\n ", "a\r\n"},
      {"\x81\x40x\x81\x40", "\x81\x40x\x81\x40", "\x81\x40x\x81\x40",
       "\x81\x40x\x81\x40"},
      {"   ", "", "", ""},
  };
  for (const Case& c : cases) {
    CQString trim(c.in), left(c.in), right(c.in);
    trim.Trim();
    left.TrimLeft();
    right.TrimRight();
    EXPECT_STREQ(c.trim, trim.GetString()) << c.in;
    EXPECT_STREQ(c.left, left.GetString()) << c.in;
    EXPECT_STREQ(c.right, right.GetString()) << c.in;
  }
}

TEST(CQStringTest, MakeLowerLeavesDoubleByteCharactersAlone) {
  // 0x82 0x60 is the full-width A; 0x83 0x41 has the trail byte 'A'.
  CQString s("AbZ\x82\x60\x83\x41Q");
  // Lower-casing each byte would turn 0x83 0x41 into 0x83 0x61, a different character.
  s.MakeLower();
  EXPECT_STREQ("abz\x82\x60\x83\x41q", s.GetString());
  CQString lone("A\x83");  // a lead byte right before the NUL
  // Stepping two bytes for the lead byte would pass the NUL and run off the text.
  lone.MakeLower();
  EXPECT_STREQ("a\x83", lone.GetString());
}

TEST(CQStringTest, ReplaceOnCharacterBoundaries) {
  // Replaced text is not scanned again: "aab" becomes "ab", which holds the old text anew, yet the
  // count is 1. Matches do not overlap, so "aaaa" has two. The split literals in the last row stop
  // the \x41 escape from absorbing the letter after it.
  struct Case {
    const char* text;
    const char* old_text;
    const char* new_text;
    int count;
    const char* result;
  } cases[] = {
      {"aab", "ab", "b", 1, "ab"},
      {"aaaa", "aa", "a", 2, "aa"},
      {"a,b,c", ",", nullptr, 2, "abc"},
      {"abc", "", "x", 0, "abc"},
      {"abc", nullptr, "x", 0, "abc"},
      {"abc", "abc", "", 1, ""},
      {"\x95\x5C\\", "\\", "/", 1, "\x95\x5C/"},
      {"x\x83\x41"
       "A",
       "A", "b", 1,
       "x\x83\x41"
       "b"},
  };
  for (const Case& c : cases) {
    CQString s(c.text);
    EXPECT_EQ(c.count, s.Replace(c.old_text, c.new_text)) << c.text;
    EXPECT_STREQ(c.result, s.GetString()) << c.text;
  }
}

TEST(CQStringTest, FormatGrowsUntilTheOutputFits) {
  CQString s;
  EXPECT_EQ(5, s.Format("%d-%s", 12, "ab"));
  EXPECT_STREQ("12-ab", s.GetString());
  EXPECT_EQ(256, s.GetCapacity());

  // Output of exactly the capacity leaves no room for the NUL: it must grow.
  std::string fill(256, 'q');
  EXPECT_EQ(256, s.Format("%s", fill.c_str()));
  EXPECT_EQ(fill, s.GetString());
  EXPECT_EQ(512, s.GetCapacity());

  std::string big(5000, 'w');
  // 5000 + 1 + 20 + 1 + 5000 makes 10022 characters, far beyond the present 512, so one extra 256
  // would not do.
  s.Format("%s|%" PRId64 "|%s", big.c_str(), INT64_MIN, big.c_str());
  EXPECT_EQ(big + "|-9223372036854775808|" + big, s.GetString());
}

TEST(CQMemDataTest, ResizeKeepsPrefixAndZeroFills) {
  CQMemData m;
  EXPECT_EQ(0, m.GetSize());
  EXPECT_EQ(nullptr, m.GetData());
  ASSERT_EQ(1, m.SetData("abcd", 4));
  ASSERT_EQ(1, m.Resize(6));
  EXPECT_EQ(0, memcmp(m.GetData(), "abcd\0\0", 6));
  ASSERT_EQ(1, m.Resize(2));
  EXPECT_EQ(0, memcmp(m.GetData(), "ab", 2));
  ASSERT_EQ(1, m.Resize(0));
  EXPECT_EQ(nullptr, m.GetData());
  EXPECT_EQ(0, m.Resize(-1));

  ASSERT_EQ(1, m.SetData(nullptr, 3));
  EXPECT_EQ(0, memcmp(m.GetData(), "\0\0\0", 3));
  ASSERT_EQ(1, m.Alloc(0));
  EXPECT_EQ(0, m.GetSize());
}

TEST(CQMemDataTest, AppendBlocksPlacesBothBlocks) {
  CQMemData m;
  // A null block adds nothing whatever its stated size, and the call still succeeds.
  EXPECT_EQ(1, m.AppendBlocks(nullptr, 5, nullptr, 0));
  EXPECT_EQ(0, m.GetSize());
  ASSERT_EQ(1, m.AppendBlocks("ab", 2, "cde", 3));
  ASSERT_EQ(1, m.AppendBlocks(nullptr, 0, "f", 1));
  CQString text("gh");
  ASSERT_EQ(1, m.AppendString(&text, "i", 1));
  CQMemData other;
  other.SetData("jk", 2);
  ASSERT_EQ(1, m.AppendData(&other));
  // A block taken from the buffer itself.
  ASSERT_EQ(1, m.AppendBlocks(m.GetData(), 2, nullptr, 0));
  ASSERT_EQ(13, m.GetSize());
  EXPECT_EQ(0, memcmp(m.GetData(), "abcdefghijkab", 13));

  CQMemData copy(m);
  // Returns the buffer size, 13, not the two bytes changed; replacing a byte by itself returns 0.
  EXPECT_EQ(13, copy.ReplaceByte('a', 'A'));
  EXPECT_EQ(0, memcmp(copy.GetData(), "AbcdefghijkAb", 13));
  EXPECT_EQ(0, copy.ReplaceByte('b', 'b'));
  EXPECT_EQ(0, CQMemData().ReplaceByte('a', 'b'));
  EXPECT_EQ('a', m.GetData()[0]);

  CQMemData s;
  s.SetString(CQString("xyz"));
  EXPECT_EQ(3, s.GetSize());  // no NUL
}

// Blocks come back from the heap as the last owner left them; each way of
// making a string or buffer must still give exactly its text or zero bytes.
TEST(CQMemDataTest, BlocksTakenAgainFromTheHeapStartClean) {
  // A block of `size` bytes full of 'x', freed just before the step runs, so
  // that the step is likely to be handed that same block.
  auto dirty = [](int size) {
    CQMemData used;
    // The buffer is freed when the lambda returns, which is what puts the block back on the heap.
    ASSERT_EQ(1, used.SetData(std::string(size, 'x').data(), size));
  };
  dirty(256);
  CQString empty;
  EXPECT_EQ(0, empty.GetLength());
  dirty(4);
  CQString exact = CQString::Exact("abc", -1);
  EXPECT_STREQ("abc", exact.GetString());
  dirty(259);
  CQString text("abc");
  EXPECT_STREQ("abc", text.GetString());
  dirty(512);
  text.Append(std::string(300, 'z').c_str());
  EXPECT_EQ("abc" + std::string(300, 'z'), text.GetString());
  dirty(6);
  CQMemData buffer;
  ASSERT_EQ(1, buffer.SetData("abcd", 4));
  dirty(6);
  // Four bytes are kept and the two new ones must be zero, even if the block comes back full of x.
  ASSERT_EQ(1, buffer.Resize(6));
  EXPECT_EQ(0, memcmp(buffer.GetData(), "abcd\0\0", 6));
  dirty(3);
  ASSERT_EQ(1, buffer.SetData(nullptr, 3));
  EXPECT_EQ(0, memcmp(buffer.GetData(), "\0\0\0", 3));
}

}  // namespace
