/*
 * Checks MD5 digests against fixed hex strings, through the one-call text and byte functions and
 * through the Init, Update, Final sequence. The caller owns the context and passes it to each
 * call; after Md5Final only its digest is left, which the piecewise test compares with a reference
 * context. The remaining tests cover reuse of one context and input bytes above 0x7F.
 */
#include "base/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/qstring.h"

namespace {

std::string HexOf(const char* text) {
  CQMd5Context context;
  CQString out;
  Md5HexText(&context, text, out);
  return out.GetString();
}

TEST(Md5Test, Rfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexOf(c.text), c.hex) << c.text;
  // A null text hashes like the empty one, hence the same digest as in the first row.
  EXPECT_EQ(HexOf(nullptr), "d41d8cd98f00b204e9800998ecf8427e");
}

// Lengths around the 56-byte padding boundary and the 64-byte block.
TEST(Md5Test, PaddingBoundaries) {
  // Padding adds one 0x80 byte and an 8-byte length: 55 + 1 + 8 is exactly 64, so 55 still fits in
  // one block, while 56 needs a second.
  struct Case {
    size_t length;
    const char* hex;
  };
  const Case cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},
      {56, "3b0c8ac703f828b04c6c197006d17218"},
      {57, "652b906d60af96844ebd21b674f35e93"},
      {63, "b06521f39153d618550606be297466d5"},
      {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},
      {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexOf(std::string(c.length, 'a').c_str()), c.hex) << c.length;
  }
}

// Feeding the same bytes in pieces of any size gives the one-shot digest.
TEST(Md5Test, UpdateInPiecesMatchesOneShot) {
  std::vector<BYTE> data;
  // The cast wraps i at 256, giving forty runs of 0 to 255, 10240 bytes. With zero bytes among
  // them, the data needs the calls that take a length.
  for (int i = 0; i < 40 * 256; ++i) data.push_back(static_cast<BYTE>(i));
  const char* expected = "c3cd26e07e555c0116db237fbc06d99c";

  CQMd5Context context;
  CQString out;
  Md5Hex(&context, data.data(), data.size(), out);
  EXPECT_STREQ(out.GetString(), expected);

  for (size_t piece : {1u, 7u, 55u, 63u, 64u, 65u, 1000u}) {
    Md5Init(&context);
    for (size_t at = 0; at < data.size(); at += piece) {
      // min shortens the last piece: with 1000 the loop ends at offset 10000 with 240 bytes left.
      Md5Update(&context, data.data() + at, std::min(piece, data.size() - at));
    }
    // An empty update must not change the digest.
    Md5Update(&context, nullptr, 0);
    Md5Final(&context);
    CQMd5Context reference;
    Md5Digest(&reference, data.data(), data.size());
    EXPECT_EQ(0, memcmp(context.digest, reference.digest, 16)) << piece;
  }
}

TEST(Md5Test, ContextReuseAndClearing) {
  CQMd5Context context;
  CQString first, second;
  Md5HexText(&context, "abc", first);
  Md5HexText(&context, "abc", second);
  EXPECT_STREQ(first.GetString(), second.GetString());
  Md5HexText(&context, "a", second);
  EXPECT_STREQ(second.GetString(), "0cc175b9c0f1b6a831c399e269772661");

  // Md5Final keeps only the digest.
  const BYTE zero[64] = {};
  // Each memcmp uses the member's own size, so one zero array serves them all.
  EXPECT_EQ(0, memcmp(context.state, zero, sizeof(context.state)));
  EXPECT_EQ(0, memcmp(context.count, zero, sizeof(context.count)));
  EXPECT_EQ(0, memcmp(context.buffer, zero, sizeof(context.buffer)));
  // 0x0c is the first byte of the digest of "a", the last text hashed.
  EXPECT_EQ(context.digest[0], 0x0c);

  Md5Clear(&context);
  EXPECT_EQ(0, memcmp(context.digest, zero, sizeof(context.digest)));
}

// Passwords are hashed as their Shift_JIS bytes, untrimmed.
TEST(Md5Test, ShiftJisPasswordBytes) {
  EXPECT_EQ(HexOf("\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68"),
            "3120e4d4a15a151cd4ddfa5313ebd9f8");
  EXPECT_NE(HexOf("abc "), HexOf("abc"));
}

}  // namespace
