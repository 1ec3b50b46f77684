// Protection at rest of the SMTP account password.
//
// The authentication methods need the password in clear, so it cannot be
// stored as a digest. It is stored enciphered instead, with a key that is
// kept outside the database: the key file "smtp.key" beside the program
// (32 random bytes as 64 hexadecimal digits, readable by its owner only),
// made on the first protection when missing. The web server answers no
// file of the program's directory, and a copy of the data directory alone
// does not give the password away.
//
// Stored form: "{SMTPK1}" followed by hexadecimal digits of an 8-byte
// random nonce, a 4-byte check and the enciphered bytes. The key stream is
// MD5(key, nonce, block number) per 16 bytes; the check is the head of
// MD5("check", key, nonce, plain text) and tells whether the key still
// matches.
//
// A stored value without the prefix (written before the protection
// existed) is read as it is.
#ifndef TOVI_APPS_SYSTEM_SMTP_PASSWORD_H_
#define TOVI_APPS_SYSTEM_SMTP_PASSWORD_H_

#include "base/qstring.h"

// The name of the key file in the program's directory.
extern const char kSmtpKeyFileName[];

// out := the protected form of `plain` (null: the empty text) under the key of
// `key_path`, made when missing. kErrFileOpen (3) (the path) when the key file
// can neither be read nor made.
void ProtectSmtpPassword(const char* key_path, const char* plain,
                         CQString& out);

// out := the clear text of a stored value: an unprotected value as it is;
// a protected one deciphered with the key of `key_path`. 1 done; 0 with an
// empty `out` when the key file is missing or unreadable, the value is
// malformed, or the key does not match (a replaced key file): the
// password must then be entered again.
int RevealSmtpPassword(const char* key_path, const char* stored, CQString& out);

#endif  // TOVI_APPS_SYSTEM_SMTP_PASSWORD_H_
