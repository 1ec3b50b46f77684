// Security of CQSystem: the server secret, the failure counts of password
// checks, the form token and the origin test of a POST, body arguments and
// the administrator right.
#include <cstring>
#include <string>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/password_hash.h"
#include "base/signed_token.h"
#include "framework/login_throttle.h"
#include "framework/system.h"
#include "platform/os_crypto.h"

namespace {

// Bytes of the server secret and of a session cookie's random value.
constexpr size_t kServerSecretSize = 32;
constexpr size_t kSessionBytes = 16;

// The failure-count key of a client address.
void AddressKey(const char* address, CQString& out) {
  out.Format("addr-%s", address);
}

void HexOf(const std::string& bytes, CQString& out) {
  static const char kHex[] = "0123456789abcdef";
  out.Empty();
  for (unsigned char c : bytes) {
    out.AppendChar(kHex[c >> 4]);
    out.AppendChar(kHex[c & 15]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Server secret

void CQSystem::GetSecretFilePath(CQString& out) {
  out.Format("%s/%s", GetDatabaseDirectory(), "secret.key");
}

// Reads or creates the secret once per object. secret_ is set only after success, so a failed call
// leaves it empty and the next one tries again. The file matters across requests: a token made
// during one is checked during another with the same secret.
const std::string& CQSystem::GetServerSecret() {
  if (!secret_.empty()) return secret_;
  CQString path;
  GetSecretFilePath(path);
  MakeDirectories(path.GetString(), 1);
  std::string secret;
  if (OsReadOrCreateSecret(path.GetString(), kServerSecretSize, &secret) != 0) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  secret_ = secret;
  return secret_;
}

// ---------------------------------------------------------------------------
// Failure counts

void CQSystem::GetAttemptsDirectory(CQString& out) {
  out.Format("%s/%s", GetDatabaseDirectory(), "attempts");
}

const char* CQSystem::GetClientAddress() {
  const char* address = controller_.GetEnv("REMOTE_ADDR");
  return address != nullptr && *address != '\0' ? address : "local";
}

// Refuses when either count blocks: the account's catches guesses from many addresses, the
// address's catches one client trying many accounts. A null account leaves only the address test.
void CQSystem::CheckPasswordAttempts(const char* account) {
  CQString directory, address;
  GetAttemptsDirectory(directory);
  AddressKey(GetClientAddress(), address);
  CQLoginThrottle throttle(directory.GetString());
  if ((account != nullptr && throttle.IsBlocked(account, GetStartTime())) ||
      throttle.IsBlocked(address.GetString(), GetStartTime())) {
    ThrowError(kErrTooManyAttempts);
  }
}

// Counts the failure under both keys and returns the pause for the higher count, without waiting
// itself: address 2 and account 5 give PauseFor(5).
DWORD CQSystem::CountWrongPassword(const char* account) {
  CQString directory, address;
  GetAttemptsDirectory(directory);
  AddressKey(GetClientAddress(), address);
  CQLoginThrottle throttle(directory.GetString());
  int count = throttle.AddFailure(address.GetString(), GetStartTime());
  if (account != nullptr) {
    int account_count = throttle.AddFailure(account, GetStartTime());
    if (account_count > count) count = account_count;
  }
  return CQLoginThrottle::PauseFor(count);
}

void CQSystem::CountRightPassword(const char* account) {
  CQString directory;
  GetAttemptsDirectory(directory);
  // Only the account's count is cleared, so a client cannot wipe its address count by logging in
  // to an account of its own.
  CQLoginThrottle(directory.GetString()).Clear(account);
}

// ---------------------------------------------------------------------------
// Form token and the origin of a POST

void CQSystem::GetFormToken(CQString& out) {
  if (!form_token_.IsEmpty()) {
    out = form_token_;
    return;
  }
  if (session_.IsEmpty()) {
    const char* cookie = GetCookie(GetSessionCookieName());
    if (cookie != nullptr && *cookie != '\0') {
      session_ = cookie;
    } else {
      std::string bytes(kSessionBytes, '\0');
      if (OsRandomBytes(bytes.data(), bytes.size()) != 0) {
        ThrowError(kErrCrypto);
      }
      HexOf(bytes, session_);
      // The browser must send this value back with the POST, because VerifyPostRequest computes
      // the digest from the cookie again.
      SetCookie(GetSessionCookieName(), session_.GetString(), 0, nullptr);
    }
  }
  // No list of issued tokens is kept: VerifyPostRequest derives the same digest, so the secret and
  // the "csrf" label must agree in both places.
  MakeKeyedDigest(GetServerSecret(), "csrf", session_.GetString(), out);
  form_token_ = out;
}

void CQSystem::GetSiteOrigin(CQString& out) {
  out.Empty();
  const char* host = controller_.GetEnv("HTTP_HOST");
  if (host == nullptr || *host == '\0') return;
  out.Format("%s://%s", controller_.IsSecureRequest() ? "https" : "http", host);
}

// An Origin header, if present, decides alone; the Referer is asked only without one. A request
// with neither is refused, as is one whose own host is unknown.
int CQSystem::IsFromSiteOrigin() {
  CQString site;
  GetSiteOrigin(site);
  if (site.IsEmpty()) return 0;
  const char* origin = controller_.GetEnv("HTTP_ORIGIN");
  if (origin != nullptr && *origin != '\0') {
    return strcmp(origin, site.GetString()) == 0;
  }
  const char* referer = controller_.GetEnv("HTTP_REFERER");
  if (referer == nullptr) return 0;
  size_t length = static_cast<size_t>(site.GetLength());
  // The byte behind the match must end the host: otherwise a site named "shop" would also accept
  // one named "shopping". It is read only after the first `length` bytes have matched, so it lies
  // within the string.
  return strncmp(referer, site.GetString(), length) == 0 &&
         (referer[length] == '/' || referer[length] == '\0');
}

void CQSystem::VerifyPostRequest() {
  if (post_verified_ || !controller_.IsPostRequest() || IsConsoleMode() ||
      IsFormTokenExempt()) {
    return;
  }
  // The cookie is read afresh rather than session_, which GetFormToken may have filled with a new
  // value that the client has not sent.
  const char* session = GetCookie(GetSessionCookieName());
  if (!IsFromSiteOrigin() || session == nullptr || *session == '\0') {
    ThrowError(kErrCrossSite);
  }
  CQString expected;
  MakeKeyedDigest(GetServerSecret(), "csrf", session, expected);
  // The comparison is a constant-time one so that its duration does not tell how much of a guess
  // was right. A missing field arrives as empty text, not as null.
  if (!TextsEqualConstantTime(expected.GetString(), GetBodyArgText("_csrf"))) {
    ThrowError(kErrCrossSite);
  }
  post_verified_ = 1;
}

// Asking is also checking: a POST that fails the test throws, so a 1 means that it was verified or
// excused from the test.
int CQSystem::IsPostRequest() {
  if (!controller_.IsPostRequest()) return 0;
  VerifyPostRequest();
  return 1;
}

// ---------------------------------------------------------------------------
// Body arguments and rights

CQValue* CQSystem::GetBodyArg(const char* name) {
  // Only the body is searched, so a value in the query string cannot pass for a body field.
  if (!controller_.IsPostRequest()) return nullptr;
  CQCGIArg* arg = controller_.GetArgs().FindInBody(name);
  return arg != nullptr ? arg->GetValue() : nullptr;
}

const char* CQSystem::GetBodyArgText(const char* name) {
  CQValue* value = GetBodyArg(name);
  const char* text = value != nullptr ? value->GetString() : nullptr;
  return text != nullptr ? text : "";
}

void CQSystem::CheckAdminRight() {
  if (!IsSystemArea() || !IsAdmin()) ThrowError(kErrAdminRight);
}
