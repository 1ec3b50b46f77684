// The mobile system's sessions, site-password gate, automatic login from
// the session or the handset id, and the operations Login and Logout.
#include <cstdlib>
#include <cstring>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "mobile/carrier_address.h"
#include "mobile/mobile_system.h"

namespace {

// The session value "auth" holds the user agent that passed the gate, and "login" holds the user
// id in decimal. They are kept apart, so a session can have passed the gate without anyone being
// logged in.
constexpr char kAuthKey[] = "auth";
constexpr char kLoginKey[] = "login";

int IsEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

// ---------------------------------------------------------------------------
// Sessions

void CQToviMobileSystem::GetSessionDirectory(CQString& out) {
  out.Format("%s/%s", GetDatabaseDirectory(), "session");
}

int CQToviMobileSystem::OpenRequestSession() {
  // The flag is set before the attempt, so a missing or unknown "_ss" is tried once per request;
  // later calls only report the state of session_.
  if (!session_tried_) {
    session_tried_ = 1;
    const char* id = RequestText("_ss");
    if (id != nullptr) {
      CQString directory;
      GetSessionDirectory(directory);
      session_.Open(directory.GetString(), id);
    }
  }
  return session_.IsOpen();
}

// Only the writing paths (SetSessionValue, SaveSession) come here and may start a session; reading
// or removing a value never creates one.
void CQToviMobileSystem::OpenOrCreateSession(CQString& id) {
  if (!OpenRequestSession()) {
    CQString directory;
    GetSessionDirectory(directory);
    session_.Create(directory.GetString(), id);
  }
  id = session_.GetID();
}

const char* CQToviMobileSystem::GetSessionID() {
  OpenRequestSession();
  return session_.GetID();
}

const char* CQToviMobileSystem::GetSessionValue(const char* name) {
  OpenRequestSession();
  return session_.GetValue(name);
}

void CQToviMobileSystem::SetSessionValue(const char* name, const char* value) {
  CQString id;
  OpenOrCreateSession(id);
  session_.SetValue(name, value);
}

void CQToviMobileSystem::RemoveSessionValue(const char* name) {
  OpenRequestSession();
  session_.RemoveValue(name);
}

void CQToviMobileSystem::SaveSession() {
  CQString id;
  OpenOrCreateSession(id);
  session_.Save();
}

void CQToviMobileSystem::SetSessionAuth() {
  const char* agent = GetController().GetEnv("HTTP_USER_AGENT");
  // A missing user agent is stored as empty text, the same substitute that IsGatePassed compares
  // with, so a browser that sends none still matches its own session.
  SetSessionValue(kAuthKey, agent != nullptr ? agent : "");
}

void CQToviMobileSystem::SetSessionLogin(DWORD uid) {
  CQString text;
  text.Format("%d", static_cast<int>(uid));
  SetSessionValue(kLoginKey, text.GetString());
}

// Moves the visitor to a new session at login: the old one is deleted and only its gate mark is
// carried over, so the id used before the login does not become the logged-in one. The request's
// "_ss" is replaced too, so that later readers of the argument get the new id.
void CQToviMobileSystem::StartLoginSession(DWORD uid) {
  CQString auth;
  int had_auth = 0;
  if (OpenRequestSession()) {
    const char* old_auth = session_.GetValue(kAuthKey);
    if (old_auth != nullptr) {
      // Copied before Delete discards the old session. had_auth is kept beside it because an empty
      // text is a valid mark (a browser without user agent) and differs from no mark.
      auth = old_auth;
      had_auth = 1;
    }
    session_.Delete();
  }
  CQString directory;
  CQString id;
  GetSessionDirectory(directory);
  session_.Create(directory.GetString(), id);
  if (had_auth) session_.SetValue(kAuthKey, auth.GetString());
  SetSessionLogin(uid);
  session_.Save();
  CQValue value;
  value.SetString(id.GetString());
  SetRequestArg("_ss", value);
}

// ---------------------------------------------------------------------------
// Handsets and gateways

const char* CQToviMobileSystem::GetHandsetID() {
  const char* header = nullptr;
  // Depends on carrier_, so DetectCarrier must have run; a browser that is no handset gets null.
  switch (carrier_) {
    case kCarrierDoCoMo:
      header = "HTTP_X_DCMGUID";
      break;
    case kCarrierAu:
      header = "HTTP_X_UP_SUBNO";
      break;
    case kCarrierSoftBank:
      header = "HTTP_X_JPHONE_UID";
      break;
    default:
      return nullptr;
  }
  return GetController().GetEnv(header);
}

void CQToviMobileSystem::GetCarrierAddressFilePath(CQString& out) {
  out.Format("%s%s", GetExecutableDirectory(), "mobileip.ini");
}

int CQToviMobileSystem::IsCarrierAddress() {
  CQString path;
  GetCarrierAddressFilePath(path);
  return IsAddressInRangeFile(GetController().GetEnv("REMOTE_ADDR"),
                              path.GetString());
}

int CQToviMobileSystem::IsGetRequest() {
  return GetController().GetMethod() == CQCGIController::kGet;
}

DWORD CQToviMobileSystem::FindHandsetUser() {
  // The handset id is an ordinary request header that other clients could send as well, so it
  // counts only when the remote address is in the carrier ranges file. A POST is never identified
  // this way; it needs the login of its session.
  if (!IsGetRequest() || !IsCarrierAddress()) return 0;
  const char* xid = GetHandsetID();
  if (IsEmptyText(xid)) return 0;
  CQString kept(xid);
  return GetToviUserApp()->GetToviUserLogic()->FindUserIDByXID(kept.GetString(),
                                                               0);
}

int CQToviMobileSystem::RedirectForHandsetID() {
  if (!IsDoCoMo() || !IsGetRequest() || !IsCarrierAddress()) return 0;
  // DoCoMo handsets send their id only for URLs with "guid=ON". A "guid" already in the request
  // means this redirect has been made, so stopping here prevents an endless loop when the handset
  // still withholds the id.
  if (!IsEmptyText(GetHandsetID()) || GetRequestArg("guid") != nullptr) {
    return 0;
  }
  // For example "_f=x" becomes "_f=x&guid=ON"; MakeSessionUrl then drops an old "_ss" pair and
  // adds that of the open session.
  CQString query(GetController().GetEnv("QUERY_STRING"));
  if (!query.IsEmpty()) query.AppendChar('&');
  query.Append("guid=ON");
  CQString url;
  MakeSessionUrl(query.GetString(), url);
  Redirect(url.GetString());
  return 1;
}

// ---------------------------------------------------------------------------
// The gate

int CQToviMobileSystem::IsGatePassed() {
  CQString path;
  GetGatePasswordFilePath(path);
  // Without a password file there is no gate, and everyone passes.
  if (!IsFile(path.GetString())) return 1;
  if (OpenRequestSession()) {
    const char* auth = session_.GetValue(kAuthKey);
    const char* agent = GetController().GetEnv("HTTP_USER_AGENT");
    // The mark holds only for the user agent that earned it; the same session id sent with another
    // agent has to pass again.
    if (auth != nullptr && strcmp(auth, agent != nullptr ? agent : "") == 0) {
      return 1;
    }
  }
  DWORD uid = FindHandsetUser();
  if (uid != 0) {
    StartLoginSession(uid);
    // StartLoginSession carries over just an existing mark, which may be of another agent, so the
    // present agent is written to the new session and saved once more.
    SetSessionAuth();
    session_.Save();
    return 1;
  }
  // Still 0 after a redirect: the gate is decided anew when the handset returns with its id.
  RedirectForHandsetID();
  return 0;
}

void CQToviMobileSystem::VerifyGatePassword(const char* password) {
  CheckSitePassword(password);
  CQString directory;
  CQString id;
  GetSessionDirectory(directory);
  // Keeps a later OpenRequestSession, such as the one inside MakeSessionUrl, from opening the
  // "_ss" of the request over the session created here.
  session_tried_ = 1;
  session_.Create(directory.GetString(), id);
  SetSessionAuth();
  session_.Save();
  CQString url;
  // "_q" supplies only the query; MakeSessionUrl puts the program's own name before it, so the
  // redirect stays within this program. Without "_q" only the session pair remains.
  MakeSessionUrl(RequestText("_q"), url);
  Redirect(url.GetString());
}

void CQToviMobileSystem::AutoLogin() {
  // Runs once per request. The login kept in the session comes first, the handset id second, and
  // the DoCoMo redirect is the last resort.
  if (mobile_auto_login_done_) return;
  mobile_auto_login_done_ = 1;
  CQToviUserLogic* logic = GetToviUserApp()->GetToviUserLogic();
  if (OpenRequestSession()) {
    const char* login = session_.GetValue(kLoginKey);
    DWORD uid =
        login != nullptr ? static_cast<DWORD>(strtoul(login, nullptr, 10)) : 0;
    // A text that is no number gives 0, and the user may have been removed since the login; both
    // cases fall through to the handset id.
    if (uid != 0 && logic->UserExists(uid, 0)) {
      logic->SetLoginUserID(uid);
      // BeginRequest lets a POST through on this flag. The handset login below leaves it 0, which
      // costs nothing because FindHandsetUser accepts only GET.
      session_login_ = 1;
      session_.Save();
      return;
    }
  }
  DWORD uid = FindHandsetUser();
  if (uid != 0) {
    StartLoginSession(uid);
    logic->SetLoginUserID(uid);
    return;
  }
  RedirectForHandsetID();
}

// ---------------------------------------------------------------------------
// Login and logout

int CQToviMobileSystem::Login() {
  if (!IsPostRequest() || post_refused_) return 1;
  CQValue* uid_arg = GetRequestArg("uid");
  DWORD uid = uid_arg != nullptr ? uid_arg->GetDWord() : 0;
  const char* password = RequestText("password");
  CQToviUserLogic* logic = GetToviUserApp()->GetToviUserLogic();
  // Comes before the handset and session steps, so an error thrown here leaves both unchanged.
  logic->Login(uid, password != nullptr ? password : "");
  if (GetRequestArg("kl") != nullptr && IsCarrierAddress()) {
    const char* xid = GetHandsetID();
    if (!IsEmptyText(xid)) {
      CQString kept(xid);
      // The handset now belongs to the user who proved the password on it.
      DWORD holder = logic->FindUserIDByXID(kept.GetString(), 1);
      // A handset id belongs to one user at a time: the previous holder loses it before it is set,
      // or FindUserIDByXID could match two users.
      if (holder != 0 && holder != uid) logic->ClearUserXID(holder);
      logic->SetUserXID(uid, kept.GetString());
    }
  }
  StartLoginSession(uid);
  session_login_ = 1;
  CQString url;
  MakeSessionUrl(RequestText("_q"), url);
  Redirect(url.GetString());
  return 0;
}

int CQToviMobileSystem::Logout() {
  CQToviUserLogic* logic = GetToviUserApp()->GetToviUserLogic();
  DWORD uid = logic->GetLoginUserID();
  // The handset id has to go as well, otherwise AutoLogin would log the user in again on the next
  // GET from the same handset. The user id is read before logic->Logout for this step.
  if (uid != 0 && logic->GetUserXID(uid, 0) != nullptr) {
    logic->ClearUserXID(uid);
  }
  logic->Logout();
  session_login_ = 0;
  if (OpenRequestSession()) {
    // Only the login is removed; the session and its gate mark stay, so the site password is not
    // asked for again.
    session_.RemoveValue(kLoginKey);
    session_.Save();
  }
  return 1;
}
