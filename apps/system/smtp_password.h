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
// Stored form: "{SMTPK2}" followed by the hexadecimal digits of what
// AES-256-GCM under the key makes of the password (platform/os_crypto.h:
// a random 12-byte nonce, the cipher text and the 16-byte tag that tells
// whether the key still matches and the value is unaltered).
//
// Older forms are still read, so that the caller can store the password
// again in the current form (IsCurrentSmtpPasswordForm): "{SMTPK1}" with
// hexadecimal digits of an 8-byte nonce, a 4-byte check and the bytes
// enciphered with the key stream MD5(key, nonce, block number) per 16
// bytes, the check being the head of MD5("check", key, nonce, plain text);
// and a value without a prefix (written before any protection), read as it
// is.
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

// 1 when `stored` (null: empty) is empty or in the current form; 0 for an
// older form, which should be stored again through ProtectSmtpPassword.
int IsCurrentSmtpPasswordForm(const char* stored);

#endif  // TOVI_APPS_SYSTEM_SMTP_PASSWORD_H_
