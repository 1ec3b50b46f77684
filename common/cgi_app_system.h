// CQCGIAppSystem: the system object of a web application. It puts the gate
// in front of every page, answers the operations and values that templates
// ask of the system itself, registers the user application ("User") and
// carries the machine answer page "api".
//
// The gate (BeginRequest, after the prologue of CQSystem, which has
// refused a POST that is not a form of the site, except on the page
// "api", and after PrepareSite), in this order:
//   1. a console command passes;
//   2. the page "api": no page additions; for a POST, the site password in
//      clear from the body's "auth" (unless the "AUTHP" cookie passes),
//      then the user login from the body's "uid" and "password" (never
//      from a cookie); any error is kept in g_Error for the answer;
//   3. the page "gate" (exact bytes): the site password from the body's
//      "password" (kErrSitePassword (311) when wrong); on success the page
//      is rendered;
//   4. a visitor without the site password gets the page "auth";
//   5. the automatic login of the user application (once per request);
//   6. an application page (_d not empty) without a logged-in user gets
//      the page "login";
//   7. an administration page without the administrator password gets the
//      page "admin" (no user login is needed there; without ap.txt always,
//      see below);
//   8. any other page is rendered as asked.
// The replacement pages lie at the top of the template directory.
//
// Passwords. auth.txt (site) and ap.txt (administrator) beside the program
// hold a yescrypt hash of the password (base/password_hash.h), written
// mode 0600 without a line end; a missing file means no password of that
// kind. An older file holding the MD5 digest still takes its password once
// and is then rewritten as a hash. The cookies "AUTHP" (kind 'S') and
// "ADMINP" (kind 'M') carry signed tokens (base/signed_token.h) with an
// expiry (kGateTokenAge, or the automatic login's lifetime for "AUTHP")
// and a generation: a keyed digest of the stored hash and the account's
// logout counter ("<db dir>/site.gen", "<db dir>/admin.gen"), so a new
// password ends every token of its kind, and so does a logout for the
// administrator. A site without auth.txt lets everybody through the site
// test. A site without ap.txt has its administration area closed: its
// pages show the page "admin", which can only set the first administrator
// password with a one-time set-up token (console word "admin_setup"), or
// the password is set from the console ("admin_password").
//
// Every password check (site, administrator, and through the user
// application the user logins) first asks the failure counts of the
// account and the client's address (kErrTooManyAttempts (312) when
// closed), and a wrong password is counted and answered after
// PauseAfterWrongPassword with a pause that grows with the failures
// (framework/login_throttle.h). Passwords are read only from the body of
// a POST: the page "gate", "LoginAdmin", the api page.
//
// First run. Initialize runs RunInitialSetup only once per site. The mark
// is the file "setup.txt" in the database directory (with the site's data,
// so it outlasts the process). It is claimed by opening it with an
// exclusive lock and finding it empty: of two first runs at the same
// moment, one holds the lock and writes the mark, the other is refused the
// lock or finds the mark written, and only redirects. When RunInitialSetup
// raises, the mark is removed again so that a corrected retry can set up.
//
// The operation "Download" serves only files of the sub-directories meant
// for it (IsDownloadDirectory), never a file of the data file directory
// itself nor of the directories that hold import files, logs, attachments
// or drafts. "id" must be one plain name and "_sd" a relative path of plain
// names (see framework/safe_path.h); anything else counts as a missing "id".
//
// Rights: every administrator write ("SetAuthPassword", "SetAutoLogin",
// "SetAdminPassword" once an administrator password exists) asks
// CheckAdminRight itself. The api page needs no form token (it
// authenticates from its own body arguments) and never logs a user in
// from a cookie.
//
// Errors: kErrNoMemory (1); kErrFileOpen (3) a password or mark file that
// cannot be opened (text: its path); kErrNoObject (7) no user application;
// kErrRetypeDiffers (301) password and retype differ; kErrAdminPassword (302)
// wrong administrator password; kErrSitePassword (311) wrong site password;
// kErrTooManyAttempts (312); kErrAdminRight (313); kErrSetupToken (314) the
// first administrator password without a valid set-up token. On the page
// "api" they become the answer instead of the error page.
#ifndef TOVI_COMMON_CGI_APP_SYSTEM_H_
#define TOVI_COMMON_CGI_APP_SYSTEM_H_

#include "base/qstring.h"
#include "base/types.h"
#include "framework/system.h"

class CQUserCGIApp;
class CQViewObjectItem;

// Token kinds of "AUTHP" and "ADMINP", the accounts of their failure
// counts and logout counters, and the lifetime of a browser-session token.
constexpr char kSiteTokenKind = 'S';
constexpr char kAdminTokenKind = 'M';
constexpr char kSiteAccount[] = "site";
constexpr char kAdminAccount[] = "admin";
constexpr INT64 kGateTokenAge = 86400;
// Seconds a one-time administrator set-up token holds.
constexpr INT64 kAdminSetupTokenAge = 3600;

// The texts a password form shows in place of a stored password and its
// retype (template values "_dpw" and "_drt"); sent back unchanged they
// leave the password as it is.
constexpr char kGatePasswordPlaceholder[] = "????????????????";
constexpr char kGateRetypePlaceholder[] = "****************";

class CQCGIAppSystem : public CQSystem {
 public:
  // Neither the administrator test nor the automatic login has run.
  CQCGIAppSystem();
  ~CQCGIAppSystem() override;

  // ---- Administrator (gate_passwords.cc) ----

  // The administrator flag of this request, else CheckAdminCookie.
  int IsAdmin() override;
  // `password` against ap.txt (failure counts first): wrong (also without
  // ap.txt): the pause, then kErrAdminPassword (302); right: the flag is
  // set and "ADMINP" carries a new token.
  virtual void VerifyAdminPassword(const char* password);
  // StoreGatePassword's rules for ap.txt and "ADMINP".
  virtual void StoreAdminPassword(const char* password, const char* retype);
  virtual const char* GetLoginPageName() { return "login"; }
  virtual const char* GetAdminPageName() { return "admin"; }

  // ---- Views of the system (system_operations.cc) ----

  // { error:'<code>', ... AddErrorDetails } into `output`; 1.
  virtual int ViewError(CQString& output);
  // kErrUserCsv (308): the user import's error list; any other code: "detail",
  // the error text escaped for HTML and a script string.
  virtual void AddErrorDetails(CQViewObjectItem* object);
  // The CGI and system environment variables and "dir" (the program
  // directory), each escaped like "detail", into `output`; 1.
  virtual int ViewEnv(CQString& output);

  // ---- The api page (api_page.cc) ----

  // `page` is "api" (exact bytes).
  virtual int IsApiPage(const char* page);
  virtual int IsApiRequest();
  // The product's commands: 1 done; 0 failed (the command may have written
  // its own answer into `output`). None here: 0.
  virtual int RunApiCommand(const char* command, CQString& output);
  // kErrApiNotPost (701) without POST, kErrApiCommand (702) without
  // "command", else RunApiCommand: "success", or kErrApiCommand when the
  // failed command wrote nothing.
  virtual void HandleApiRequest(CQString& output);
  // FormatApiErrorCode, then a line feed and `message` when not empty.
  virtual void FormatApiError(CQString& output, int code, const char* message);
  // "error <code>".
  virtual void FormatApiErrorCode(CQString& output, int code);

  // ---- User application (cgi_app_system.cc) ----

  // A new CQUserCGIApp for this system (kErrNoMemory (1) without memory).
  virtual CQUserCGIApp* CreateUserApp();
  // The registered application "User" (kErrNoObject (7) when there is none).
  virtual CQUserCGIApp* GetUserApp();
  // The user application's AutoLogin, the first time in a request only.
  virtual void AutoLogin();

  // ---- Site password (gate_passwords.cc) ----

  // No auth.txt, or "AUTHP" holds a valid site token.
  virtual int IsGatePassed();
  virtual const char* GetGatePageName() { return "auth"; }
  // `password` against auth.txt (failure counts first): wrong (also
  // without auth.txt): the pause, then kErrSitePassword (311). The one test
  // of a site password, for every program.
  virtual void CheckSitePassword(const char* password);
  // CheckSitePassword; right: "AUTHP" carries a new token for the browser
  // session.
  virtual void VerifyGatePassword(const char* password);
  // Operation "SetAuthPassword" (POST only, CheckAdminRight): with "auth"
  // not 0 the texts of
  // "password" and "retype", else an empty password (which removes the
  // site password); then a redirect to the return page; 0.
  virtual int SetAuthPassword();
  // The placeholder pair ("????????????????", "****************") changes
  // nothing. Password and retype that differ raise kErrRetypeDiffers (301). A
  // password is stored as its hash in auth.txt (mode 0600, written with
  // exclusive sharing; kErrFileOpen (3) with the path when it cannot be); an
  // empty one removes the file. "AUTHP" becomes a new token, or empty.
  virtual void StoreGatePassword(const char* password, const char* retype);
  // The first line of auth.txt into `out` when it is a file (kErrFileOpen (3)
  // with the path when it cannot be opened); else `out` stays as it is.
  virtual void ReadGatePasswordDigest(CQString& out);
  virtual void GetGatePasswordFilePath(CQString& out);
  virtual const char* GetGatePasswordFileName() { return "auth.txt"; }
  // "AUTHP" := `value` for `lifetime` seconds (0: the browser session).
  virtual void SetGateCookie(const char* value, INT64 lifetime);
  virtual const char* GetGateCookieName() { return "AUTHP"; }

  // ---- Operations (system_operations.cc) ----

  // Operation "SetAutoLogin" (POST only, CheckAdminRight): the days ("expire"
  // while "autologin" is not 0, else 0) into the user logic; a redirect to
  // the return page; 0.
  virtual int SetAutoLogin();

  // ---- Administrator password (gate_passwords.cc) ----

  // The flag := ap.txt exists and "ADMINP" holds a valid administrator
  // token.
  virtual void CheckAdminCookie();
  virtual void ReadAdminPasswordDigest(CQString& out);
  virtual void GetAdminPasswordFilePath(CQString& out);
  virtual const char* GetAdminPasswordFileName() { return "ap.txt"; }
  // "ADMINP" := `value` for the browser session.
  virtual void SetAdminCookie(const char* value);
  // The user application's administrator cookie name ("ADMINP").
  virtual const char* GetAdminCookieName();

  // ---- Operations (system_operations.cc) ----

  // Operation "Initialize" (POST only): on the site's first run
  // RunInitialSetup; then a redirect (absolute) to the return page; 0.
  virtual int Initialize();
  // The product's first set-up; nothing here.
  virtual void RunInitialSetup() {}
  // Operation "LoginAdmin" (POST only, else nothing): VerifyAdminPassword
  // with "password" of the body; 1.
  virtual int LoginAdmin();
  // Operation "SetAdminPassword" (POST only): with an administrator
  // password stored, CheckAdminRight; without one, the body's "setup" must
  // be the valid one-time set-up token (kErrSetupToken (314)) and the
  // password must not be empty (kErrArgMissing (404)), and the token is
  // used up. StoreAdminPassword with "password" and "retype" of the body; a
  // redirect to the return page; 0.
  virtual int SetAdminPassword();
  // Operation "Download": the file "id" of the sub-directory "_sd" of the
  // data file directory becomes the response ("_dl": the name offered to
  // the browser). A missing or unsafe "id", or an "_sd" that is not a
  // download directory, sets nothing. 0.
  virtual int Download();
  // The sub-directories of the data file directory whose files anybody
  // may download: "download" here.
  virtual int IsDownloadDirectory(const char* sub);
  // Operation "CheckBackup": with a stored last backup time, the warning
  // page when the run started 10 days (864000 s) or more after it; without
  // one, the run's time is stored as the last backup time. 1.
  virtual int CheckBackup(CQString& output);
  // Renders backup_warning.html of the template directory into `output`.
  virtual void ShowBackupWarning(CQString& output);
  virtual void GetBackupWarningPagePath(CQString& out);
  virtual const char* GetBackupWarningPageName() { return "backup_warning"; }

  // ---- Overrides of CQSystem ----

  // The prologue of CQSystem, PrepareSite, then the gate (above).
  void BeginRequest() override;
  // Readies the site's data for the request (also for a console command)
  // before the gate reads any of it; nothing here.
  virtual void PrepareSite() {}
  // The page "api" is answered (api_page.cc) instead of read from a file.
  int RenderTemplate(const char* path, CQString& out) override;
  // "_rf"; "_rd", else "_d"; "_ra" (null when missing).
  const char* GetReturnPage() override;
  const char* GetReturnDirectory() override;
  const char* GetReturnArgs() override;
  // A manager whose record factory is CQAppDBObjectCreator.
  CQDBManager* CreateDBManager() override;
  // The user application.
  void RegisterApplications() override;
  // Only a personal database of a user: `directory` is "<db dir>/user"
  // (exact bytes) and `name` is not the user database's own "user".
  int CanDeleteBrokenDatabase(const char* directory, const char* name) override;

  // ---- CQIFObject ----

  // The login and password values ("_LName", "_LID", "_LastLID", "_LEMail",
  // "_LMAddress", "_dpw", "_drt", "_fgid", "_maxlen", "_IsAdmin" (1, or no
  // value at all), "_uc", "_auth", "_ap" ("true" when an administrator
  // password is stored), "_LExpire"), else CQSystem's values.
  CQValue* GetValue(const char* name) override;
  // "_AExpire" (seconds): a request's "AUTHP" cookie is set again with that
  // lifetime (1); anything else stores nothing (0).
  int SetValue(const char* name, const CQValue& value) override;
  // The system operations (Initialize, Login, Logout, SetAuthPassword,
  // SetAutoLogin, LoginAdmin, SetAdminPassword, Download, ViewError,
  // ViewEnv, CheckBackup; ASCII case ignored); any other name: empty
  // output and 1.
  int DispatchOperation(const char* name, CQString& output) override;

  // Waits `milliseconds` before a wrong password is answered.
  virtual void PauseAfterWrongPassword(DWORD milliseconds);
  // An administrator password is stored (ap.txt holds a text).
  virtual int HasAdminPassword();
  // Ends every administrator token (the logout counter of "admin" is
  // raised); run by "Logout" of a browser that holds one.
  virtual void EndAdminSessions();

  // ---- Set-up of the administrator password (admin_setup.cc) ----

  // Console words of the gate, else CQSystem's: "admin_password" reads
  // the password and its retype as two lines from standard input and
  // stores them (an empty password: kErrArgMissing (404)); "admin_setup"
  // prints the one-time set-up link (the argument, else the program name,
  // then "?_d=system&setup=<token>").
  void RunConsoleCommand(int argc, char** argv) override;
  // A new one-time set-up token into `out`: random, kept as its keyed
  // digest with its expiry (kAdminSetupTokenAge) in
  // GetAdminSetupFilePath (mode 0600); an earlier one ends.
  virtual void MakeAdminSetupToken(CQString& out);
  // 1 when `token` is the set-up token and has not expired.
  virtual int IsAdminSetupTokenValid(const char* token);
  virtual void GetAdminSetupFilePath(CQString& out);
  // Needs no form token: the api page.
  int IsFormTokenExempt() override { return IsApiRequest(); }
  // The first-run mark "<db dir>/setup.txt".
  virtual void GetSetupMarkPath(CQString& out);

 protected:
  // Claims the first-run mark: 1 when this call made it, 0 when the site is set
  // up already or another run is setting it up. kErrFileOpen (3) (text: the
  // path) when the mark cannot be opened for another reason.
  int ClaimSetupMark(const CQString& path);
  // The text of a request argument, or null when missing or not text.
  const char* ArgTextOrNull(const char* name);

 private:
  // The password form rule for the file at `path`: 0 for the placeholder
  // pair (nothing done); kErrRetypeDiffers (301) when the retype differs; else
  // the password stored (an empty password: the file removed) and 1.
  int StorePasswordFile(const CQString& path, const char* password,
                        const char* retype);
  // A hash of `password` into the file at `path` (mode 0600).
  void WritePasswordFile(const CQString& path, const char* password);
  // The first line of `path` into `out` when it is a file.
  void ReadPasswordFile(const CQString& path, CQString& out);
  // The check of `password` against the file at `path` under the failure
  // counts of `account`: 1 right (a legacy digest rewritten), 0 wrong
  // (after the pause); kErrTooManyAttempts (312) when closed.
  int CheckGatePassword(const char* account, const CQString& path,
                        const char* password);
  // The logout counter of `account` in "<db dir>/<account>.gen".
  void GetLogoutCounterPath(const char* account, CQString& out);
  DWORD ReadLogoutCounter(const char* account);
  void BumpLogoutCounter(const char* account);
  // 16 hex digits of the keyed digest of the account, its logout counter
  // and its stored password text.
  void GetGateGeneration(const char* account, const char* stored,
                         CQString& out);
  void MakeGateToken(char kind, const char* account, const char* stored,
                     INT64 lifetime, CQString& out);
  int IsGateTokenValid(const char* token, char kind, const char* account,
                       const char* stored);
  // "AUTHP" := a new site token for `lifetime` seconds (0: the browser
  // session), or empty without auth.txt.
  void SetSiteToken(INT64 lifetime);
  // "ADMINP" := a new administrator token, or empty without ap.txt.
  void SetAdminToken();
  // The console word "admin_password".
  void RunAdminPasswordCommand();
  // The steps of the gate for the page "api".
  void PassApiGate();

  int admin_;
  int auto_login_done_;
};

#endif  // TOVI_COMMON_CGI_APP_SYSTEM_H_
