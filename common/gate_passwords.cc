// The site and administrator passwords: their files beside the program,
// their cookie tokens, and the tests of the gate.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/password_hash.h"
#include "base/signed_token.h"
#include "base/stdio_file.h"
#include "common/cgi_app_system.h"

// Keeps two separate password gates, site and administrator, on one shared set of helpers that
// take an account name and a file path. A login hashes and compares the typed password with the
// first line of that account's file, then sends a signed token as a cookie; later requests are
// judged by the token alone. Each token carries a generation derived from the stored hash and a
// logout counter, so changing either one invalidates earlier tokens without any session list.
// Tokens must therefore be made after the file is written, never before. An empty stored hash
// opens the site gate but closes the administration area.
void CQCGIAppSystem::PauseAfterWrongPassword(DWORD milliseconds) {
  SleepMilliseconds(milliseconds);
}

// A missing file is not an error: out is left as it was, so callers pass a fresh string and read
// empty as "no password". Only the first line counts. The logout counter is read through here too.
void CQCGIAppSystem::ReadPasswordFile(const CQString& path, CQString& out) {
  if (!IsFile(path.GetString())) return;
  CQStdioFile file;
  if (!file.Open(path.GetString(), CQFile::modeRead | CQFile::shareDenyWrite |
                                       CQFile::typeText)) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  CQString line;
  file.ReadString(line);
  file.Close();
  out = line;
}

void CQCGIAppSystem::WritePasswordFile(const CQString& path,
                                       const char* password) {
  CQString hash;
  HashPassword(password, hash);
  MakeDirectories(path.GetString(), 1);
  // The file is created private before the hash goes in; the open below then truncates and fills
  // that same file.
  if (!CreatePrivateFile(path.GetString())) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  CQStdioFile file;
  if (!file.Open(path.GetString(), CQFile::modeCreate | CQFile::modeWrite |
                                       CQFile::shareExclusive |
                                       CQFile::typeText)) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  file.WriteString(hash.GetString());
  file.Close();
}

// Returns 1 when the file was changed and 0 when the form came back untouched, which tells the
// callers whether a new token is due. Null counts as empty, and an empty pair removes the
// password.
int CQCGIAppSystem::StorePasswordFile(const CQString& path,
                                      const char* password,
                                      const char* retype) {
  if (password == nullptr) password = "";
  if (retype == nullptr) retype = "";
  // Both fields must still hold their placeholders to count as untouched. If only one was edited,
  // the pair goes on to the comparison below.
  if (strcmp(password, kGatePasswordPlaceholder) == 0 &&
      strcmp(retype, kGateRetypePlaceholder) == 0) {
    return 0;
  }
  if (strcmp(password, retype) != 0) ThrowError(kErrRetypeDiffers);
  if (*password == '\0') {
    RemoveFile(path.GetString());
  } else {
    WritePasswordFile(path, password);
  }
  return 1;
}

// Returns 1 on a match and 0 on a wrong password, leaving the choice of error to the caller. The
// attempt check runs before the file is read, and the count of wrong tries supplies the length of
// the pause.
int CQCGIAppSystem::CheckGatePassword(const char* account, const CQString& path,
                                      const char* password) {
  CheckPasswordAttempts(account);
  CQString stored;
  ReadPasswordFile(path, stored);
  int match = CheckPassword(password, stored.GetString());
  if (match == kPasswordWrong) {
    PauseAfterWrongPassword(CountWrongPassword(account));
    return 0;
  }
  CountRightPassword(account);
  // The plain password is at hand only now, so an old-style hash is renewed here. This changes the
  // stored text and with it the generation, so earlier tokens of the account stop working and the
  // caller must make its token afterwards.
  if (match == kPasswordRightLegacy) WritePasswordFile(path, password);
  return 1;
}

// ---------------------------------------------------------------------------
// Generations and tokens

void CQCGIAppSystem::GetLogoutCounterPath(const char* account, CQString& out) {
  out.Format("%s/%s.gen", GetDatabaseDirectory(), account);
}

DWORD CQCGIAppSystem::ReadLogoutCounter(const char* account) {
  CQString path, line;
  GetLogoutCounterPath(account, path);
  ReadPasswordFile(path, line);
  // Without a counter file the line is empty and strtoul gives 0, so the first bump writes "1".
  return static_cast<DWORD>(strtoul(line.GetString(), nullptr, 10));
}

void CQCGIAppSystem::BumpLogoutCounter(const char* account) {
  CQString path, line;
  GetLogoutCounterPath(account, path);
  line.Format("%u", ReadLogoutCounter(account) + 1);
  MakeDirectories(path.GetString(), 1);
  CQStdioFile file;
  if (!file.Open(path.GetString(), CQFile::modeCreate | CQFile::modeWrite |
                                       CQFile::shareExclusive |
                                       CQFile::typeText)) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  file.WriteString(line.GetString());
  file.Close();
}

// Digests account, counter and stored hash under the server secret, for example "name:3:hash", and
// keeps the first 16 characters. Going from 3 to 4, or storing a new hash, gives a different
// result.
void CQCGIAppSystem::GetGateGeneration(const char* account, const char* stored,
                                       CQString& out) {
  CQString data;
  data.Format("%s:%u:%s", account, ReadLogoutCounter(account), stored);
  CQString digest;
  MakeKeyedDigest(GetServerSecret(), "generation", data.GetString(), digest);
  out = digest.Left(16);
}

void CQCGIAppSystem::MakeGateToken(char kind, const char* account,
                                   const char* stored, INT64 lifetime,
                                   CQString& out) {
  CQSignedToken fields;
  fields.kind = kind;
  fields.expiry = GetStartTime() + lifetime;
  GetGateGeneration(account, stored, fields.generation);
  MakeSignedToken(GetServerSecret(), fields, out);
}

// The signed fields are read against the expected kind and the request's start time first; only
// then is the generation computed afresh from the current files and compared with the one in the
// token.
int CQCGIAppSystem::IsGateTokenValid(const char* token, char kind,
                                     const char* account, const char* stored) {
  if (token == nullptr || *token == '\0') return 0;
  CQSignedToken fields;
  if (!ReadSignedToken(GetServerSecret(), token, kind, GetStartTime(),
                       fields)) {
    return 0;
  }
  CQString generation;
  GetGateGeneration(account, stored, generation);
  return generation.Compare(fields.generation.GetString()) == 0;
}

// ---------------------------------------------------------------------------
// Site password

void CQCGIAppSystem::GetGatePasswordFilePath(CQString& out) {
  // The executable directory ends with its separator.
  out.Format("%s%s", GetExecutableDirectory(), GetGatePasswordFileName());
}

void CQCGIAppSystem::ReadGatePasswordDigest(CQString& out) {
  CQString path;
  GetGatePasswordFilePath(path);
  ReadPasswordFile(path, out);
}

int CQCGIAppSystem::IsGatePassed() {
  CQString stored;
  ReadGatePasswordDigest(stored);
  // No site password means no gate, so everyone passes without a cookie.
  if (stored.IsEmpty()) return 1;
  return IsGateTokenValid(GetCookie(GetGateCookieName()), kSiteTokenKind,
                          kSiteAccount, stored.GetString());
}

void CQCGIAppSystem::SetSiteToken(INT64 lifetime) {
  CQString stored, token;
  ReadGatePasswordDigest(stored);
  if (stored.IsEmpty()) {
    SetGateCookie("", 0);
    return;
  }
  // The token lasts at least kGateTokenAge even when the cookie's own lifetime is shorter: a
  // lifetime of 0 gives a token of kGateTokenAge, while the cookie still gets 0.
  MakeGateToken(kSiteTokenKind, kSiteAccount, stored.GetString(),
                lifetime > kGateTokenAge ? lifetime : kGateTokenAge, token);
  SetGateCookie(token.GetString(), lifetime);
}

void CQCGIAppSystem::CheckSitePassword(const char* password) {
  CQString path;
  GetGatePasswordFilePath(path);
  if (!CheckGatePassword(kSiteAccount, path, password)) {
    ThrowError(kErrSitePassword);
  }
}

// A wrong password throws in the check, so the token is made only after a match. SetSiteToken
// reads the file again and so sees a hash renewed during the check.
void CQCGIAppSystem::VerifyGatePassword(const char* password) {
  CheckSitePassword(password);
  SetSiteToken(0);
}

void CQCGIAppSystem::StoreGatePassword(const char* password,
                                       const char* retype) {
  CQString path;
  GetGatePasswordFilePath(path);
  // A new password also invalidates the cookie of whoever set it, so a fresh one is sent at once.
  if (StorePasswordFile(path, password, retype)) SetSiteToken(0);
}

void CQCGIAppSystem::SetGateCookie(const char* value, INT64 lifetime) {
  SetCookie(GetGateCookieName(), value, lifetime, nullptr);
}

// ---------------------------------------------------------------------------
// Administrator password

void CQCGIAppSystem::GetAdminPasswordFilePath(CQString& out) {
  out.Format("%s%s", GetExecutableDirectory(), GetAdminPasswordFileName());
}

void CQCGIAppSystem::ReadAdminPasswordDigest(CQString& out) {
  CQString path;
  GetAdminPasswordFilePath(path);
  ReadPasswordFile(path, out);
}

int CQCGIAppSystem::HasAdminPassword() {
  CQString stored;
  ReadAdminPasswordDigest(stored);
  return !stored.IsEmpty();
}

void CQCGIAppSystem::CheckAdminCookie() {
  CQString stored;
  ReadAdminPasswordDigest(stored);
  // Without an administrator password the administration area is closed.
  admin_ = !stored.IsEmpty() &&
           IsGateTokenValid(GetCookie(GetAdminCookieName()), kAdminTokenKind,
                            kAdminAccount, stored.GetString());
}

// Only a positive answer is kept. While admin_ is 0, each call reads the password file and tests
// the cookie again.
int CQCGIAppSystem::IsAdmin() {
  if (!admin_) CheckAdminCookie();
  return admin_;
}

void CQCGIAppSystem::SetAdminToken() {
  CQString stored, token;
  ReadAdminPasswordDigest(stored);
  if (stored.IsEmpty()) {
    SetAdminCookie("");
    return;
  }
  MakeGateToken(kAdminTokenKind, kAdminAccount, stored.GetString(),
                kGateTokenAge, token);
  SetAdminCookie(token.GetString());
}

void CQCGIAppSystem::VerifyAdminPassword(const char* password) {
  CQString path;
  GetAdminPasswordFilePath(path);
  if (!CheckGatePassword(kAdminAccount, path, password)) {
    ThrowError(kErrAdminPassword);
  }
  // The request still carries its old cookie, so the flag is set directly for the rest of this
  // request; the new cookie serves later ones.
  admin_ = 1;
  SetAdminToken();
}

void CQCGIAppSystem::StoreAdminPassword(const char* password,
                                        const char* retype) {
  CQString path;
  GetAdminPasswordFilePath(path);
  if (StorePasswordFile(path, password, retype)) SetAdminToken();
}

void CQCGIAppSystem::SetAdminCookie(const char* value) {
  SetCookie(GetAdminCookieName(), value, 0, nullptr);
}

// The counter must go up as well as the flag down: with admin_ at 0 alone, the next IsAdmin would
// accept the same cookie again.
void CQCGIAppSystem::EndAdminSessions() {
  BumpLogoutCounter(kAdminAccount);
  admin_ = 0;
}
