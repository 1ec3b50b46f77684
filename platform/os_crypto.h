// Thin layer over the system's cryptography: random bytes (getrandom),
// password hashes (libcrypt's yescrypt), HMAC-SHA256 (in-process, over
// platform/os_sha256.h, so that checking a token costs no libcrypto
// start-up), AES-256-GCM (OpenSSL's libcrypto), a comparison in constant
// time, and the server's secret file. Everything above this layer reaches
// cryptography only through these functions.
//
// Every call that can fail answers an errno value (0 on success) and never
// throws.
#ifndef TOVI_PLATFORM_OS_CRYPTO_H_
#define TOVI_PLATFORM_OS_CRYPTO_H_

#include <cstddef>
#include <string>

// Bytes of an HMAC-SHA256 and of an AES-256 key.
constexpr size_t kOsMacSize = 32;
constexpr size_t kOsCipherKeySize = 32;

// Fills `size` bytes at `out` from the kernel's random source. 0 or errno.
int OsRandomBytes(void* out, size_t size);

// A yescrypt hash of `password` ("$y$..." with a fresh random salt) into
// *out. 0, or errno with *out emptied.
int OsHashPassword(const char* password, std::string* out);

// 1 when `hash` is a crypt(3) hash (yescrypt or another method libcrypt
// knows) of `password`, compared in constant time; 0 otherwise, also for
// an empty or malformed hash.
int OsCheckPassword(const char* password, const char* hash);

// HMAC-SHA256 of `data` under `key`: kOsMacSize bytes into *mac.
void OsHmacSha256(const std::string& key, const std::string& data,
                  std::string* mac);

// Seals `plain` under the kOsCipherKeySize-byte `key` with AES-256-GCM:
// *sealed = a random 12-byte nonce, the cipher text and the 16-byte tag.
// 0, or EINVAL for a key of another size, or errno of the random source.
int OsSealAesGcm(const std::string& key, const std::string& plain,
                 std::string* sealed);
// Opens what OsSealAesGcm made: 0 with *plain set; EBADMSG when the text
// is short, altered or sealed under another key; EINVAL for a bad key size.
int OsOpenAesGcm(const std::string& key, const std::string& sealed,
                 std::string* plain);

// 1 when the `size` bytes at `a` and `b` are equal; the time taken does
// not depend on where they differ.
int OsConstantTimeEqual(const void* a, const void* b, size_t size);

// The server's secret: `size` random bytes in the file at `path`, made on
// first use (mode 0600, through a file created with O_CREAT|O_EXCL and
// linked into place, so that of two first users one makes it and the other
// reads the winner's complete file). *out receives the bytes. 0, or errno
// (EINVAL when the file holds fewer than `size` bytes).
int OsReadOrCreateSecret(const char* path, size_t size, std::string* out);

#endif  // TOVI_PLATFORM_OS_CRYPTO_H_
