// Login, logout and the login cookies of the user application.
#include <string.h>

#include "apps/user/user_cgi_app.h"
#include "apps/user/user_logic.h"
#include "base/exception.h"
#include "base/signed_token.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "base/value.h"
#include "framework/system.h"

namespace {

// The texts a form shows for a password that is not to be changed.
constexpr char kPasswordPlaceholder[] = "????????????????";
constexpr char kRetypePlaceholder[] = "****************";

// The system's "_AExpire": the lifetime given to the site-password cookie.
void SetSiteCookieLifetime(CQSystem* system, INT64 seconds) {
  CQValue value;
  value.SetLong(static_cast<int>(seconds));
  system->SetValue("_AExpire", value);
}

}  // namespace

// Works on the raw Cookie header, cut at each semicolon, and compares the trimmed text before the
// first equals sign, ignoring case. The value plays no part: with "LOGINP=; LASTLOGINID=7" the
// answer for "LOGINP" is 1.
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
    // Browsers separate cookies with a semicolon and a space, so a name after the first begins
    // with a blank that would spoil the comparison.
    cookie_name.Trim();
    if (CompareNoCaseSjis(cookie_name.GetString(), name) == 0) return 1;
  }
  return 0;
}

// Signature, kind and expiry are checked first, and the user id in the token is used for lookups
// only once they hold. The user must then still have a password and the login generation the token
// was made with.
int CQUserCGIApp::ReadLoginToken(const char* token, char kind) {
  CQSystem* system = GetSystem();
  CQSignedToken fields;
  if (!ReadSignedToken(system->GetServerSecret(), token, kind,
                       system->GetStartTime(), fields)) {
    // Only a forged or altered token lands here (or one past its expiry):
    // it counts as a wrong guess of the client's address.
    GetUserLogic()->PauseAfterWrongPassword(
        system->CountWrongPassword(nullptr));
    return 0;
  }
  CQUserLogic* logic = GetUserLogic();
  const char* stored = logic->GetPassword(fields.uid, 0);
  // An id of 0 is turned away because 0 is this method's answer for no login. With an empty stored
  // password an older token cannot log into the account either.
  if (fields.uid == 0 || stored == nullptr || *stored == '\0') return 0;
  CQString generation;
  // Written with the same "%u" as in MakeLoginToken, because the two are compared as text. A token
  // made at generation 4 carries "4" and stops matching once a logout or a new password has raised
  // the number to 5.
  generation.Format("%u", logic->GetLoginGeneration(fields.uid));
  if (generation.Compare(fields.generation.GetString()) != 0) return 0;
  return static_cast<int>(fields.uid);
}

void CQUserCGIApp::AutoLogin() {
  CQUserLogic* logic = GetUserLogic();
  const char* token = GetCookie(GetLoginCookieName());
  char kind = kLoginTokenKind;
  // LogoutUser leaves an empty "LOGINP" behind, which the cookie list leaves out just like a
  // missing one. The look into the header tells the two apart, so a browser that has logged out
  // does not fall back to "ALOGINP".
  if (token == nullptr && !RequestCarriesCookie(GetLoginCookieName()) &&
      logic->GetLoginExpire(0) != 0) {
    token = GetCookie(GetAutoLoginCookieName());
    kind = kAutoLoginTokenKind;
  }
  if (token == nullptr || *token == '\0') return;
  DWORD uid = static_cast<DWORD>(ReadLoginToken(token, kind));
  if (uid == 0) return;
  logic->SetLoginUserID(uid);
  // Later requests of this browser can then log in from "LOGINP". "ALOGINP" is not renewed here
  // and keeps the expiry of the login that set it.
  if (kind == kAutoLoginTokenKind) SetLoginCookie(uid);
}

int CQUserCGIApp::LoginUser(DWORD uid, const char* password, int auto_login) {
  // Login raises when it refuses, so the cookies below are set only for an accepted login.
  GetUserLogic()->Login(uid, password);
  SetLoginCookie(uid);
  if (auto_login) SetAutoLoginCookie(uid);
  CQString id;
  id.Format("%d", static_cast<int>(uid));
  SetCookie(GetLastLoginCookieName(), id.GetString(), GetLastLoginCookieAge(),
            nullptr);
  return 1;
}

void CQUserCGIApp::LogoutUser() {
  CQUserLogic* logic = GetUserLogic();
  // Every login token of the user ends, in this browser and any other.
  if (logic->IsLoggedIn()) logic->BumpLoginGeneration(logic->GetLoginUserID());
  // Logout follows the raising of the generation, which needs the user id while the login still
  // stands.
  logic->Logout();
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
  CQUserLogic* logic = GetUserLogic();
  logic->SetPassword(uid, password);
  // SetPassword has ended the user's tokens, the one behind this request included. The new cookie
  // must come after it, since MakeLoginToken takes the generation as it stands at that moment;
  // made earlier, the token would be stale at once.
  if (logic->IsLoggedIn() && logic->GetLoginUserID() == uid) {
    SetLoginCookie(uid);
  }
  return 1;
}

int CQUserCGIApp::IsPasswordChange(const char* password, const char* retype) {
  return !(password != nullptr && retype != nullptr &&
           strcmp(password, kPasswordPlaceholder) == 0 &&
           strcmp(retype, kRetypePlaceholder) == 0);
}

void CQUserCGIApp::MakeLoginToken(DWORD uid, char kind, INT64 lifetime,
                                  CQString& out) {
  CQSystem* system = GetSystem();
  CQSignedToken fields;
  fields.kind = kind;
  fields.uid = uid;
  fields.expiry = system->GetStartTime() + lifetime;
  fields.generation.Format("%u", GetUserLogic()->GetLoginGeneration(uid));
  MakeSignedToken(system->GetServerSecret(), fields, out);
}

void CQUserCGIApp::SetLoginCookie(DWORD uid) {
  CQString token;
  MakeLoginToken(uid, kLoginTokenKind, kLoginTokenAge, token);
  // Lifetime 0 lets the cookie go with the browser session, while the token inside ends after
  // kLoginTokenAge even in a browser that stays open.
  SetCookie(GetLoginCookieName(), token.GetString(), 0, nullptr);
}

void CQUserCGIApp::SetAutoLoginCookie(DWORD uid) {
  INT64 days = GetUserLogic()->GetLoginExpire(0);
  if (days == 0) return;
  // An "Expire" of 30 gives 30 x 86400 = 2592000 seconds, used alike for the token, its cookie and
  // "_AExpire".
  INT64 lifetime = days * 86400;
  CQString token;
  MakeLoginToken(uid, kAutoLoginTokenKind, lifetime, token);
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
  // Credentials come only from the body of a POST, never from a URL.
  if (!IsPostRequest()) return 1;
  CQSystem* system = GetSystem();
  CQValue* uid = system->GetBodyArg("uid");
  CQValue* password = system->GetBodyArg("password");
  CQValue* auto_login = system->GetBodyArg("autologin");
  const char* text = password != nullptr ? password->GetString() : nullptr;
  LoginUser(uid != nullptr ? uid->GetDWord() : 0, text != nullptr ? text : "",
            auto_login != nullptr && auto_login->GetLong() != 0);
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
