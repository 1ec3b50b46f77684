/*
 * Runs the URL, Base64, quoted-printable and MIME word coders over tables of input and compares
 * the exact bytes that come out. The text coders change or append to a CQString, while the Base64
 * and quoted-printable decoders fill a CQMemData, which may hold NUL bytes and is turned into a
 * std::string by Text() for the comparison. Table rows start from fresh objects, so no row depends
 * on the one before it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/mem_data.h"
#include "base/mime_coder.h"
#include "base/qstring.h"
#include "base/url_code.h"

namespace {

// Passing the size along keeps a NUL in the middle from ending the text. The empty literal stands
// in for a null GetString(), which std::string must not be given.
std::string Text(const CQMemData& data) {
  return std::string(data.GetString() ? data.GetString() : "",
                     static_cast<size_t>(data.GetSize()));
}

std::string Repeat(const std::string& s, int n) {
  std::string result;
  while (n-- > 0) result += s;
  return result;
}

// Starts at 1 because the callers hand the bytes to CQString as a C string, which a zero byte
// would end.
std::string AllBytes() {
  std::string s;
  for (int b = 1; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

TEST(UrlCodeTest, Encode) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A percent sign is doubled instead of becoming %25, a space becomes a plus, and hex digits are
  // lower case. The bytes 0x95 0x5C form one Shift_JIS character but are escaped one by one.
  const Case cases[] = {
      {"100%", "100%%"},
      {"a b&c=d", "a+b%26c%3dd"},
      {"Az09-._~/", "Az09-._%7e%2f"},
      {"\x95\x5C", "%95%5c"},
      {"", ""},
  };
  for (const Case& c : cases) {
    CQString text(c.in.c_str());
    EXPECT_EQ(UrlEncode(text), 1);
    EXPECT_STREQ(text.GetString(), c.out.c_str()) << c.in;
  }
}

// Malformed escapes end the text or take what hex digits there are; none
// reads past the end.
TEST(UrlCodeTest, Decode) {
  struct Case {
    std::string in;
    std::string out;
  };
  // In "ab%4Gc" the 4 gives byte 4, the G is used up with the escape, and decoding goes on at c.
  // An escape without a hex digit, or one of value zero, ends the text. That row's literal is
  // split because \x04c would be read as a single escape.
  const Case cases[] = {
      {"a+b%41", "a bA"},
      {"100%%", "100%"},
      {"%4a%4A%e3", "JJ\xE3"},
      {"ab%", "ab"},
      {"ab%4", "ab\x04"},
      {"ab%4G", "ab\x04"},
      {"ab%4Gc",
       "ab\x04"
       "c"},
      {"x%zzy", "x"},
      {"x%00y", "x"},
      {"%", ""},
  };
  for (const Case& c : cases) {
    CQString text(c.in.c_str());
    EXPECT_EQ(UrlDecode(text), 1);
    EXPECT_EQ(std::string(text.GetString()), c.out) << c.in;
  }
}

// A plus or percent sign left raw by the encoder would come back as a space or start an escape, so
// both must survive the trip.
TEST(UrlCodeTest, EveryByteRoundTrips) {
  CQString text(AllBytes().c_str());
  UrlEncode(text);
  UrlDecode(text);
  EXPECT_EQ(std::string(text.GetString()), AllBytes());
}

TEST(Base64Test, Encode) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},        {"a", "YQ=="},          {"ab", "YWI="},
      {"abc", "YWJj"}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    // The text already in place shows that the encoder appends: "a" gives "x:YQ==".
    CQString out("x:");
    EXPECT_EQ(EncodeBase64(c.in, static_cast<int>(strlen(c.in)), out), 1);
    EXPECT_EQ(std::string(out.GetString()), std::string("x:") + c.out);
  }
  CQString out;
  EXPECT_EQ(EncodeBase64(nullptr, 3, out), 0);
}

// Where the line breaks fall: every line 76 characters, a line that ends
// with the data still followed by CRLF, text already in out counted in the
// first line, a last short group never followed by a break.
TEST(Base64Test, FoldedLines) {
  struct Case {
    int length;
    const char* prefix;
    std::string tail;  // what follows the first 76 characters of out
  };
  const std::string data(200, 'x');
  const std::string k4 = "eHh4";  // one full group of "xxx"
  // 57 bytes are 19 groups of 3 and give 19 * 4 = 76 characters, one full line; the 58th byte
  // starts the next line as eA==. With a 20-character prefix 56 characters are left, which 56 / 4
  // * 3 = 42 bytes fill.
  const Case cases[] = {
      {57, "", "\r\n"},
      {58, "", "\r\neA=="},
      {114, "", "\r\n" + Repeat(k4, 19) + "\r\n"},
      {42, "Subject: 1234567890_", "\r\n"},  // 20 + 56 characters
      {43, "Subject: 1234567890_", "\r\neA=="},
  };
  for (const Case& c : cases) {
    CQString out(c.prefix);
    EXPECT_EQ(EncodeBase64Folded(data.data(), c.length, out), 1);
    const std::string text = out.GetString();
    // substr(76) throws on a shorter text, so the length is asserted first.
    ASSERT_GE(text.size(), 76u) << c.length;
    EXPECT_EQ(text.substr(76), c.tail) << c.length;
    EXPECT_EQ(text.find("\r\n"), 76u) << c.length;
  }

  CQString lines;
  EncodeBase64Lines(CQString("abc"), lines);
  EXPECT_STREQ(lines.GetString(), "YWJj");
}

TEST(Base64Test, DecodeRoundTripAndLineBreaks) {
  const std::string data = AllBytes() + AllBytes();
  CQString folded;
  EncodeBase64Folded(data.data(), static_cast<int>(data.size()), folded);
  // Without a break in the text, the round trip would not show that the decoder skips CR and LF.
  ASSERT_NE(std::string(folded.GetString()).find("\r\n"), std::string::npos);
  CQMemData decoded;
  EXPECT_EQ(DecodeBase64(folded, decoded), 1);
  EXPECT_EQ(Text(decoded), data);

  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Zm9v\r\nYmFy\r\n", "foobar"},
      {"Zm8=", "fo"},
      {"Zg==", "f"},
      {"Zm9vYg", "foo"},  // incomplete last group dropped
      {"Y", ""},
      {"!!!!", std::string(3, '\0')},  // outside the alphabet counts as 0
      {"=A==", std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    CQMemData out;
    // Old content must be gone even when nothing is decoded, as for "Y".
    out.SetData("stale", 5);
    EXPECT_EQ(DecodeBase64(CQString(c.in.c_str()), out), 1);
    EXPECT_EQ(Text(out), c.out) << c.in;
  }
}

// The decoder reads only the given length: an exact-size heap block with
// no terminator lets the address sanitizer catch any read beyond it.
TEST(Base64Test, DecodeReadsOnlyTheGivenLength) {
  for (const std::string text : {"Zm9vYmE", "Zm9=", "Z", "Zm9vYmFy\r"}) {
    std::unique_ptr<char[]> block(new char[text.size()]);
    memcpy(block.get(), text.data(), text.size());
    CQMemData out;
    EXPECT_EQ(DecodeBase64Data(block.get(), static_cast<int>(text.size()), out),
              1);
  }
  CQMemData out;
  // Null counts as empty input here and succeeds, whereas EncodeBase64 answers null with 0.
  EXPECT_EQ(DecodeBase64Data(nullptr, 4, out), 1);
  EXPECT_EQ(out.GetSize(), 0);
}

TEST(QuotedPrintableTest, Decode) {
  struct Case {
    std::string in;
    int result;
    std::string out;
  };
  // An equals sign before CRLF joins the lines, but before a bare LF it is an error. Blanks at the
  // end of the text are dropped, while the one before an inner CRLF stays.
  const Case cases[] = {
      {"a=3Db", 1, "a=b"},
      {"=e3=81=82", 1, "\xE3\x81\x82"},
      {"ab=\r\ncd", 1, "abcd"},
      {"ab=\r\n=09c", 1, "ab\tc"},
      {"ab=\r\n=20c", 1, "ab c"},
      {"line \r\nend \t ", 1, "line \r\nend"},
      {"under_score", 1, "under_score"},
      {"", 1, ""},
      {"a=", 0, ""},
      {"a=4", 0, ""},
      {"a=G1", 0, ""},
      {"a=\nb", 0, ""},
  };
  for (const Case& c : cases) {
    CQMemData out;
    EXPECT_EQ(DecodeQuotedPrintable(CQString(c.in.c_str()), out), c.result)
        << c.in;
    if (c.result) {
      EXPECT_EQ(Text(out), c.out) << c.in;
    }
  }
}

TEST(MimeWordsTest, Decode) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Decoded words come out as Shift_JIS whatever charset they name: the UTF-8 bytes E6 97 A5
  // become 93 FA.
  const std::string kNihonGo = "\x93\xFA\x96\x7B \x8C\xEA";
  const Case cases[] = {
      // Two iso-2022-jp words; the space between them stays.
      {"=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= =?iso-2022-jp?B?GyRCOGwbKEI=?=",
       kNihonGo},
      {"=?ISO-2022-JP?b?GyRCRnxLXBsoQg==?=",
       "=?ISO-2022-JP?b?GyRCRnxLXBsoQg==?="},
      {"  Re: =?us-ascii?Q?a=3Db_c?= tail", "Re: a=b c tail"},
      {"=?UTF-8?Q?=E6=97=A5_x?=", "\x93\xFA x"},
      {"=?shift_jis?B?k/qWew==?=", "\x93\xFA\x96\x7B"},
      {"=?us-ascii?B?YQBi?=", "a b"},  // NUL becomes a space
      {"=?euc-jp?B?xvzL3A==?=", "=?euc-jp?B?xvzL3A==?="},
      {"=?koi8-r?Q?x?=", "=?koi8-r?Q?x?="},
      {"=?us-ascii?Q?bad=Z?= ok", "=?us-ascii?Q?bad=Z?= ok"},
      {"a =?us-ascii?Q?b?= =?us-ascii?Q?c", "a b =?us-ascii?Q?c"},
      {"=?us-ascii?Q", "=?us-ascii?Q"},
      {"=?us-ascii", "=?us-ascii"},
      {"=?", "=?"},
      {"=?x?BB?=", "=?x?BB?="},
      {"plain \x95\x5C", "plain \x95\x5C"},
  };
  for (const Case& c : cases) {
    // A word that cannot be decoded stays as it was written and the call still returns 1; good
    // words before it are decoded all the same.
    CQString text(c.in.c_str());
    EXPECT_EQ(DecodeMimeWords(text), 1);
    EXPECT_EQ(std::string(text.GetString()), c.out) << c.in;
  }
}

}  // namespace
