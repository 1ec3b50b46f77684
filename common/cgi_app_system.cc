// The gate, the user application, the return parameters, the template
// values and the operation table of the web application's system object.
#include "common/cgi_app_system.h"

#include <cstring>
#include <new>

#include "apps/user/user_cgi_app.h"
#include "apps/user/user_logic.h"
#include "apps/user/user_records.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "db/database_manager.h"

CQCGIAppSystem::CQCGIAppSystem() : admin_(0), auto_login_done_(0) {}

CQCGIAppSystem::~CQCGIAppSystem() = default;

// ---------------------------------------------------------------------------
// The gate

void CQCGIAppSystem::BeginRequest() {
  CQSystem::BeginRequest();
  PrepareSite();
  // The console passes before the page and cookie tests, so a password can be set there while the
  // site is still closed.
  if (IsConsoleMode()) return;
  if (IsApiRequest()) {
    SetNoAdditions(1);
    PassApiGate();
    return;
  }
  // A wrong password raises inside VerifyGatePassword, so the return is reached only after a right
  // one.
  if (strcmp(GetPageName(), "gate") == 0) {
    VerifyGatePassword(GetBodyArgText("password"));
    return;
  }
  if (!IsGatePassed()) {
    // The empty directory selects the top of the template directory. Returning here also keeps the
    // automatic login from running for a visitor who has not passed the site test.
    SetPage("", GetGatePageName());
    SetNoAdditions(1);
    return;
  }
  // This must come before the area test, which would otherwise send a user with a valid automatic
  // login to the login page.
  AutoLogin();
  if (IsApplicationArea()) {
    if (!GetUserApp()->IsLoggedIn()) SetPage("", GetLoginPageName());
    return;
  }
  if (IsSystemArea()) {
    CheckAdminCookie();
    if (!admin_) SetPage("", GetAdminPageName());
  }
}

// Prepares the answer that RenderTemplate gives later: a code left in g_Error is printed as the
// error, while code 0 lets HandleApiRequest run the command. The exceptions caught here are
// therefore kept as state and not passed on, so the request still reaches the rendering.
void CQCGIAppSystem::PassApiGate() {
  // The answer reports what these checks raise, and only that; a request
  // that is no POST is answered as such, without a check.
  g_Error.SetCode(0);
  g_Error.SetMessage("");
  if (!GetController().IsPostRequest()) return;
  try {
    // Credentials only from the body of the POST; a user is never logged
    // in from a cookie here.
    if (!IsGatePassed()) VerifyGatePassword(GetBodyArgText("auth"));
    // A missing "uid" is passed on as user 0.
    CQValue* uid = GetBodyArg("uid");
    GetUserApp()->LoginUser(uid != nullptr ? uid->GetDWord() : 0,
                            GetBodyArgText("password"), 0);
  } catch (const CQException&) {
    // g_Error holds the code and text for the answer.
  } catch (CQFileException* error) {
    // This exception arrives as a pointer and its path is copied into g_Error for the answer; the
    // handler then has to delete the object.
    g_Error.SetCode(kErrFileOpen);
    g_Error.SetMessage(error->GetPath().GetString());
    delete error;
  }
}

void CQCGIAppSystem::AutoLogin() {
  if (auto_login_done_) return;
  GetUserApp()->AutoLogin();
  // Set after the call, so an AutoLogin that raises does not count as done.
  auto_login_done_ = 1;
}

// ---------------------------------------------------------------------------
// The user application

CQUserCGIApp* CQCGIAppSystem::CreateUserApp() {
  return CheckAllocated(new (std::nothrow) CQUserCGIApp(this));
}

CQUserCGIApp* CQCGIAppSystem::GetUserApp() {
  // The cast gives null both when no application "User" is registered and when the one found is of
  // another class, so both end in kErrNoObject.
  CQUserCGIApp* app = dynamic_cast<CQUserCGIApp*>(FindApplication("User"));
  if (app == nullptr) ThrowError(kErrNoObject);
  return app;
}

void CQCGIAppSystem::RegisterApplications() {
  GetAppList().AddTail(CreateUserApp());
}

const char* CQCGIAppSystem::GetAdminCookieName() {
  return GetUserApp()->GetAdminCookieName();
}

// ---------------------------------------------------------------------------
// Overrides of CQSystem

const char* CQCGIAppSystem::ArgTextOrNull(const char* name) {
  CQValue* value = GetRequestArg(name);
  return value != nullptr ? value->GetString() : nullptr;
}

const char* CQCGIAppSystem::GetReturnPage() { return ArgTextOrNull("_rf"); }

const char* CQCGIAppSystem::GetReturnDirectory() {
  const char* directory = ArgTextOrNull("_rd");
  // The fallback depends on null alone; a "_rd" that is present but empty is still the answer.
  return directory != nullptr ? directory : ArgTextOrNull("_d");
}

const char* CQCGIAppSystem::GetReturnArgs() { return ArgTextOrNull("_ra"); }

CQDBManager* CQCGIAppSystem::CreateDBManager() {
  CQAppDBObjectCreator* creator =
      CheckAllocated(new (std::nothrow) CQAppDBObjectCreator());
  CQDBManager* manager = new (std::nothrow) CQDBManager(creator);
  // Without a manager nothing has taken over the creator, so it is deleted here. The caller then
  // gets null, not an exception.
  if (manager == nullptr) delete creator;
  return manager;
}

int CQCGIAppSystem::CanDeleteBrokenDatabase(const char* directory,
                                            const char* name) {
  if (directory == nullptr || name == nullptr) return 0;
  CQUserLogic* logic = GetUserApp()->GetUserLogic();
  CQString personal;
  personal.Format("%s/%s", GetDatabaseDirectory(),
                  logic->GetDatabaseDirectory());
  // With "<db dir>/user" as the directory, a database named "12" may be deleted but "user" may
  // not, since that one is shared by all users. The comparison is by exact bytes, so another
  // spelling of the same path gives 0.
  return strcmp(directory, personal.GetString()) == 0 &&
         strcmp(name, logic->GetDatabaseName()) != 0;
}

// ---------------------------------------------------------------------------
// CQIFObject

CQValue* CQCGIAppSystem::GetValue(const char* name) {
  // Names are compared without regard to ASCII case, one after the other, and unknown ones go to
  // CQSystem. The numeric answers share the member value_, so a caller must use a result before
  // asking for the next value.
  auto is = [name](const char* key) {
    return CompareNoCaseSjis(name, key) == 0;
  };
  auto text = [this](const char* text) {
    return TextValue(text != nullptr ? text : "");
  };
  if (is("_LName")) return text(GetUserApp()->GetLoginUserName());
  if (is("_LID")) {
    value_.SetDWord(GetUserApp()->GetLoginUserID());
    return &value_;
  }
  if (is("_LastLID")) return text(GetUserApp()->GetLastLoginID());
  if (is("_LEMail")) return text(GetUserApp()->GetLoginUserEMail());
  if (is("_LMAddress")) {
    return text(GetUserApp()->GetLoginUserMobileAddress());
  }
  // The form gets a fixed text, never the stored password; StoreGatePassword recognises the pair
  // when it comes back and changes nothing.
  if (is("_dpw")) return text(kGatePasswordPlaceholder);
  if (is("_drt")) return text(kGateRetypePlaceholder);
  if (is("_fgid")) {
    value_.SetLong(GetUserApp()->GetLoginUserGroupID());
    return &value_;
  }
  if (is("_maxlen")) {
    value_.SetDWord(4096);
    return &value_;
  }
  if (is("_IsAdmin")) {
    // A visitor who fails the test has no value at all, not 0.
    if (!IsAdmin()) return nullptr;
    value_.SetLong(1);
    return &value_;
  }
  if (is("_uc")) {
    value_.SetLong(GetUserApp()->GetUserCount());
    return &value_;
  }
  // These two flags are the texts "true" and "false", so a template must compare them as text and
  // not as numbers.
  if (is("_ap")) return text(HasAdminPassword() ? "true" : "false");
  if (is("_auth")) {
    CQString path;
    GetGatePasswordFilePath(path);
    return text(IsFile(path.GetString()) ? "true" : "false");
  }
  if (is("_LExpire")) {
    value_.SetLong(
        static_cast<int>(GetUserApp()->GetUserLogic()->GetLoginExpire(0)));
    return &value_;
  }
  return CQSystem::GetValue(name);
}

int CQCGIAppSystem::SetValue(const char* name, const CQValue& value) {
  if (CompareNoCaseSjis(name, "_AExpire") != 0) return 0;
  const char* current = GetCookie(GetGateCookieName());
  // On a site without a password IsGatePassed is true for everybody, so the cookie is asked for
  // separately.
  if (current == nullptr || !IsGatePassed()) return 0;
  // A 64-bit value is read at full width; other types go through GetLong.
  INT64 lifetime =
      value.GetType() == CQValue::kInt64 ? value.GetInt64() : value.GetLong();
  SetSiteToken(lifetime);
  return 1;
}

int CQCGIAppSystem::DispatchOperation(const char* name, CQString& output) {
  auto is = [name](const char* operation) {
    return CompareNoCaseSjis(name, operation) == 0;
  };
  // Operations that do not receive output, such as Login, thus leave it empty.
  output.Empty();
  if (is("Initialize")) return Initialize();
  if (is("Login")) return GetUserApp()->Login();
  if (is("Logout")) {
    // A browser that holds the administrator's token ends every one.
    if (IsPostRequest() && IsAdmin()) EndAdminSessions();
    return GetUserApp()->Logout();
  }
  if (is("SetAuthPassword")) return SetAuthPassword();
  if (is("SetAutoLogin")) return SetAutoLogin();
  if (is("LoginAdmin")) return LoginAdmin();
  if (is("SetAdminPassword")) return SetAdminPassword();
  if (is("Download")) return Download();
  if (is("ViewError")) return ViewError(output);
  if (is("ViewEnv")) return ViewEnv(output);
  if (is("CheckBackup")) return CheckBackup(output);
  return CQSystem::DispatchOperation(name, output);
}
