// Stored passwords (yescrypt, legacy MD5 digests) and signed tokens.
#include <gtest/gtest.h>

#include <string>

#include "base/md5.h"
#include "base/password_hash.h"
#include "base/qstring.h"
#include "base/signed_token.h"

namespace {

// Returns a std::string copy, because out is gone when the function returns.
std::string Md5(const char* text) {
  CQMd5Context context;
  CQString out;
  Md5HexText(&context, text, out);
  return out.GetString();
}

TEST(PasswordHashTest, StoredFormsAnswerTheirPasswordOnly) {
  CQString hash;
  HashPassword("secret", hash);
  std::string legacy = Md5("secret");
  std::string upper = legacy;
  // The digest is plain hex, so each char is ASCII and fits toupper's argument range. Stored
  // digests in capitals must match as well.
  for (char& c : upper) c = static_cast<char>(toupper(c));
  struct Case {
    const char* password;
    std::string stored;
    // One of three results: a match against a legacy digest is told apart from a match against a
    // hash made by HashPassword.
    int match;
  } cases[] = {
      {"secret", hash.GetString(), kPasswordRight},
      {"Secret", hash.GetString(), kPasswordWrong},
      {"secret", legacy, kPasswordRightLegacy},
      {"secret", upper, kPasswordRightLegacy},
      {"secreT", legacy, kPasswordWrong},
      // An empty password or store never opens an account, even the MD5
      // digest of the empty text.
      {"", Md5(""), kPasswordWrong},
      {"", hash.GetString(), kPasswordWrong},
      {"secret", "", kPasswordWrong},
      {"secret", "plain-secret", kPasswordWrong},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckPassword(c.password, c.stored.c_str()), c.match)
        << c.password << " / " << c.stored;
  }
  EXPECT_TRUE(IsLegacyPasswordDigest(legacy.c_str()));
  EXPECT_FALSE(IsLegacyPasswordDigest(hash.GetString()));
}

TEST(SignedTokenTest, OnlyAnUnalteredUnexpiredTokenOfItsKindReadsBack) {
  const std::string secret(32, 's');
  CQSignedToken fields;
  fields.kind = 'L';
  fields.uid = 42;
  // The token is good only while now is below this: 1999 reads back and 2000 is refused.
  fields.expiry = 2000;
  fields.generation = "7";
  CQString token;
  MakeSignedToken(secret, fields, token);
  std::string text = token.GetString();

  CQSignedToken read;
  ASSERT_TRUE(ReadSignedToken(secret, text.c_str(), 'L', 1999, read));
  EXPECT_EQ(read.uid, 42u);
  EXPECT_EQ(read.expiry, 2000);
  EXPECT_STREQ(read.generation.GetString(), "7");

  std::string other_user = text;
  // Offset 2 skips the kind letter and its dot, so the user id 42 becomes 43 while the mac stays
  // that of 42.
  other_user.replace(2, 2, "43");
  std::string flipped = text;
  // Picks a digit that differs from the present one, so the last character really changes.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string token;
    std::string secret;
    char kind;
    // Apart from the expired row, now is 1000, well before the expiry of 2000, so time cannot be
    // the reason for a refusal.
    INT64 now;
  } refused[] = {
      {"expired", text, secret, 'L', 2000},
      {"another kind", text, secret, 'A', 1000},
      {"another secret", text, std::string(32, 't'), 'L', 1000},
      {"user id altered", other_user, secret, 'L', 1000},
      {"mac altered", flipped, secret, 'L', 1000},
      {"no mac", text.substr(0, text.rfind('.')), secret, 'L', 1000},
      {"empty", "", secret, 'L', 1000},
      {"hand-made", "L.42.9999999999.7.00", secret, 'L', 1000},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(
        ReadSignedToken(c.secret, c.token.c_str(), c.kind, c.now, read))
        << c.what;
  }
}

TEST(SignedTokenTest, KeyedDigestsDependOnSecretPurposeAndData) {
  CQString a, b, c, d;
  // b, c and d each change one input of a: the secret, the purpose, the data. Each change alone
  // must alter the digest.
  MakeKeyedDigest("k1", "csrf", "session", a);
  MakeKeyedDigest("k2", "csrf", "session", b);
  MakeKeyedDigest("k1", "gen", "session", c);
  MakeKeyedDigest("k1", "csrf", "other", d);
  EXPECT_EQ(a.GetLength(), 64);
  EXPECT_STRNE(a.GetString(), b.GetString());
  EXPECT_STRNE(a.GetString(), c.GetString());
  EXPECT_STRNE(a.GetString(), d.GetString());
}

}  // namespace
