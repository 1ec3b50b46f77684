// Login, logout and the login cookies of the user application.
#include <stdlib.h>
#include <string.h>

#include "apps/user/user_cgi_app.h"
#include "apps/user/user_logic.h"
#include "apps/user/user_token.h"
#include "base/md5.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "base/value.h"
#include "framework/system.h"

namespace {

// The texts a form shows for a password that is not to be changed.
constexpr char kPasswordPlaceholder[] = "????????????????";
constexpr char kRetypePlaceholder[] = "****************";

void PasswordDigest(const char* password, CQString& out) {
  CQMd5Context context;
  Md5HexText(&context, password, out);
}

// The system's "_AExpire": the lifetime given to the site-password cookie.
void SetSiteCookieLifetime(CQSystem* system, INT64 seconds) {
  CQValue value;
  value.SetLong(static_cast<int>(seconds));
  system->SetValue("_AExpire", value);
}

}  // namespace

int CQUserCGIApp::RequestCarriesCookie(const char* name) {
  const char* header = GetSystem()->GetController().GetEnv("HTTP_COOKIE");
  if (header == nullptr) return 0;
  CQStringList pairs;
  SplitText(header, ";", pairs);
  for (CQPosition pos = pairs.GetHeadPosition(); pos != nullptr;) {
    CQString* pair = pairs.GetNext(pos);
    int equal = pair->FindChar('=');
    if (equal < 0) continue;
    CQString cookie_name = pair->Left(equal);
    cookie_name.Trim();
    if (CompareNoCaseSjis(cookie_name.GetString(), name) == 0) return 1;
  }
  return 0;
}

void CQUserCGIApp::AutoLogin() {
  CQUserLogic* logic = GetUserLogic();
  const char* token = GetCookie(GetLoginCookieName());
  int from_auto_cookie = 0;
  if (token == nullptr && !RequestCarriesCookie(GetLoginCookieName()) &&
      logic->GetLoginExpire(0) != 0) {
    token = GetCookie(GetAutoLoginCookieName());
    from_auto_cookie = 1;
  }
  if (token == nullptr) return;

  CQString text;
  if (!DecodeUserToken(token, text)) return;
  const char* plus = FindCharSjis(text.GetString(), '+');
  if (plus == nullptr) return;
  CQString id_part = text.Left(static_cast<int>(plus - text.GetString()));
  DWORD uid = static_cast<DWORD>(atol(id_part.GetString()));
  if (uid == 0) return;
  const char* stored = logic->GetPassword(uid, 0);
  if (stored == nullptr || strcmp(stored, plus + 1) != 0) return;

  logic->SetLoginUserID(uid);
  if (from_auto_cookie) {
    CQString digest(stored);
    SetLoginCookie(uid, digest.GetString());
  }
}

int CQUserCGIApp::LoginUser(DWORD uid, const char* password, int auto_login) {
  CQString digest;
  PasswordDigest(password, digest);
  GetUserLogic()->Login(uid, digest.GetString());
  SetLoginCookie(uid, digest.GetString());
  if (auto_login) SetAutoLoginCookie(uid, digest.GetString());
  CQString id;
  id.Format("%d", static_cast<int>(uid));
  SetCookie(GetLastLoginCookieName(), id.GetString(), GetLastLoginCookieAge(),
            nullptr);
  return 1;
}

void CQUserCGIApp::LogoutUser() {
  GetUserLogic()->Logout();
  SetCookie(GetLoginCookieName(), "", 0, nullptr);
  SetCookie(GetAutoLoginCookieName(), "", 0, nullptr);
  SetCookie(GetAdminCookieName(), "", 0, nullptr);
  SetSiteCookieLifetime(GetSystem(), 0);
}

int CQUserCGIApp::StoreFormPassword(DWORD uid, const char* password,
                                    const char* retype) {
  if (password == nullptr) password = "";
  if (retype == nullptr) retype = "";
  if (strcmp(password, kPasswordPlaceholder) == 0 &&
      strcmp(retype, kRetypePlaceholder) == 0) {
    return 0;
  }
  if (strcmp(password, retype) != 0) ThrowError(kErrRetypeDiffers);
  CQString digest;
  PasswordDigest(password, digest);
  CQUserLogic* logic = GetUserLogic();
  logic->SetPassword(uid, digest.GetString());
  if (logic->IsLoggedIn() && logic->GetLoginUserID() == uid) {
    SetLoginCookie(uid, digest.GetString());
  }
  return 1;
}

void CQUserCGIApp::MakeLoginToken(DWORD uid, const char* digest,
                                  CQString& out) {
  CQString text;
  text.Format("%d%c%s", static_cast<int>(uid), '+',
              digest != nullptr ? digest : "");
  EncodeUserToken(text.GetString(), out);
}

void CQUserCGIApp::SetLoginCookie(DWORD uid, const char* digest) {
  CQString token;
  MakeLoginToken(uid, digest, token);
  SetCookie(GetLoginCookieName(), token.GetString(), 0, nullptr);
}

void CQUserCGIApp::SetAutoLoginCookie(DWORD uid, const char* digest) {
  INT64 days = GetUserLogic()->GetLoginExpire(0);
  if (days == 0) return;
  INT64 lifetime = days * 86400;
  CQString token;
  MakeLoginToken(uid, digest, token);
  SetCookie(GetAutoLoginCookieName(), token.GetString(), lifetime, nullptr);
  SetSiteCookieLifetime(GetSystem(), lifetime);
}

int CQUserCGIApp::IsLoggedIn() { return GetUserLogic()->IsLoggedIn(); }

const char* CQUserCGIApp::GetLoginUserName() {
  return GetUserLogic()->GetLoginUserName(0);
}

DWORD CQUserCGIApp::GetLoginUserID() {
  return GetUserLogic()->GetLoginUserID();
}

const char* CQUserCGIApp::GetLastLoginID() {
  return GetCookie(GetLastLoginCookieName());
}

const char* CQUserCGIApp::GetLoginUserEMail() {
  return GetUserLogic()->GetLoginUserEMail(0);
}

const char* CQUserCGIApp::GetLoginUserMobileAddress() {
  return GetUserLogic()->GetLoginUserMobileAddress(0);
}

int CQUserCGIApp::GetLoginUserGroupID() {
  return GetUserLogic()->GetLoginUserGroupID(0);
}

int CQUserCGIApp::Login() {
  DWORD uid = GetArgDWord("uid", 0, 0);
  const char* password = GetArgText("password", 0);
  int auto_login = GetArgLong("autologin", 0, 0);
  LoginUser(uid, password != nullptr ? password : "", auto_login != 0);
  if (GetUserLogic()->IsFirstLogin(0)) {
    CQString query;
    query.Format("%s=%s", "_f", "first_login");
    SetArgText("_q", query.GetString());
  }
  return 1;
}

int CQUserCGIApp::Logout() {
  if (!IsPostRequest()) return 1;
  LogoutUser();
  RedirectToPage(nullptr, nullptr, nullptr, 0);
  return 0;
}
