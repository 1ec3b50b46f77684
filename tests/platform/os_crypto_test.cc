#include "platform/os_crypto.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/temp_dir.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Each read fills the whole buffer, and reads do not repeat one another.
TEST(OsCryptoTest, RandomBytesFillWholeBuffersThatDiffer) {
  std::set<std::string> seen;
  for (size_t size : {1u, 16u, 300u, 70000u}) {
    std::string bytes(size, '\0');
    ASSERT_EQ(OsRandomBytes(bytes.data(), bytes.size()), 0);
    if (size >= 16) {
      EXPECT_TRUE(seen.insert(bytes.substr(0, 16)).second);
      // Bytes left unwritten would show as a run of zeros at the end.
      EXPECT_NE(bytes.find_first_not_of('\0', size - 16), std::string::npos);
    }
  }
  EXPECT_EQ(OsRandomBytes(nullptr, 0), 0);
}

TEST(OsCryptoTest, PasswordHashesAreSaltedYescryptAndCheckOnlyTheirPassword) {
  std::string first, second;
  ASSERT_EQ(OsHashPassword("secret", &first), 0);
  ASSERT_EQ(OsHashPassword("secret", &second), 0);
  EXPECT_EQ(first.rfind("$y$", 0), 0u) << first;
  EXPECT_NE(first, second);
  EXPECT_TRUE(OsCheckPassword("secret", first.c_str()));
  EXPECT_TRUE(OsCheckPassword("secret", second.c_str()));
  EXPECT_FALSE(OsCheckPassword("secreT", first.c_str()));
  EXPECT_FALSE(OsCheckPassword("", first.c_str()));
  for (const char* bad :
       {"", "$y$", "5ebe2294ecd0e0f08eab7690d2a6ee69", "$y$j9T$broken"}) {
    EXPECT_FALSE(OsCheckPassword("secret", bad)) << bad;
  }
}

// RFC 4231, test case 2.
TEST(OsCryptoTest, HmacSha256MatchesTheStandardVector) {
  std::string mac;
  OsHmacSha256("Jefe", "what do ya want for nothing?", &mac);
  EXPECT_EQ(Hex(mac),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(OsCryptoTest, AesGcmOpensOnlyWhatItSealedUnderTheSameKey) {
  std::string key(kOsCipherKeySize, 'k');
  std::string sealed, again, plain;
  ASSERT_EQ(OsSealAesGcm(key, "smtp password", &sealed), 0);
  ASSERT_EQ(OsSealAesGcm(key, "smtp password", &again), 0);
  EXPECT_NE(sealed, again);  // a fresh nonce each time
  ASSERT_EQ(OsOpenAesGcm(key, sealed, &plain), 0);
  EXPECT_EQ(plain, "smtp password");

  std::string altered = sealed;
  altered[14] ^= 1;
  EXPECT_EQ(OsOpenAesGcm(key, altered, &plain), EBADMSG);
  EXPECT_EQ(OsOpenAesGcm(std::string(kOsCipherKeySize, 'x'), sealed, &plain),
            EBADMSG);
  EXPECT_EQ(OsOpenAesGcm(key, sealed.substr(0, 20), &plain), EBADMSG);
  EXPECT_EQ(OsSealAesGcm("short", "x", &sealed), EINVAL);
}

TEST(OsCryptoTest, SecretIsMadeOnceWithMode0600AndThenRead) {
  TempDir dir("tovi_secret_");
  std::string path = dir.path() + "/secret.key";
  std::string first, second;
  ASSERT_EQ(OsReadOrCreateSecret(path.c_str(), 32, &first), 0);
  ASSERT_EQ(OsReadOrCreateSecret(path.c_str(), 32, &second), 0);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first, second);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::string short_path = dir.path() + "/short.key";
  std::ofstream(short_path) << "abc";
  EXPECT_EQ(OsReadOrCreateSecret(short_path.c_str(), 32, &first), EINVAL);
}

TEST(OsCryptoTest, ConstantTimeEqualComparesEveryByte) {
  EXPECT_TRUE(OsConstantTimeEqual("abcd", "abcd", 4));
  EXPECT_FALSE(OsConstantTimeEqual("abcd", "abce", 4));
  EXPECT_FALSE(OsConstantTimeEqual("xbcd", "abcd", 4));
}

}  // namespace
