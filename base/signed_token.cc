/*
 * Writes and reads dot-separated tokens that end in a keyed digest. Making and reading both pass
 * the signed part through MakeKeyedDigest with the purpose "token", so the two must agree on it
 * byte for byte. Reading recomputes the mac over the text as received and looks at the fields only
 * once it matches.
 */
#include "base/signed_token.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/password_hash.h"
#include "platform/os_crypto.h"

namespace {

void HexText(const std::string& bytes, CQString& out) {
  static const char kHex[] = "0123456789abcdef";
  out.Empty();
  for (unsigned char c : bytes) {
    // High half first, then low: 0xA7 gives "a7". The unsigned loop variable keeps both indexes
    // within 0..15.
    out.AppendChar(kHex[c >> 4]);
    out.AppendChar(kHex[c & 15]);
  }
}

// The part of a token that its mac covers.
void SignedPart(const CQSignedToken& fields, CQString& out) {
  out.Format("%c.%u.%lld.%s", fields.kind, static_cast<unsigned>(fields.uid),
             static_cast<long long>(fields.expiry),
             fields.generation.GetString());
}

// A decimal field of at most `max_digits` digits.
int ParseDecimal(const std::string& text, int max_digits, long long* out) {
  // The digit limit keeps strtoll from overflowing, since 18 digits fit a 64-bit value; the loop
  // below refuses the signs and spaces strtoll would accept.
  if (text.empty() || static_cast<int>(text.size()) > max_digits) return 0;
  for (char c : text) {
    if (!isdigit(static_cast<unsigned char>(c))) return 0;
  }
  *out = strtoll(text.c_str(), nullptr, 10);
  return 1;
}

int IsGenerationText(const std::string& text) {
  if (text.empty() || text.size() > 64) return 0;
  for (char c : text) {
    if (!isalnum(static_cast<unsigned char>(c))) return 0;
  }
  return 1;
}

}  // namespace

void MakeKeyedDigest(const std::string& secret, const char* purpose,
                     const char* data, CQString& out) {
  std::string message(purpose != nullptr ? purpose : "");
  // The separator keeps purpose "ab" with data "c" apart from "a" with "bc".
  message += ':';
  message += data != nullptr ? data : "";
  std::string mac;
  OsHmacSha256(secret, message, &mac);
  HexText(mac, out);
}

void MakeSignedToken(const std::string& secret, const CQSignedToken& fields,
                     CQString& out) {
  CQString part;
  SignedPart(fields, part);
  CQString mac;
  MakeKeyedDigest(secret, "token", part.GetString(), mac);
  out.Format("%s.%s", part.GetString(), mac.GetString());
}

int ReadSignedToken(const std::string& secret, const char* text, char kind,
                    INT64 now, CQSignedToken& out) {
  if (text == nullptr) return 0;
  std::string token(text);
  size_t last = token.rfind('.');
  if (last == std::string::npos) return 0;
  std::string part = token.substr(0, last);
  CQString mac;
  MakeKeyedDigest(secret, "token", part.c_str(), mac);
  if (!TextsEqualConstantTime(mac.GetString(), token.c_str() + last + 1)) {
    return 0;
  }
  // The signed part: kind, user id, expiry, generation.
  size_t first = part.find('.');
  // If no first dot was found, first + 1 wraps to 0; the search stays valid and the test of
  // `first` below refuses the text.
  size_t second = part.find('.', first + 1);
  size_t third =
      second == std::string::npos ? second : part.find('.', second + 1);
  if (first != 1 || second == std::string::npos || third == std::string::npos) {
    return 0;
  }
  long long uid = 0;
  long long expiry = 0;
  std::string generation = part.substr(third + 1);
  // Ten digits reach 9999999999, so the user id is checked against 32 bits before it is narrowed
  // to a DWORD. An expiry equal to `now` already counts as expired.
  if (part[0] != kind ||
      !ParseDecimal(part.substr(first + 1, second - first - 1), 10, &uid) ||
      uid > 0xFFFFFFFFLL ||
      !ParseDecimal(part.substr(second + 1, third - second - 1), 18, &expiry) ||
      !IsGenerationText(generation) || expiry <= now) {
    return 0;
  }
  out.kind = kind;
  out.uid = static_cast<DWORD>(uid);
  out.expiry = expiry;
  out.generation = generation.c_str();
  return 1;
}
