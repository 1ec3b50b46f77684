/*
 * Checks how a user agent is mapped to a carrier, how that carrier shapes emoji and empty tags,
 * and which IPv4 addresses fall inside listed ranges. The larger tests walk a table of inputs and
 * expected results. The carrier that DetectCarrier returns is the value the emoji and tag
 * functions take as their first argument. The address tests build on one another: a dotted
 * address, then a line with network and prefix, then a whole file of such lines. Just the file
 * test touches the disk, in a temporary directory.
 */
#include "mobile/carrier.h"

#include <gtest/gtest.h>

#include <string>

#include "mobile/carrier_address.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace {

TEST(CarrierTest, DetectionByUserAgentAndHeaders) {
  struct Case {
    const char* agent;
    // With the flag set, an agent that matches no other carrier, or a null one, counts as
    // SoftBank. No row combines the flag with another carrier's agent, so their precedence is not
    // covered here.
    int jphone;
    int carrier;
  } cases[] = {
      {"DoCoMo/2.0 P903i(c100;TB;W24H12)", 0, kCarrierDoCoMo},
      {"DoCoMo/1.0/N505i/c20/TB/W20H10", 0, kCarrierDoCoMo},
      {"docomo/2.0 N01A", 0, kCarrierDoCoMo},
      {"FOMA-N900i", 0, kCarrierDoCoMo},
      {"KDDI-SA31 UP.Browser/6.2.0.7.3.129 (GUI) MMP/2.0", 0, kCarrierAu},
      {"UP.Browser/3.04-KCTB", 0, kCarrierAu},
      {"KDDI-CA3E", 0, kCarrierAu},
      {"ApacheBench/2.3", 0, kCarrierAu},
      {"SoftBank/1.0/910T/TJ001/SN123 Browser/NetFront/3.3", 0,
       kCarrierSoftBank},
      {"Vodafone/1.0/V905SH/SHJ001", 0, kCarrierSoftBank},
      {"J-PHONE/4.3/V603SH/SNXXXX SH/0007aa", 0, kCarrierSoftBank},
      {"MOT-V980/80.2F.2E. MIB/2.2.1 Profile/MIDP-2.0", 1, kCarrierSoftBank},
      {"Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0", 0, kCarrierNone},
      // Only the part before the first "/" counts.
      {"Mozilla/5.0 DoCoMo UP.Browser", 0, kCarrierNone},
      {"", 0, kCarrierNone},
      {nullptr, 0, kCarrierNone},
      {nullptr, 1, kCarrierSoftBank},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectCarrier(c.agent, c.jphone), c.carrier)
        << (c.agent != nullptr ? c.agent : "(null)");
  }
}

TEST(CarrierTest, EmojiPerCarrier) {
  struct Case {
    CQEmojiID emoji;
    // DoCoMo emoji are two raw bytes, au emoji are image tags with a number, and SoftBank emoji
    // are escape sequences: ESC, a dollar sign, two characters and the closing byte 0x0F.
    std::string docomo, au, softbank;
  } cases[] = {
      {kEmojiKey1, "\xF9\x87", "<img localsrc=\"180\" />", "\x1B$F<\x0F"},
      {kEmojiKey0, "\xF9\x90", "<img localsrc=\"325\" />", "\x1B$FE\x0F"},
      {kEmojiKeySharp, "\xF9\x85", "<img localsrc=\"818\" />", "\x1B$F0\x0F"},
      {kEmojiLogout, "\xF9\x7D", "<img localsrc=\"517\" />", "\x1B$G_\x0F"},
      {kEmojiLogin, "\xF8\xC4", "<img localsrc=\"112\" />", "\x1B$GV\x0F"},
      {kEmojiEdit, "\xF9\xBE", "<img localsrc=\"149\" />", "\x1B$O!\x0F"},
      {kEmojiDelete, "\xF9\xDC", "<img localsrc=\"61\" />", "\x1B$OS\x0F"},
      {kEmojiList, "\xF9\x81", "<img localsrc=\"119\" />", "\x1B$E4\x0F"},
      {kEmojiUnread, "\xF9\x82", "<img localsrc=\"334\" />", "\x1B$F2\x0F"},
      {kEmojiRecipient, "\xF9\x55", "<img localsrc=\"68\" />", "\x1B$Gv\x0F"},
      {kEmojiMark, "\xF9\xB0", "<img localsrc=\"326\" />", "\x1B$Fm\x0F"},
      {kEmojiCopy, "\xF9\xDA", "<img localsrc=\"807\" />", "\x1B$FZ\x0F"},
      {kEmojiSchedule, "\xF9\x5E", "<img localsrc=\"67\" />", "\x1B$GD\x0F"},
      {kEmojiReport, "\xF8\xEA", "<img localsrc=\"103\" />", "\x1B$Eh\x0F"},
      {kEmojiNote, "\xF8\xC5", "<img localsrc=\"127\" />", "\x1B$GX\x0F"},
  };
  for (const Case& c : cases) {
    // The old text shows what the last argument does: 0 replaces the contents, while 1 adds to
    // them, as in the SoftBank check that expects the x to survive.
    CQString out("old");
    EXPECT_EQ(WriteEmoji(kCarrierDoCoMo, c.emoji, out, 0), 1);
    EXPECT_EQ(std::string(out.GetString()), c.docomo) << c.emoji;
    EXPECT_EQ(WriteEmoji(kCarrierAu, c.emoji, out, 0), 1);
    EXPECT_EQ(std::string(out.GetString()), c.au) << c.emoji;
    out = "x";
    EXPECT_EQ(WriteEmoji(kCarrierSoftBank, c.emoji, out, 1), 1);
    EXPECT_EQ(std::string(out.GetString()), "x" + c.softbank) << c.emoji;
    // A carrier without emoji gives 0, but replacing still happens and leaves the string empty. In
    // append mode the string stays untouched.
    EXPECT_EQ(WriteEmoji(kCarrierNone, c.emoji, out, 0), 0);
    EXPECT_STREQ(out.GetString(), "");
    out = "kept";
    EXPECT_EQ(WriteEmoji(kCarrierNone, c.emoji, out, 1), 0);
    EXPECT_STREQ(out.GetString(), "kept");
  }
}

TEST(CarrierTest, KeysAndVariablesName) {
  EXPECT_EQ(KeyEmoji('5'), kEmojiKey5);
  EXPECT_EQ(KeyEmoji('0'), kEmojiKey0);
  EXPECT_EQ(KeyEmoji('#'), kEmojiKeySharp);
  // kEmojiCount is the answer for no such emoji, so a caller must compare with it before using the
  // result as an emoji.
  EXPECT_EQ(KeyEmoji('*'), kEmojiCount);
  EXPECT_EQ(FindEmojiVariable("_e_9"), kEmojiKey9);
  EXPECT_EQ(FindEmojiVariable("_E_LOGOUT"), kEmojiLogout);
  EXPECT_EQ(FindEmojiVariable("_e_#"), kEmojiKeySharp);
  EXPECT_EQ(FindEmojiVariable("_e_report"), kEmojiReport);
  // An emoji can exist without having a variable name: kEmojiEdit is in the table above, yet its
  // name is not found here. Letter case does not matter, as _E_LOGOUT shows.
  EXPECT_EQ(FindEmojiVariable("_e_edit"), kEmojiCount);
  EXPECT_EQ(FindEmojiVariable("_e"), kEmojiCount);
}

TEST(CarrierTest, EmojiInInputByCarrier) {
  struct Case {
    std::string text;
    int docomo, au, softbank;
  } cases[] = {
      {"plain text", 0, 0, 0},
      {"\x88\x9F\x88\x9F", 0, 0, 0},  // ordinary kanji
      {"a\xF8\x9F", 1, 0, 0},         // DoCoMo only
      {"\xF9\x87", 1, 0, 1},          // DoCoMo and SoftBank page F9
      {"\xF3\x40", 0, 1, 0},          // au
      {"\xF7\x41", 0, 1, 1},          // au and SoftBank
      {"\xF7\x40", 0, 1, 0},          // below SoftBank's range
      {"\xF9\xEE", 1, 0, 0},          // above SoftBank's F9 range
      {"\xFB\x8D", 0, 0, 1},          // SoftBank's last of FB 80s
      {"\xFB\x8E", 0, 0, 0},
      {"\x88\xF8\x9F", 0, 0, 0},  // F8 as a trail byte
      {"\xF8", 0, 0, 0},          // lone lead byte at the end
      {"\xB1\xF8\x40", 1, 0, 0},  // after half-width kana
  };
  // The text has to be walked by character, not by byte. In 88 F8 9F the 88 takes F8 as its second
  // byte, though a byte search would find the DoCoMo pair F8 9F. In B1 F8 40 the B1 is a character
  // by itself, so F8 40 is a pair and counts.
  for (const Case& c : cases) {
    EXPECT_EQ(HasCarrierEmoji(kCarrierDoCoMo, c.text.c_str()), c.docomo)
        << testing::PrintToString(c.text);
    EXPECT_EQ(HasCarrierEmoji(kCarrierAu, c.text.c_str()), c.au)
        << testing::PrintToString(c.text);
    EXPECT_EQ(HasCarrierEmoji(kCarrierSoftBank, c.text.c_str()), c.softbank)
        << testing::PrintToString(c.text);
    EXPECT_EQ(HasCarrierEmoji(kCarrierNone, c.text.c_str()), 0);
  }
  EXPECT_EQ(HasCarrierEmoji(kCarrierDoCoMo, nullptr), 0);
}

TEST(CarrierTest, EmptyTagClose) {
  // The space belongs to the returned string, so callers add just the closing bracket after it.
  EXPECT_STREQ(GetEmptyTagClose(kCarrierAu), " /");
  EXPECT_STREQ(GetEmptyTagClose(kCarrierDoCoMo), "");
  EXPECT_STREQ(GetEmptyTagClose(kCarrierSoftBank), "");
  EXPECT_STREQ(GetEmptyTagClose(kCarrierNone), "");
}

TEST(CarrierAddressTest, AddressesParseStrictly) {
  struct Case {
    const char* text;
    int ok;
    DWORD address;
  } cases[] = {
      {"192.0.2.1", 1, 0xC0000201},
      {"0.0.0.0", 1, 0},
      {"255.255.255.255", 1, 0xFFFFFFFF},
      {"256.0.0.1", 0, 0},
      {"1.2.3", 0, 0},
      {"1.2.3.4.5", 0, 0},
      {"1..3.4", 0, 0},
      {"1.2.3.4 ", 0, 0},
      {"0001.2.3.4", 0, 0},
      {"-1.2.3.4", 0, 0},
      {"::1", 0, 0},
      {"::ffff:192.0.2.1", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    DWORD address = 7;
    EXPECT_EQ(ParseIPv4Address(c.text, &address), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(address, c.address) << c.text;
    }
  }
  DWORD address;
  EXPECT_EQ(ParseIPv4Address(nullptr, &address), 0);
}

TEST(CarrierAddressTest, RangeLinesParseStrictly) {
  struct Case {
    const char* line;
    int ok;
    DWORD network, mask;
  } cases[] = {
      {"192.0.2.0/24", 1, 0xC0000200, 0xFFFFFF00},
      {"  210.153.84.0/24\r", 1, 0xD2995400, 0xFFFFFF00},
      {"210.230.128.224/28", 1, 0xD2E680E0, 0xFFFFFFF0},
      {"127.0.0.1/32", 1, 0x7F000001, 0xFFFFFFFF},
      {"10.0.0.0/8", 1, 0x0A000000, 0xFF000000},
      {"128.0.0.0/1", 1, 0x80000000, 0x80000000},
      {"0.0.0.0/0", 0, 0, 0},  // every address on earth
      {"192.0.2.0/0", 0, 0, 0},
      {"192.0.2.1/24", 0, 0, 0},  // a host address with a prefix
      {"192.0.2.0/33", 0, 0, 0},
      {"192.0.2.0/", 0, 0, 0},
      {"192.0.2.0", 0, 0, 0},
      {"192.0.2/24", 0, 0, 0},
      {"192.0.2.0/24 # gateway", 0, 0, 0},
      {"# 192.0.2.0/24", 0, 0, 0},
      {"192.0.2.0/-24", 0, 0, 0},
      {"192.0.2.0/024x", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    CQAddressRange range;
    EXPECT_EQ(ParseAddressRange(c.line, &range), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(range.network, c.network) << c.line;
    EXPECT_EQ(range.mask, c.mask) << c.line;
  }
}

TEST(CarrierAddressTest, RemoteAddressAgainstTheFile) {
  TempDir dir("mip");
  std::string path = dir.Path("mobileip.ini");
  EXPECT_EQ(IsAddressInRangeFile("192.0.2.5", path.c_str()), 0);  // no file
  WriteFileBytes(path,
                 "0.0.0.0/0\r\n"
                 "192.0.2.1/24\r\n"
                 "garbage\r\n"
                 "192.0.2.0/24\r\n"
                 "127.0.0.1/32\n"
                 "198.51.100.16/28");
  struct Case {
    const char* remote;
    int inside;
  } cases[] = {
      {"192.0.2.0", 1},     {"192.0.2.255", 1},   {"192.0.3.1", 0},
      {"127.0.0.1", 1},     {"127.0.0.2", 0},     {"198.51.100.16", 1},
      {"198.51.100.31", 1}, {"198.51.100.32", 0}, {"8.8.8.8", 0},
      {"::1", 0},           {"192.0.2.5 ", 0},    {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAddressInRangeFile(c.remote, path.c_str()), c.inside)
        << c.remote;
  }
  EXPECT_EQ(IsAddressInRangeFile(nullptr, path.c_str()), 0);
  // A directory in place of the file gives 0, just as a missing file does.
  EXPECT_EQ(IsAddressInRangeFile("192.0.2.5", dir.path().c_str()), 0);
}

}  // namespace
