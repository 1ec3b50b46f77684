/*
 * Wraps the kernel's random source, libcrypt and OpenSSL behind small functions that keep no state
 * between calls. Operations that can fail return 0 or an errno value, whereas the password check
 * and the comparison return 1 for a match. OsRandomBytes supplies both the nonces for sealing and
 * the content of new secret files, and OsConstantTimeEqual finishes the password check.
 */
#include "platform/os_crypto.h"

#include <crypt.h>
#include <errno.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/os_sha256.h"

namespace {

// Sealed data is the nonce, the cipher text and the tag in that order, so 5 plain bytes become 12
// + 5 + 16 = 33.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const {
    EVP_CIPHER_CTX_free(context);
  }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Reads the whole small file at `path` into *out. 0 or errno.
int ReadWholeFile(const char* path, std::string* out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  out->clear();
  char buffer[256];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is saved first because close may overwrite it.
      int error = errno;
      close(fd);
      return error;
    }
    if (got == 0) break;
    out->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return 0;
}

// Writes all of `data` to `fd`. 0 or errno.
int WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // write may take only part of the data, so the next round continues after the bytes already
    // accepted.
    ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    done += static_cast<size_t>(put);
  }
  return 0;
}

// Makes the secret file at `path` unless it exists. 0 (made, or made by
// another process meanwhile) or errno.
int CreateSecretFile(const char* path, size_t size) {
  std::string bytes(size, '\0');
  int error = OsRandomBytes(bytes.data(), size);
  if (error != 0) return error;
  // The secret is written under a temporary name, so no reader finds a half-written file at
  // `path`. The process id keeps concurrent creators apart.
  std::string temporary =
      std::string(path) + "." + std::to_string(getpid()) + ".new";
  int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  error = WriteAll(fd, bytes);
  // The bytes must reach the disk before the final name points to them.
  if (error == 0 && fsync(fd) != 0) error = errno;
  close(fd);
  // Unlike rename, link never replaces an existing file: the first process wins, and EEXIST counts
  // as success because the caller reads the winner's file.
  if (error == 0 && link(temporary.c_str(), path) != 0 && errno != EEXIST) {
    error = errno;
  }
  unlink(temporary.c_str());
  return error;
}

}  // namespace

int OsRandomBytes(void* out, size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < size) {
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // runs until the buffer is full.
    ssize_t got = getrandom(bytes + done, size - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    done += static_cast<size_t>(got);
  }
  return 0;
}

int OsHashPassword(const char* password, std::string* out) {
  out->clear();
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // "$y$" selects yescrypt, the count 0 its default cost, and the null pointer lets libcrypt fetch
  // the random salt itself.
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof(salt)) == nullptr) {
    return errno != 0 ? errno : EINVAL;
  }
  struct crypt_data data;
  memset(&data, 0, sizeof(data));
  const char* hash =
      crypt_rn(password != nullptr ? password : "", salt, &data, sizeof(data));
  // libcrypt reports failure as null or as a string starting with '*'. EINVAL stands in when errno
  // is 0, so a failure never looks like success.
  if (hash == nullptr || hash[0] == '*') return errno != 0 ? errno : EINVAL;
  out->assign(hash);
  return 0;
}

int OsCheckPassword(const char* password, const char* hash) {
  if (hash == nullptr || hash[0] != '$') return 0;
  struct crypt_data data;
  memset(&data, 0, sizeof(data));
  // The stored hash is passed as the setting: crypt_rn takes the method, cost and salt from its
  // beginning, and the right password reproduces the whole string.
  const char* computed =
      crypt_rn(password != nullptr ? password : "", hash, &data, sizeof(data));
  if (computed == nullptr || computed[0] == '*') return 0;
  size_t length = strlen(hash);
  // The comparison below reads `length` bytes from both strings, so the lengths must agree first.
  if (strlen(computed) != length) return 0;
  return OsConstantTimeEqual(computed, hash, length);
}

void OsHmacSha256(const std::string& key, const std::string& data,
                  std::string* mac) {
  // RFC 2104: a key longer than a block is hashed first.
  unsigned char pad[kOsSha256BlockSize] = {};
  if (key.size() > kOsSha256BlockSize) {
    OsSha256 hash;
    hash.Update(key.data(), key.size());
    hash.Final(pad);
  } else {
    // A shorter key stays padded with zeros from the initializer.
    memcpy(pad, key.data(), key.size());
  }
  for (unsigned char& byte : pad) byte ^= 0x36;
  unsigned char inner[kOsSha256Size];
  OsSha256 inner_hash;
  inner_hash.Update(pad, sizeof(pad));
  inner_hash.Update(data.data(), data.size());
  inner_hash.Final(inner);
  // This turns the inner pad into the outer one without the key: a key byte 01 became 37, and 37 ^
  // 6a = 5d, which is 01 ^ 5c.
  for (unsigned char& byte : pad) byte ^= 0x36 ^ 0x5c;
  unsigned char out[kOsSha256Size];
  OsSha256 outer_hash;
  outer_hash.Update(pad, sizeof(pad));
  outer_hash.Update(inner, sizeof(inner));
  outer_hash.Final(out);
  mac->assign(reinterpret_cast<const char*>(out), sizeof(out));
}

int OsSealAesGcm(const std::string& key, const std::string& plain,
                 std::string* sealed) {
  // OpenSSL gets only a pointer to the key and reads the cipher's full key length, so the size is
  // checked here.
  if (key.size() != kOsCipherKeySize) return EINVAL;
  std::string nonce(kNonceSize, '\0');
  // Each call needs a new nonce, as repeating one under the same key breaks GCM's protection.
  int error = OsRandomBytes(nonce.data(), nonce.size());
  if (error != 0) return error;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return ENOMEM;
  // GCM adds no padding, so the cipher text is as long as the plain text and the tag follows
  // directly.
  std::string cipher(plain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  int length = 0;
  int final_length = 0;
  if (EVP_EncryptInit_ex(
          context.get(), EVP_aes_256_gcm(), nullptr,
          reinterpret_cast<const unsigned char*>(key.data()),
          reinterpret_cast<const unsigned char*>(nonce.data())) != 1 ||
      EVP_EncryptUpdate(context.get(), out, &length,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          out + plain.size()) != 1) {
    return EIO;
  }
  *sealed = nonce + cipher;
  return 0;
}

int OsOpenAesGcm(const std::string& key, const std::string& sealed,
                 std::string* plain) {
  if (key.size() != kOsCipherKeySize) return EINVAL;
  // Exactly 28 bytes is valid and holds an empty plain text.
  if (sealed.size() < kNonceSize + kTagSize) return EBADMSG;
  size_t body = sealed.size() - kNonceSize - kTagSize;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return ENOMEM;
  std::string out(body + 1, '\0');
  auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string tag = sealed.substr(kNonceSize + body);
  int length = 0;
  int final_length = 0;
  // The tag has to be set before the final step, which verifies it. Until that succeeds the
  // decrypted bytes are unverified, so they stay in the local buffer and *plain is left untouched
  // on failure.
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()),
                         bytes) != 1 ||
      EVP_DecryptUpdate(context.get(),
                        reinterpret_cast<unsigned char*>(out.data()), &length,
                        bytes + kNonceSize, static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(),
                          reinterpret_cast<unsigned char*>(out.data()) + length,
                          &final_length) != 1) {
    return EBADMSG;
  }
  out.resize(static_cast<size_t>(length + final_length));
  *plain = out;
  return 0;
}

int OsConstantTimeEqual(const void* a, const void* b, size_t size) {
  return CRYPTO_memcmp(a, b, size) == 0;
}

int OsReadOrCreateSecret(const char* path, size_t size, std::string* out) {
  int error = ReadWholeFile(path, out);
  // Only a missing file leads to creation; any other read error is returned, so an existing secret
  // is not replaced.
  if (error == ENOENT) {
    error = CreateSecretFile(path, size);
    // Reading the file back gives processes that raced to create it the same secret.
    if (error == 0) error = ReadWholeFile(path, out);
  }
  if (error != 0) return error;
  // A file that is too short is refused, and a longer one is cut: with size 32, a 40-byte file
  // yields its first 32 bytes.
  if (out->size() < size) return EINVAL;
  out->resize(size);
  return 0;
}
