// The site and administrator passwords: their digest files beside the
// program, their cookies, and the tests of the gate.
#include <cstring>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/md5.h"
#include "base/stdio_file.h"
#include "common/cgi_app_system.h"

void CQCGIAppSystem::PasswordDigest(const char* password, CQString& out) {
  CQMd5Context context;
  Md5HexText(&context, password, out);
}

void CQCGIAppSystem::PauseAfterWrongPassword() {
  SleepMilliseconds(kGatePasswordPauseMs);
}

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

int CQCGIAppSystem::StorePasswordFile(const CQString& path,
                                      const char* password, const char* retype,
                                      CQString& digest) {
  if (password == nullptr) password = "";
  if (retype == nullptr) retype = "";
  if (strcmp(password, kGatePasswordPlaceholder) == 0 &&
      strcmp(retype, kGateRetypePlaceholder) == 0) {
    return 0;
  }
  if (strcmp(password, retype) != 0) ThrowError(kErrRetypeDiffers);
  digest.Empty();
  if (*password == '\0') {
    RemoveFile(path.GetString());
    return 1;
  }
  PasswordDigest(password, digest);
  MakeDirectories(path.GetString(), 1);
  CQStdioFile file;
  if (!file.Open(path.GetString(), CQFile::modeCreate | CQFile::modeWrite |
                                       CQFile::shareExclusive |
                                       CQFile::typeText)) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  file.WriteString(digest.GetString());
  file.Close();
  return 1;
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
  const char* cookie = GetCookie(GetGateCookieName());
  CQString stored;
  ReadGatePasswordDigest(stored);
  return stored.Compare(cookie != nullptr ? cookie : "") == 0;
}

void CQCGIAppSystem::CheckGatePassword(const char* password, CQString& digest) {
  PasswordDigest(password, digest);
  CQString stored;
  ReadGatePasswordDigest(stored);
  if (stored.Compare(digest.GetString()) != 0) {
    PauseAfterWrongPassword();
    ThrowError(kErrSitePassword);
  }
}

void CQCGIAppSystem::VerifyGatePassword(const char* password) {
  CQString digest;
  CheckGatePassword(password, digest);
  SetGateCookie(digest.GetString(), 0);
}

void CQCGIAppSystem::StoreGatePassword(const char* password,
                                       const char* retype) {
  CQString path;
  GetGatePasswordFilePath(path);
  CQString digest;
  if (StorePasswordFile(path, password, retype, digest)) {
    SetGateCookie(digest.GetString(), 0);
  }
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

void CQCGIAppSystem::CheckAdminCookie() {
  const char* cookie = GetCookie(GetAdminCookieName());
  CQString stored;
  ReadAdminPasswordDigest(stored);
  admin_ = stored.Compare(cookie != nullptr ? cookie : "") == 0;
}

int CQCGIAppSystem::IsAdmin() {
  if (!admin_) CheckAdminCookie();
  return admin_;
}

void CQCGIAppSystem::VerifyAdminPassword(const char* password) {
  CQString digest;
  PasswordDigest(password, digest);
  CQString stored;
  ReadAdminPasswordDigest(stored);
  if (stored.Compare(digest.GetString()) != 0) {
    PauseAfterWrongPassword();
    ThrowError(kErrAdminPassword);
  }
  admin_ = 1;
  SetAdminCookie(digest.GetString());
}

void CQCGIAppSystem::StoreAdminPassword(const char* password,
                                        const char* retype) {
  CQString path;
  GetAdminPasswordFilePath(path);
  CQString digest;
  if (StorePasswordFile(path, password, retype, digest)) {
    SetAdminCookie(digest.GetString());
  }
}

void CQCGIAppSystem::SetAdminCookie(const char* value) {
  SetCookie(GetAdminCookieName(), value, 0, nullptr);
}
