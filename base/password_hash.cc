/*
 * Turns a typed password into a stored hash and later checks one against the other, leaving the
 * hashing and the byte comparison to the platform layer. CheckPassword picks its path from the
 * shape of the stored text alone: 32 hex digits go through MD5, anything else to OsCheckPassword.
 */
#include "base/password_hash.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/exception.h"
#include "base/md5.h"
#include "base/qstring.h"
#include "platform/os_crypto.h"

void HashPassword(const char* password, CQString& out) {
  std::string hash;
  if (OsHashPassword(password, &hash) != 0) ThrowError(kErrCrypto);
  out = hash.c_str();
}

int IsLegacyPasswordDigest(const char* stored) {
  if (stored == nullptr || strlen(stored) != 32) return 0;
  for (const char* p = stored; *p != '\0'; ++p) {
    // The cast is needed because isxdigit is undefined for negative char values.
    if (!isxdigit(static_cast<unsigned char>(*p))) return 0;
  }
  return 1;
}

int TextsEqualConstantTime(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  size_t length = strlen(a);
  if (strlen(b) != length) return 0;
  return OsConstantTimeEqual(a, b, length);
}

int CheckPassword(const char* password, const char* stored) {
  if (password == nullptr || *password == '\0') return kPasswordWrong;
  if (stored == nullptr || *stored == '\0') return kPasswordWrong;
  if (IsLegacyPasswordDigest(stored)) {
    CQMd5Context context;
    CQString digest;
    Md5HexText(&context, password, digest);
    // The shape test accepts upper-case digits too, so a copy is folded before the byte-wise
    // comparison.
    CQString lower(stored);
    lower.MakeLower();
    return TextsEqualConstantTime(digest.GetString(), lower.GetString())
               ? kPasswordRightLegacy
               : kPasswordWrong;
  }
  return OsCheckPassword(password, stored) ? kPasswordRight : kPasswordWrong;
}
