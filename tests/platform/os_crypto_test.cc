/*
 * Checks the platform layer's random, password, hash, cipher and secret-file calls, by fixed
 * vectors where the output is fixed and by round trips where it is not. Digests and MACs are
 * turned into hex and compared with known text. Password hashes and sealed texts differ from call
 * to call, so those tests make two and hand them back to the matching check or open call. The
 * tests share no state and can run in any order.
 */
#include "platform/os_crypto.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "platform/os_sha256.h"
#include "tests/temp_dir.h"

namespace {

// Writes the high half of a byte first, so 0xba becomes "ba". The loop variable is unsigned
// because a signed char of 0x80 or more would give a negative index into the digits.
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
    // A single random byte is zero once in 256 reads, so the size of 1 is checked for its return
    // value alone.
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
  // rfind with position 0 can match at the start only, which makes this a prefix test.
  EXPECT_EQ(first.rfind("$y$", 0), 0u) << first;
  EXPECT_NE(first, second);
  EXPECT_TRUE(OsCheckPassword("secret", first.c_str()));
  EXPECT_TRUE(OsCheckPassword("secret", second.c_str()));
  EXPECT_FALSE(OsCheckPassword("secreT", first.c_str()));
  EXPECT_FALSE(OsCheckPassword("", first.c_str()));
  // Stored text that is not a whole hash must give a plain false, whatever the password.
  for (const char* bad :
       {"", "$y$", "5ebe2294ecd0e0f08eab7690d2a6ee69", "$y$j9T$broken"}) {
    EXPECT_FALSE(OsCheckPassword("secret", bad)) << bad;
  }
}

// FIPS 180-2 examples and the empty message; each message is also fed
// in pieces of 1 and 63 bytes, which cross the block ends differently.
TEST(OsCryptoTest, Sha256MatchesTheStandardVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // The first piece size is larger than the message, so it goes in as one Update; the empty
    // message gets no Update and tests Final on a fresh object. With pieces of 63 the million
    // bytes make 15873 full pieces and a last one of 1 byte, which std::min cuts to length.
    for (size_t piece : {c.message.size() + 1, size_t{1}, size_t{63}}) {
      OsSha256 hash;
      for (size_t at = 0; at < c.message.size(); at += piece) {
        hash.Update(c.message.data() + at,
                    std::min(piece, c.message.size() - at));
      }
      // Final writes through a raw pointer and cannot grow the string, so the string needs its
      // full size beforehand.
      std::string digest(kOsSha256Size, '\0');
      hash.Final(reinterpret_cast<unsigned char*>(digest.data()));
      EXPECT_EQ(Hex(digest), c.digest)
          << c.message.size() << " bytes in pieces of " << piece;
    }
  }
}

// RFC 4231, test cases 1, 2, 3, 6 and 7 (keys shorter than, and longer
// than, a block).
TEST(OsCryptoTest, HmacSha256MatchesTheStandardVectors) {
  struct Case {
    std::string key;
    std::string data;
    const char* mac;
  };
  // SHA-256 works on blocks of 64 bytes. HMAC pads the keys of 4 and 20 bytes with zeros to a
  // block, but first hashes the keys of 131 bytes down to 32.
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {std::string(131, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than "
       "block-size data. The key needs to be hashed before being used by the "
       "HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    std::string mac;
    OsHmacSha256(c.key, c.data, &mac);
    EXPECT_EQ(Hex(mac), c.mac) << c.data;
  }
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
  // One flipped bit must fail the authentication; a wrong key and a text cut short give the same
  // error.
  altered[14] ^= 1;
  EXPECT_EQ(OsOpenAesGcm(key, altered, &plain), EBADMSG);
  EXPECT_EQ(OsOpenAesGcm(std::string(kOsCipherKeySize, 'x'), sealed, &plain),
            EBADMSG);
  EXPECT_EQ(OsOpenAesGcm(key, sealed.substr(0, 20), &plain), EBADMSG);
  // A key of the wrong length is a caller's mistake and has its own code. The call takes `sealed`
  // as its output, so it stands after the checks that read it.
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
  // st_mode also holds the file type, so the mask keeps just the permission bits.
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::string short_path = dir.path() + "/short.key";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(short_path) << "abc";
  // An existing file of 3 bytes where 32 are asked for is an error, not a reason to make a new
  // secret.
  EXPECT_EQ(OsReadOrCreateSecret(short_path.c_str(), 32, &first), EINVAL);
}

// The unequal pairs differ in the last byte and in the first, so a comparison that leaves out
// either end is caught.
TEST(OsCryptoTest, ConstantTimeEqualComparesEveryByte) {
  EXPECT_TRUE(OsConstantTimeEqual("abcd", "abcd", 4));
  EXPECT_FALSE(OsConstantTimeEqual("abcd", "abce", 4));
  EXPECT_FALSE(OsConstantTimeEqual("xbcd", "abcd", 4));
}

}  // namespace
