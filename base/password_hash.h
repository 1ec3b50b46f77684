// Stored passwords: yescrypt hashes made by crypt(3) ("$y$..." with a
// random salt), and the check of a typed password against a stored text.
//
// Older stores hold the MD5 digest of the password (32 lower-case hex
// digits). Such a digest still matches its password, compared in constant
// time; the answer then says so, and the caller stores the password again
// as a hash, so that every legacy digest is replaced at its next use.
//
// An empty password never matches anything, nor does an empty stored text:
// an account without a password cannot be entered.
//
// Errors: kErrCrypto (19) when no hash can be made.
#ifndef TOVI_BASE_PASSWORD_HASH_H_
#define TOVI_BASE_PASSWORD_HASH_H_

class CQString;

// Answers of CheckPassword.
enum CQPasswordMatch {
  kPasswordWrong = 0,
  kPasswordRight = 1,        // a hash that matches
  kPasswordRightLegacy = 2,  // a legacy MD5 digest that matches: rehash
};

// A yescrypt hash of `password` (null: empty) into `out`.
void HashPassword(const char* password, CQString& out);

// `password` (null: empty) against `stored` (null: empty); see above.
int CheckPassword(const char* password, const char* stored);

// `stored` is a legacy MD5 digest: 32 hex digits.
int IsLegacyPasswordDigest(const char* stored);

// The two texts are equal (null: empty); the time taken does not depend on
// where equal-length texts differ.
int TextsEqualConstantTime(const char* a, const char* b);

#endif  // TOVI_BASE_PASSWORD_HASH_H_
