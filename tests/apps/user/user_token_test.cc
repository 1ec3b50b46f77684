#include "apps/user/user_token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/qstring.h"

namespace {

// Texts shaped like login tokens ("%d+%s" with a 32-digit digest) and one
// with every byte value a string can hold (1..255).
std::vector<std::string> SampleTexts() {
  std::string all_bytes;
  for (int b = 1; b < 256; ++b) all_bytes += static_cast<char>(b);
  return {"", "1+d41d8cd98f00b204e9800998ecf8427e",
          "2147483647+0cc175b9c0f1b6a831c399e269772661",
          "-5+ffffffffffffffffffffffffffffffff", all_bytes};
}

std::string Encode(const std::string& text, unsigned r, unsigned k,
                   unsigned c) {
  CQString out;
  EXPECT_EQ(EncodeUserTokenWith(text.c_str(), r, k, c, out), 1);
  return out.GetString();
}

int Decode(const std::string& token, std::string* text = nullptr) {
  CQString out;
  int result = DecodeUserToken(token.c_str(), out);
  if (text != nullptr) *text = out.GetString();
  return result;
}

// The alphabet character at rotation `r` plus `v`.
char At(int r, int v) { return kTokenAlphabet[(r + v) % 32]; }

// The proof that the key table is sound: every byte comes back through
// every row, and every encoded value fits in two alphabet characters.
TEST(UserTokenTest, KeyTableRestoresEveryByteInEveryRow) {
  for (int row = 0; row < kTokenKeyRows; ++row) {
    const CQTokenKey& key = kTokenKeys[row];
    EXPECT_GT(key.modulus, 256u) << row;
    EXPECT_LE(key.modulus, 1024u) << row;
    for (DWORD x = 0; x < 256; ++x) {
      DWORD y = TokenModPower(x, key.encode_exponent, key.modulus);
      ASSERT_LT(y, 1024u) << "row " << row << " byte " << x;
      ASSERT_EQ(TokenPower(row, y), x) << "row " << row << " byte " << x;
    }
  }
}

TEST(UserTokenTest, AlphabetHoldsThirtyTwoDistinctCapitalsAndDigits) {
  ASSERT_EQ(strlen(kTokenAlphabet), 32u);
  for (int i = 0; i < 32; ++i) {
    char c = kTokenAlphabet[i];
    EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
    EXPECT_EQ(strchr(kTokenAlphabet, c) - kTokenAlphabet, i) << c;
  }
}

// Operands near 2^32 overflow a 32-bit product.
TEST(UserTokenTest, ModPowerUsesWideProducts) {
  struct Case {
    DWORD base, exponent, modulus, expected;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFBu, 1024u},
      {123456789u, 987654321u, 4000000007u, 407539181u},
      {2, 10, 1000, 24},
      {0, 0, 7, 1},
      {5, 0, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TokenModPower(c.base, c.exponent, c.modulus), c.expected)
        << c.base << "^" << c.exponent << " mod " << c.modulus;
  }
}

TEST(UserTokenTest, AlphabetIndexIsRotatedPosition) {
  for (int position = 0; position < 32; ++position) {
    char c = kTokenAlphabet[position];
    EXPECT_EQ(TokenAlphabetIndex(c, 0), position);
    EXPECT_EQ(TokenAlphabetIndex(c, 31), (position + 1) % 32);
    EXPECT_EQ(TokenAlphabetIndex(c, position), 0);
    EXPECT_EQ(TokenAlphabetIndex(c, -1), (position + 1) % 32);
  }
  for (char c : {'\0', '0', '1', 'I', 'O', 'a', '+', '\x82'}) {
    EXPECT_EQ(TokenAlphabetIndex(c, 0), -1) << static_cast<int>(c);
  }
}

TEST(UserTokenTest, RoundTripForEveryRotationRowAndCheckCount) {
  for (const std::string& text : SampleTexts()) {
    for (unsigned r = 0; r < 32; ++r) {
      for (unsigned k = 0; k < 9; ++k) {
        for (unsigned c = 1; c <= 3; ++c) {
          std::string token = Encode(text, r, k, c);
          ASSERT_EQ(token.size(), 3 + 2 * text.size() + c);
          EXPECT_EQ(token[0], At(r, 0));
          EXPECT_EQ(token[1], At(r, k));
          EXPECT_EQ(token[2], At(r, c));
          std::string decoded;
          ASSERT_EQ(Decode(token, &decoded), 1) << r << " " << k << " " << c;
          ASSERT_EQ(decoded, text) << r << " " << k << " " << c;
        }
      }
    }
  }
}

// Tokens already handed out must stay readable: the alphabet and table
// are fixed.
TEST(UserTokenTest, KnownTokenOfFixedTables) {
  const std::string text = "12+0cc175b9c0f1b6a831c399e269772661";
  const std::string token =
      "M49LM7CWBWN6SRQV36D66AN7YR9WNZBZYBMMKLUUQAV9ETSZFZ7BERM89M57YZSDE4JNVR"
      "6H2DDV";
  EXPECT_EQ(Encode(text, 5, 7, 3), token);
  std::string decoded;
  EXPECT_EQ(Decode(token, &decoded), 1);
  EXPECT_EQ(decoded, text);
}

TEST(UserTokenTest, ArgumentsOutOfRangeAreReduced) {
  EXPECT_EQ(Encode("1+a", 32 + 5, 9 + 2, 4 + 1), Encode("1+a", 5, 2, 1));
}

// A token without check characters is sound as well.
TEST(UserTokenTest, TokenWithoutChecksDecodes) {
  std::string token = Encode("7+abc", 3, 4, 0);
  EXPECT_EQ(token.size(), 3u + 10u);
  std::string decoded;
  EXPECT_EQ(Decode(token, &decoded), 1);
  EXPECT_EQ(decoded, "7+abc");
}

TEST(UserTokenTest, EncodeDrawsItsOwnKeys) {
  const std::string text = "42+900150983cd24fb0d6963f7d28e17f72";
  CQString out;
  ASSERT_EQ(EncodeUserToken(text.c_str(), out), 1);
  std::string token = out.GetString();
  int r = TokenAlphabetIndex(token[0], 0);
  int c = TokenAlphabetIndex(token[2], r);
  EXPECT_GE(c, 1);
  EXPECT_LE(c, 3);
  EXPECT_LT(TokenAlphabetIndex(token[1], r), 9);
  EXPECT_EQ(token.size(), 3 + 2 * text.size() + c);
  std::string decoded;
  EXPECT_EQ(Decode(token, &decoded), 1);
  EXPECT_EQ(decoded, text);
}

TEST(UserTokenTest, DecodeRefusesUnsoundTokens) {
  // Rotation 0, row 0, one check character ("KK7"), body, check "A".
  const std::string good = Encode("1+a", 0, 0, 1);
  ASSERT_EQ(good, "KK7QY2YVSA");
  // Row 0 turns y = 13 into 268, which is no byte.
  ASSERT_GT(TokenPower(0, 13), 255u);
  struct Case {
    const char* what;
    std::string token;
  };
  const Case cases[] = {
      {"empty", ""},
      {"two characters", "KK"},
      {"first outside alphabet", "0K7QY2YVSA"},
      {"second outside alphabet", "K07QY2YVSA"},
      {"row 9", std::string("K") + At(0, 9) + "7QY2YVSA"},
      {"third outside alphabet", "KK0QY2YVSA"},
      // Sound but for its count: four checks of the sum 189 of "1+a".
      {"check count 4",
       std::string("KK") + At(0, 4) + "QY2YVS" + At(0, 29) + At(0, 5) + "KK"},
      {"too short for its checks", std::string("KK") + At(0, 3) + "QY"},
      {"odd body", "KK7QY2YSA"},
      {"body outside alphabet", "KK7QY2Y0SA"},
      {"value above 255", std::string("KKK") + At(0, 0) + At(0, 13)},
      {"wrong check", "KK7QY2YVS7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.token), 0) << c.what;
  }
  CQString out("stale");
  EXPECT_EQ(DecodeUserToken(nullptr, out), 0);
  EXPECT_TRUE(out.IsEmpty());
}

// After a failing check the bytes decoded before it are left in the
// output.
TEST(UserTokenTest, FailedDecodeKeepsBytesBeforeTheFault) {
  std::string decoded;
  EXPECT_EQ(Decode("KK7QY2YVS7", &decoded), 0);
  EXPECT_EQ(decoded, "1+a");
}

}  // namespace
