// Signed tokens: the values of the login, automatic-login, site-password
// and administrator cookies, and the keyed digests that the form tokens
// and password generations are made of.
//
// A token is the text
//
//   <kind>.<user id>.<expiry>.<generation>.<mac>
//
// where kind is one letter naming what the token is for, the user id a
// decimal DWORD (0 where there is no user), the expiry a decimal time in
// seconds since 1970 after which the token no longer holds, the generation
// a short text of letters and digits that the owner of the token changes
// to end every token issued before (a logout, a password change), and the
// mac the HMAC-SHA256 of everything before the last '.' under the server's
// secret, as 64 lower-case hex digits. Every character is URL- and
// cookie-safe. Without the secret a token can be neither made nor altered;
// it carries no password nor anything derived from one that could be
// guessed offline.
#ifndef TOVI_BASE_SIGNED_TOKEN_H_
#define TOVI_BASE_SIGNED_TOKEN_H_

#include <string>

#include "base/qstring.h"
#include "base/types.h"

// The fields of a token.
struct CQSignedToken {
  char kind = 0;
  DWORD uid = 0;
  INT64 expiry = 0;
  CQString generation;
};

// The token of `fields` signed under `secret` into `out`. A generation
// holding other characters than ASCII letters and digits is signed as it
// would be read back: it makes a token that never verifies.
void MakeSignedToken(const std::string& secret, const CQSignedToken& fields,
                     CQString& out);

// 1 when `text` (null: empty) is a token signed under `secret` whose kind
// is `kind` and whose expiry lies after `now`; `out` then holds its fields.
// 0 for anything else (malformed, altered, signed under another secret,
// another kind, expired); `out` is then unspecified.
int ReadSignedToken(const std::string& secret, const char* text, char kind,
                    INT64 now, CQSignedToken& out);

// The HMAC-SHA256 under `secret` of `purpose`, ':' and `data` (null:
// empty), as 64 lower-case hex digits, into `out`.
void MakeKeyedDigest(const std::string& secret, const char* purpose,
                     const char* data, CQString& out);

#endif  // TOVI_BASE_SIGNED_TOKEN_H_
