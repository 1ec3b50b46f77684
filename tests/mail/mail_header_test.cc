// Addresses, header encoding, the mail tables and the Date header.
#include "mail/mail_header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/mem_data.h"
#include "base/mime_coder.h"
#include "mail/mail_address.h"
#include "mail/mail_error.h"
#include "mail/mail_tables.h"
#include "tests/mail/mail_test_util.h"

namespace {

// Flattens the parsed list into (display name, address) pairs that can be compared as a whole. The
// strings are copied, because the list ends with this function.
std::vector<std::pair<std::string, std::string>> Parse(const char* text) {
  CQPtrList<CQMailAddress> list;
  EXPECT_EQ(1, ParseMailAddressList(text, list));
  std::vector<std::pair<std::string, std::string>> out;
  // GetNext answers the current entry and moves pos on; pos becomes null after the last one.
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    CQMailAddress* a = list.GetNext(pos);
    out.emplace_back(a->display_name.GetString(), a->address.GetString());
  }
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(MailAddressTest, ListsSplitOnlyOutsideQuotesCommentsAndLiterals) {
  struct Case {
    // Commas and semicolons both separate entries. A group label such as "Team:" and a comment in
    // parentheses vanish, as do the blanks around "@". An unclosed quote swallows the rest, so the
    // comma after it no longer splits.
    const char* text;
    // Display name first, then address. A quoted name keeps its outer quotes but loses its
    // backslash escapes; input with separators only gives no entry at all.
    Pairs want;
  } cases[] = {
      {"Taro <taro@a.jp>, \"Last, First\" <lf@a.jp>; bare@a.jp",
       {{"Taro", "taro@a.jp"},
        {"\"Last, First\"", "lf@a.jp"},
        {"", "bare@a.jp"}}},
      {"Team: one@a.jp, two@a.jp;", {{"", "one@a.jp"}, {"", "two@a.jp"}}},
      {"(boss, really) taro @ a.jp", {{"", "taro@a.jp"}}},
      {"\"a\\\"b\" <x@[1.2.3.4]>", {{"\"a\"b\"", "x@[1.2.3.4]"}}},
      {" , ;", {}},
      {"unbalanced \"quote, x@a.jp", {{"", "unbalancedquote, x@a.jp"}}},
      // No line break stays in a mailbox: it goes into SMTP commands.
      {"x@a.jp\nDATA\r", {{"", "x@a.jpDATA"}}},
      {"<y@a.jp\\\n>, z@[1.2\r.3.4]", {{"", "y@a.jp"}, {"", "z@[1.2.3.4]"}}},
      // A lead byte before a line break does not hide it.
      {"w@a.j\xF0\r\n", {{"", "w@a.j\xF0"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(test.want, Parse(test.text));
  }
}

TEST(MailAddressTest, TrailBytesAreNeverSeparatorsOrQuotes) {
  // 0x95 0x5C (a kanji whose trail byte is the backslash) before a quote,
  // and 0x83 0x7C whose trail byte is "|".
  CQString text = Sjis("\"表\" <a@b.jp>, ポ <c@d.jp>");
  Pairs got = Parse(text.GetString());
  // A scan byte by byte would read 0x5C as an escape for the closing quote. The quoted part would
  // then run on and the two mailboxes would not split.
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("\"表\"", Utf8(got[0].first.c_str()));
  EXPECT_EQ("c@d.jp", got[1].second);
}

TEST(MailAddressTest, QuotingHelpers) {
  struct Case {
    const char* in;
    const char* quoted;
  } cases[] = {{"Taro", "\"Taro\""},
               {"\"Taro\"", "\"Taro\""},
               {"a\"b\\c", "\"a\\\"b\\\\c\""},
               {"", ""}};
  // A name that is already quoted must not be quoted twice, inner quotes and backslashes gain a
  // backslash, and an empty name stays empty instead of becoming a pair of quotes.
  for (const Case& test : cases) {
    CQString text(test.in);
    QuoteDisplayName(text);
    EXPECT_STREQ(test.quoted, text.GetString()) << test.in;
  }
  CQString address("a@b");
  EncloseAddress(address);
  EXPECT_STREQ("<a@b>", address.GetString());
  // The second call has to leave the brackets as they are.
  EncloseAddress(address);
  EXPECT_STREQ("<a@b>", address.GetString());
}

// The ISO-2022-JP bytes of every encoded word of a header text.
std::vector<std::string> Words(const CQString& field) {
  std::vector<std::string> words;
  std::string text = field.GetString();
  for (size_t at = 0;
       (at = text.find("=?iso-2022-jp?B?", at)) != std::string::npos;) {
    // Skips the 16 characters of the "=?iso-2022-jp?B?" prefix.
    at += 16;
    // Base64 text contains no question mark, so the first "?=" is the end of this word even when
    // the data ends in "=" padding.
    size_t end = text.find("?=", at);
    CQMemData bytes;
    DecodeBase64Data(text.data() + at, static_cast<int>(end - at), bytes);
    words.emplace_back(reinterpret_cast<const char*>(bytes.GetData()),
                       bytes.GetSize());
  }
  return words;
}

TEST(EncodeHeaderValueTest, LongJapaneseSubjectBecomesCompleteWords) {
  CQString subject = Sjis(
      "現場の安全点検と来週の作業予定について確認をお願いします工程表を添付致し"
      "ました");
  CQString field;
  ASSERT_EQ(1, EncodeHeaderValue("Subject", subject.GetString(), 4, 2, field));
  std::string text = field.GetString();
  EXPECT_EQ(0u, text.find("Subject: =?iso-2022-jp?B?"));
  std::vector<std::string> words = Words(field);
  ASSERT_GT(words.size(), 2u);
  std::string joined;
  for (const std::string& word : words) {
    // Each word opens with the switch to two-byte characters and closes with the three-byte switch
    // back to ASCII, so a reader can decode it without its neighbours.
    EXPECT_EQ(0u, word.find("\x1b$B"));
    EXPECT_EQ(word.size() - 3, word.rfind("\x1b(B"));
    CQString back(word.c_str());
    ConvertJisToSjis(back);
    joined += back.GetString();
  }
  // Equal text after joining shows that no character was cut in two or lost between words.
  EXPECT_EQ(subject.GetString(), joined);
  // Continuation lines start with the folding blank and the word's blank.
  EXPECT_NE(std::string::npos, text.find("?=\r\n  =?iso-2022-jp?B?"));
  // Measures each line without its CR LF; stepping by end + 2 skips that pair, and the last line
  // ends with the text.
  for (size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    EXPECT_LE(end - start, 78u);
  }
}

TEST(EncodeHeaderValueTest, LongHeaderNamesStillGetFifteenByteChunks) {
  CQString value = Sjis("長い名前の見出しでも十五バイト単位で分けます");
  CQString field;
  // The name alone takes 25 characters, which must not shrink the chunks of the value.
  ASSERT_EQ(1, EncodeHeaderValue("X-A-Very-Long-Header-Name", value.GetString(),
                                 4, 2, field));
  for (const std::string& word : Words(field)) {
    EXPECT_LE(word.size(), 15u + 3u);  // plus the closing escape
    // One character needs 8 bytes: 3 for the opening escape, 2 for itself and 3 for the closing
    // escape. A smaller word would carry no text.
    EXPECT_GE(word.size(), 8u);
  }
}

TEST(EncodeHeaderValueTest, HalfWidthKatakanaAloneAreEncodedAsFullWidth) {
  CQString field;
  // ISO-2022-JP has no half-width katakana, so they are widened first. A letter and its voicing
  // mark merge: five half-width characters become the three of "ガイド", and the ASCII rest shares
  // their word.
  ASSERT_EQ(1, EncodeHeaderValue("Subject", Sjis("ｶﾞｲﾄﾞ test").GetString(), 4,
                                 2, field));
  std::vector<std::string> words = Words(field);
  ASSERT_EQ(1u, words.size());
  CQString back(words[0].c_str());
  ConvertJisToSjis(back);
  EXPECT_EQ("ガイド test", Utf8(back));
}

TEST(EncodeHeaderValueTest, AsciiValues) {
  CQString field;
  // An empty name leaves out the "Name: " prefix, and blanks around the value are trimmed.
  ASSERT_EQ(1, EncodeHeaderValue("", "  plain text  ", 4, 2, field));
  EXPECT_STREQ("plain text", field.GetString());
  ASSERT_EQ(1, EncodeHeaderValue("X-Tag", "v1", 4, 2, field));
  EXPECT_STREQ("X-Tag: v1", field.GetString());
  // These tests have no fixture that clears the code, so it is done here.
  ClearMailError();
  EXPECT_EQ(0, EncodeHeaderValue("X", Sjis("日本").GetString(), -1, 2, field));
  EXPECT_EQ(2, g_MailErrorCode);
}

TEST(EncodeHeaderValueTest, LineBreaksNeverEndTheField) {
  CQString field;
  // A line break kept in the value would start a Bcc field of its own. The inner CR LF becomes one
  // blank and the trailing break disappears.
  ASSERT_EQ(1,
            EncodeHeaderValue("Subject", "hi\r\nBcc: v@x.jp\n", 4, 2, field));
  EXPECT_STREQ("Subject: hi Bcc: v@x.jp", field.GetString());
  // 0xF0 can be the first byte of a two-byte character. Code that skips such pairs blindly would
  // step over the line break behind it.
  ASSERT_EQ(1, EncodeHeaderValue("X", "a\xF0\nBcc: v@x.jp", 3, 2, field));
  EXPECT_EQ(std::string::npos, std::string(field.GetString()).find('\n'));
  CQString japanese = Sjis("件名\r\nBcc: v@x.jp");
  ASSERT_EQ(1, EncodeHeaderValue("Subject", japanese.GetString(), 4, 2, field));
  std::string text = field.GetString();
  // Folding may add line breaks here, so each one has to be a CR LF followed by a blank, which
  // continues the field.
  for (size_t at = text.find('\n'); at != std::string::npos;
       at = text.find('\n', at + 1)) {
    EXPECT_EQ("\r\n ", text.substr(at - 1, 3)) << text;
  }
  CQPtrList<CQMailAddress> list;
  // The same rule holds for a line break inside a quoted display name.
  ParseMailAddressList("\"Eve\r\nBcc: x@y.jp\" <e@f.jp>", list);
  ASSERT_EQ(1, EncodeAddressList("To", list, 4, 2, field));
  EXPECT_STREQ("To: \"Eve Bcc: x@y.jp\" <e@f.jp>", field.GetString());
}

TEST(EncodeAddressListTest, NamesBracketsAndFolding) {
  CQPtrList<CQMailAddress> list;
  ParseMailAddressList("Taro <t@a.jp>, b@a.jp", list);
  CQString out;
  ASSERT_EQ(1, EncodeAddressList("To", list, 4, 2, out));
  // The second entry has no name and stands without brackets, while the single address below gets
  // them.
  EXPECT_STREQ("To: \"Taro\" <t@a.jp>,  b@a.jp", out.GetString());

  CQPtrList<CQMailAddress> bare;
  ParseMailAddressList("a@a.jp", bare);
  ASSERT_EQ(1, EncodeAddressList("Cc", bare, 4, 2, out));
  EXPECT_STREQ("Cc:  <a@a.jp>", out.GetString());

  CQPtrList<CQMailAddress> many;
  std::string text;
  // Twelve entries of about 40 characters cannot fit on one line, so folding is forced. The
  // trailing separator adds no thirteenth entry.
  for (int i = 0; i < 12; ++i) {
    text += "Person Number " + std::to_string(i) + " <person" +
            std::to_string(i) + "@example.co.jp>, ";
  }
  ParseMailAddressList(text.c_str(), many);
  ASSERT_EQ(1, EncodeAddressList("To", many, 4, 2, out));
  std::string folded = out.GetString();
  EXPECT_NE(std::string::npos, folded.find("\r\n "));
  for (size_t start = 0, end; start < folded.size(); start = end + 2) {
    end = folded.find("\r\n", start);
    if (end == std::string::npos) end = folded.size();
    EXPECT_LE(end - start, 78u) << folded.substr(start, end - start);
  }
  CQPtrList<CQMailAddress> empty;
  EXPECT_EQ(0, EncodeAddressList("To", empty, 4, 2, out));
}

TEST(MailTablesTest, CharsetsEncodingsAndZones) {
  // Names are matched in any case. Unknown names and null give 0, and an id without an entry gives
  // a null name.
  EXPECT_EQ(4, GetCharsetId("ISO-2022-JP"));
  EXPECT_EQ(0, GetCharsetId("euc-kr"));
  EXPECT_EQ(0, GetCharsetId(nullptr));
  EXPECT_STREQ("utf-8", GetCharsetName(5));
  EXPECT_EQ(nullptr, GetCharsetName(-1));
  EXPECT_EQ(3, GetTransferEncodingId("Quoted-Printable"));
  EXPECT_EQ(0, GetTransferEncodingId("x-uuencode"));
  EXPECT_STREQ("+0900", GetTimeZoneText(99));
  EXPECT_STREQ("-0500", GetTimeZoneText(5));
}

TEST(MailTablesTest, DateCarriesTheMachinesRealOffset) {
  const char* saved = getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv answered; later on, saved only
  // tells whether TZ was set at all.
  std::string old = saved != nullptr ? saved : "";
  struct Case {
    // POSIX zone strings count hours west of Greenwich, so "UTC-9" lies east and prints as +0900.
    // The time is 22:13:20 UTC on 14 November, hence 07:13:20 on the 15th there.
    const char* tz;
    const char* want;
  } cases[] = {
      {"UTC-9", "Date: Wed, 15 Nov 2023 07:13:20 +0900"},
      {"EST5", "Date: Tue, 14 Nov 2023 17:13:20 -0500"},
      {"IST-5:30", "Date: Wed, 15 Nov 2023 03:43:20 +0530"},
      {"UTC0", "Date: Tue, 14 Nov 2023 22:13:20 +0000"},
  };
  for (const Case& test : cases) {
    setenv("TZ", test.tz, 1);
    // Makes the C library take over the changed variable.
    tzset();
    CQString out;
    ASSERT_EQ(1, FormatMailDate(1700000000, 1, out));
    EXPECT_STREQ(test.want, out.GetString()) << test.tz;
  }
  // The environment belongs to the whole process, so later tests need it back. An unset TZ is not
  // the same as an empty one, hence the two branches.
  if (saved != nullptr) {
    setenv("TZ", old.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  CQString out;
  // Time 0 counts as no date and is refused.
  EXPECT_EQ(0, FormatMailDate(0, 1, out));
}

}  // namespace
