// The SMTP password's cipher and its key file.
#include "apps/system/smtp_password.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/exception.h"
#include "base/md5.h"
#include "base/types.h"
#include "platform/os_crypto.h"

const char kSmtpKeyFileName[] = "smtp.key";

namespace {

// Both prefixes have eight characters; RevealSmtpPassword measures only kPrefix and skips that
// many for either form.
const char kPrefix[] = "{SMTPK2}";
const char kOldPrefix[] = "{SMTPK1}";
constexpr size_t kKeyBytes = 32;
// Nonce and check sizes of the older form only; the current form carries its own nonce and tag
// inside the sealed bytes.
constexpr size_t kNonceBytes = 8;
constexpr size_t kCheckBytes = 4;

using Bytes = std::string;

Bytes RandomBytes(size_t count) {
  Bytes out(count, '\0');
  if (OsRandomBytes(out.data(), count) != 0) ThrowError(kErrCrypto);
  return out;
}

std::string ToHex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Read as unsigned, since a negative char would index before the digits: byte 0xA7 becomes "a7".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 0 when the text is not an even run of hexadecimal digits.
int FromHex(const std::string& text, Bytes& out) {
  if (text.size() % 2 != 0) return 0;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexValue(text[i]);
    int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return 0;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return 1;
}

// The key of the file: 1 when it holds 64 hexadecimal digits.
int ReadKey(const char* path, Bytes& key) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  char text[kKeyBytes * 2 + 1] = {};
  // Reads no more than 64 characters, so a line end after them does no harm, while a shorter file
  // fails the count below.
  size_t got = std::fread(text, 1, kKeyBytes * 2, file);
  std::fclose(file);
  return got == kKeyBytes * 2 && FromHex(std::string(text, got), key);
}

// A new key file, written under a scratch name and linked into place so
// that a process racing with this one reads either no file or a whole one.
void MakeKey(const char* path) {
  // The scratch file lies in the key's own directory because a hard link cannot cross file
  // systems; the random part keeps racing processes on separate names.
  std::string scratch = std::string(path) + "." + ToHex(RandomBytes(6));
  FILE* file = std::fopen(scratch.c_str(), "wbx");
  if (file == nullptr) ThrowError(kErrFileOpen, path);
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Narrowed to the owner before the key is written; a failure is ignored.
  fs::permissions(scratch, fs::perms::owner_read | fs::perms::owner_write,
                  ignored);
  std::string text = ToHex(RandomBytes(kKeyBytes));
  int written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the condition, so the file is closed even after a short write, and a
  // failed flush counts as not written.
  written = std::fclose(file) == 0 && written;
  std::error_code error;
  // Linking fails when the path already exists, so the first key made stays in place; a rename
  // could replace a key that has already enciphered a password.
  if (written) fs::create_hard_link(scratch, path, error);
  fs::remove(scratch, ignored);
  // A link error is accepted when the key file exists, because another process may have made it
  // meanwhile.
  if (!written || (error && !fs::exists(path, ignored))) {
    ThrowError(kErrFileOpen, path);
  }
}

void Digest(const Bytes& parts, BYTE out[16]) {
  CQMd5Context context;
  Md5Digest(&context, parts.data(), parts.size());
  std::memcpy(out, context.digest, 16);
}

// The plain text XOR the key stream of (key, nonce).
Bytes Cipher(const Bytes& key, const Bytes& nonce, const Bytes& in) {
  Bytes out(in);
  BYTE block[16];
  for (size_t at = 0; at < out.size(); ++at) {
    // A new block every 16 bytes, its number appended low byte first: byte 37 uses block 2,
    // position 5.
    if (at % 16 == 0) {
      DWORD number = static_cast<DWORD>(at / 16);
      Bytes seed = key + nonce;
      for (int i = 0; i < 4; ++i) {
        seed.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
      }
      Digest(seed, block);
    }
    out[at] = static_cast<char>(out[at] ^ block[at % 16]);
  }
  return out;
}

Bytes Check(const Bytes& key, const Bytes& nonce, const Bytes& plain) {
  BYTE digest[16];
  Digest(std::string("check") + key + nonce + plain, digest);
  return Bytes(reinterpret_cast<const char*>(digest), kCheckBytes);
}

// The clear text of the older form "{SMTPK1}..." (after its prefix).
int RevealOldForm(const Bytes& key, const char* hex, CQString& out) {
  Bytes all;
  if (!FromHex(hex, all)) return 0;
  // Needs at least 12 bytes; exactly 12 is an empty password.
  if (all.size() < kNonceBytes + kCheckBytes) return 0;
  Bytes nonce = all.substr(0, kNonceBytes);
  Bytes check = all.substr(kNonceBytes, kCheckBytes);
  Bytes plain = Cipher(key, nonce, all.substr(kNonceBytes + kCheckBytes));
  if (Check(key, nonce, plain) != check) return 0;
  // out is filled from a C string, which would cut the password at a zero byte.
  if (plain.find('\0') != Bytes::npos) return 0;
  out = plain.c_str();
  return 1;
}

}  // namespace

void ProtectSmtpPassword(const char* key_path, const char* plain,
                         CQString& out) {
  Bytes key;
  if (!ReadKey(key_path, key)) {
    MakeKey(key_path);
    // Reads back whichever key won the race. An existing but malformed file is not replaced by
    // MakeKey and ends in this error.
    if (!ReadKey(key_path, key)) ThrowError(kErrFileOpen, key_path);
  }
  Bytes sealed;
  if (OsSealAesGcm(key, plain != nullptr ? plain : "", &sealed) != 0) {
    ThrowError(kErrCrypto);
  }
  std::string stored = kPrefix + ToHex(sealed);
  out = stored.c_str();
}

int IsCurrentSmtpPasswordForm(const char* stored) {
  return stored == nullptr || *stored == '\0' ||
         std::strncmp(stored, kPrefix, std::strlen(kPrefix)) == 0;
}

int RevealSmtpPassword(const char* key_path, const char* stored,
                       CQString& out) {
  // Emptied first, so the later returns of 0 leave no old text behind.
  out.Empty();
  if (stored == nullptr) return 1;
  size_t prefix = std::strlen(kPrefix);
  int current = std::strncmp(stored, kPrefix, prefix) == 0;
  if (!current && std::strncmp(stored, kOldPrefix, prefix) != 0) {
    out = stored;
    return 1;
  }
  Bytes key;
  if (!ReadKey(key_path, key)) return 0;
  if (!current) return RevealOldForm(key, stored + prefix, out);
  Bytes sealed, plain;
  if (!FromHex(stored + prefix, sealed) ||
      OsOpenAesGcm(key, sealed, &plain) != 0 ||
      plain.find('\0') != Bytes::npos) {
    return 0;
  }
  out = plain.c_str();
  return 1;
}
