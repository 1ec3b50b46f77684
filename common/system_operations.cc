// The operations that templates call on the system object: first set-up,
// password and automatic-login settings, the administrator login,
// downloads, the error and environment views and the backup warning.
#include <cstring>

#include "apps/user/user_cgi_app.h"
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/stdio_file.h"
#include "common/cgi_app_system.h"
#include "framework/safe_path.h"
#include "framework/view_item.h"

namespace {

// Seconds after the last backup from which the warning shows (10 days).
constexpr INT64 kBackupWarningAge = 864000;

// The variables that ViewEnv shows, in order. HTTP_COOKIE is left out: a
// page must never show the login cookies to a script.
const char* const kEnvNames[] = {
    "REQUEST_METHOD",  "PATH_INFO",    "PATH_TRANSLATED", "SCRIPT_NAME",
    "DOCUMENT_ROOT",   "QUERY_STRING", "CONTENT_TYPE",    "CONTENT_LENGTH",
    "HTTP_USER_AGENT", "HTTP_REFERER", "SERVER_NAME",     "SERVER_SOFTWARE",
    "SERVER_PROTOCOL", "SERVER_PORT",  "REMOTE_HOST",     "REMOTE_ADDR",
    "SystemRoot",      "SystemDrive"};

}  // namespace

// ---------------------------------------------------------------------------
// First set-up

void CQCGIAppSystem::GetSetupMarkPath(CQString& out) {
  out.Format("%s/%s", GetDatabaseDirectory(), "setup.txt");
}

// Returns 1 to the one run that may set the site up and 0 to the others. The exclusive open lets
// one process at a time look at the mark, and modeNoTruncate keeps the text of an earlier run,
// without which the length test would always find an empty file.
int CQCGIAppSystem::ClaimSetupMark(const CQString& path) {
  MakeDirectories(path.GetString(), 1);
  CQStdioFile mark;
  CQFileException error(0, "");
  if (!mark.Open(path.GetString(),
                 CQFile::modeCreate | CQFile::modeNoTruncate |
                     CQFile::modeReadWrite | CQFile::shareExclusive |
                     CQFile::typeText,
                 &error)) {
    // A first run that holds the mark is setting the site up right now.
    if (error.GetCause() == CQFileException::kSharingViolation) return 0;
    ThrowError(kErrFileOpen, path.GetString());
  }
  // Text in the mark means that set-up was already claimed. An empty file, newly created or left
  // by a run that stopped before writing, can still be claimed.
  if (mark.GetLength() > 0) {
    mark.Close();
    return 0;
  }
  CQDateTime start(GetStartTime());
  CQString line;
  line.Format("%d/%d/%d %d:%02d:%02d\n", start.year, start.month, start.day,
              start.hour, start.minute, start.second);
  // The text is written before the lock is released, so from then on it is the text, not the lock,
  // that turns other runs away while RunInitialSetup works.
  mark.WriteString(line.GetString());
  mark.Flush();
  mark.Close();
  return 1;
}

// A request other than POST returns 1 and changes nothing. A POST that loses the claim skips the
// set-up but is redirected like the winner.
int CQCGIAppSystem::Initialize() {
  if (!IsPostRequest()) return 1;
  CQString path;
  GetSetupMarkPath(path);
  if (ClaimSetupMark(path)) {
    try {
      RunInitialSetup();
    } catch (...) {
      // The mark goes away when set-up fails; otherwise the next POST would find it filled and
      // never try again.
      RemoveFile(path.GetString());
      throw;
    }
  }
  RedirectToPage(nullptr, nullptr, nullptr, 1);
  return 0;
}

// ---------------------------------------------------------------------------
// Settings and logins

int CQCGIAppSystem::SetAuthPassword() {
  if (!IsPostRequest()) return 1;
  CheckAdminRight();
  CQValue* auth = GetBodyArg("auth");
  if (auth != nullptr && auth->GetLong() != 0) {
    StoreGatePassword(GetBodyArgText("password"), GetBodyArgText("retype"));
  } else {
    // Switching the gate off stores an empty pair, which removes the password file.
    StoreGatePassword("", "");
  }
  RedirectToPage(nullptr, nullptr, nullptr, 0);
  return 0;
}

int CQCGIAppSystem::SetAutoLogin() {
  if (!IsPostRequest()) return 1;
  CheckAdminRight();
  // Days stay 0 when automatic login is off or no expiry was sent, and that 0 is stored as well,
  // replacing the earlier setting.
  INT64 days = 0;
  CQValue* autologin = GetRequestArg("autologin");
  if (autologin != nullptr && autologin->GetLong() != 0) {
    CQValue* expire = GetRequestArg("expire");
    days = expire != nullptr ? expire->GetLong() : 0;
  }
  GetUserApp()->GetUserLogic()->SetLoginExpire(days);
  RedirectToPage(nullptr, nullptr, nullptr, 0);
  return 0;
}

int CQCGIAppSystem::LoginAdmin() {
  // The password comes only from the body of a POST, never from a URL.
  if (!IsPostRequest()) return 1;
  VerifyAdminPassword(GetBodyArgText("password"));
  // Success returns 1 without a redirect, with admin_ already set for the rest of this request; a
  // wrong password has thrown before this point.
  return 1;
}

int CQCGIAppSystem::SetAdminPassword() {
  if (!IsPostRequest()) return 1;
  const char* password = GetBodyArgText("password");
  // Taken before the store, because afterwards HasAdminPassword could no longer tell a first
  // password from a change.
  int first = !HasAdminPassword();
  if (!first) {
    CheckAdminRight();
  } else {
    // A fresh site: only the holder of the one-time set-up link.
    if (!IsAdminSetupTokenValid(GetBodyArgText("setup"))) {
      ThrowError(kErrSetupToken);
    }
    // An empty first password is refused, since storing it would leave the site without one. An
    // administrator changing an existing password may send an empty pair to remove it.
    if (*password == '\0') ThrowError(kErrArgMissing);
  }
  StoreAdminPassword(password, GetBodyArgText("retype"));
  // This runs only if the store did not throw, so a mistyped retype leaves the set-up file in
  // place for another try. The flag is set by hand because a first request has no valid
  // administrator cookie.
  if (first) {
    CQString path;
    GetAdminSetupFilePath(path);
    RemoveFile(path.GetString());
    admin_ = 1;
  }
  RedirectToPage(nullptr, nullptr, nullptr, 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Download

int CQCGIAppSystem::Download() {
  const char* id = ArgTextOrNull("id");
  const char* sub = ArgTextOrNull("_sd");
  // The id must pass as a plain name and the directory as a relative path that is also on the
  // allowed list. A refused request returns 0 like an accepted one, but no download file is set.
  if (id == nullptr || !IsSafeName(id)) return 0;
  if (sub == nullptr || !IsSafeRelativePath(sub) || !IsDownloadDirectory(sub)) {
    return 0;
  }
  SetDownloadFile(sub, id, ArgTextOrNull("_dl"));
  return 0;
}

int CQCGIAppSystem::IsDownloadDirectory(const char* sub) {
  // The match is exact and case-sensitive: "download" passes, while "Download" and "download/a" do
  // not.
  return sub != nullptr && strcmp(sub, "download") == 0;
}

// ---------------------------------------------------------------------------
// Views

int CQCGIAppSystem::ViewError(CQString& output) {
  CQViewObjectItem view;
  CQString code;
  code.Format("%d", g_Error.GetCode());
  view.SetValue("error", code.GetString());
  AddErrorDetails(&view);
  view.Write(output);
  return 1;
}

void CQCGIAppSystem::AddErrorDetails(CQViewObjectItem* object) {
  // A failed user import has its own list of errors, shown in place of the single detail message.
  if (g_Error.GetCode() == kErrUserCsv) {
    GetUserApp()->ViewImportErrors(object);
    return;
  }
  CQString detail(g_Error.GetMessage());
  ApplyEscaping(detail, kFlagScript);
  object->SetValue("detail", detail.GetString());
}

int CQCGIAppSystem::ViewEnv(CQString& output) {
  CQViewObjectItem view;
  CQString text;
  for (const char* name : kEnvNames) {
    const char* value = GetController().GetEnv(name);
    // An unset variable is shown as empty, so each name has a value in the view. The text is
    // escaped because some of it, such as QUERY_STRING and HTTP_USER_AGENT, comes from the client.
    text = value != nullptr ? value : "";
    ApplyEscaping(text, kFlagScript);
    view.SetValue(name, text.GetString());
  }
  text = GetExecutableDirectory();
  ApplyEscaping(text, kFlagScript);
  view.SetValue("dir", text.GetString());
  view.Write(output);
  return 1;
}

// ---------------------------------------------------------------------------
// Backup warning

int CQCGIAppSystem::CheckBackup(CQString& output) {
  CQUserLogic* logic = GetUserApp()->GetUserLogic();
  CQDateTime last;
  // With no backup time on record, the current run starts the clock, so a new site gets its first
  // warning only after the full period.
  if (!logic->GetLastBackupTime(last)) {
    logic->SetLastBackupTime();
    return 1;
  }
  // The limit itself counts: with a last backup at 1000000 the warning shows from 1864000 on, and
  // not at 1863999.
  if (GetStartTime() >= last.ToTime64() + kBackupWarningAge) {
    ShowBackupWarning(output);
  }
  return 1;
}

void CQCGIAppSystem::ShowBackupWarning(CQString& output) {
  CQString path;
  GetBackupWarningPagePath(path);
  RenderTemplate(path.GetString(), output);
}

void CQCGIAppSystem::GetBackupWarningPagePath(CQString& out) {
  // The separator is added here, unlike in the password file paths, whose directory already ends
  // with one.
  out.Format("%s/%s%s", GetHtmlDirectory(), GetBackupWarningPageName(),
             ".html");
}
