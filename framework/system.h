// CQSystem: the system object through which one run of a program happens.
//
// Each run serves exactly one CGI request or one console command. Run
// decides which, works out the program's directories, reads env.ini,
// honours maintenance mode, runs the request prologue, renders the page or
// runs the command, commits the databases and the queued file operations
// and writes the response; on any failure it closes the databases without
// committing and shows the error page (request) or appends to the error log
// (console). Nothing is written before the end of the run: operations only
// record the response (page text, redirect, download, cookies).
//
// The object owns the CGI controller, the database manager and the file
// manager (both made on first use, so a request that opens no database pays
// nothing for them), the application list and the page being built.
//
// Files of the system object:
//   system.cc              run loop, paths, env.ini, prologue, databases,
//                          queued files, request arguments
//   system_template.cc     template engine, formatting, escaping, values
//   system_output.cc       page output, downloads, cookies, redirects
//   system_maintenance.cc  maintenance file, console commands, error log
//   system_security.cc     server secret, password failure counts, form
//                          tokens and the origin of a POST, body
//                          arguments, the administrator right
//
// Paths are joined with '/'. The executable directory ends with '/'; the
// other directories never end with a separator.
//
// Request texts that become part of a path ("_d", "_f", include names,
// download names, queued file names) are checked with safe_path.h and can
// never leave their directory.
#ifndef TOVI_FRAMEWORK_SYSTEM_H_
#define TOVI_FRAMEWORK_SYSTEM_H_

#include <string>

#include "base/object.h"
#include "base/qstring.h"
#include "base/types.h"
#include "base/value.h"
#include "base/value_collection.h"
#include "framework/application.h"
#include "framework/cgi_controller.h"

class CQDate;
class CQTime;
class CQDateTime;
class CQDBManager;
class CQFileManager;

// Flags of the template markers and of the formatting operations.
enum CQTemplateFlag {
  kFlagRaw = 0x1,            // "&": no HTML escaping
  kFlagScript = 0x2,         // "*": escaped for a quoted script string
  kFlagUrl = 0x4,            // "!": form URL encoding
  kFlagLinks = 0x8,          // "+": links, &nbsp; and line-break tags
  kFlagNoSeconds = 0x10,     // time without seconds
  kFlagJapaneseDate = 0x20,  // date as year, month, day in kanji
  kFlagWeekday = 0x40,       // weekday after a Japanese date
  kFlagNoMailLinks = 0x200,  // "+" without mail links
  kFlagNoUrlLinks = 0x400,   // "+" without URL links
};

// Page area flags.
enum CQPageArea { kAreaPublic = 0, kAreaApplication = 1, kAreaSystem = 2 };

class CQSystem : public CQObject, public CQIFObject {
 public:
  CQSystem();
  CQSystem(const CQSystem&) = delete;
  CQSystem& operator=(const CQSystem&) = delete;
  // Deletes the database manager and the file manager, then the
  // applications.
  ~CQSystem() override;

  // The system's CQIFObject part.
  CQIFObject* GetIFObject() override;

  // ---- The run (system.cc) ----

  // Serves one request or console command; never throws. A file failure
  // that reaches it (CQFileException) is shown and logged as an error of
  // its own: kErrDiskFull (8) for a full disk, else kErrFileOperations (2),
  // with the file's path; the error object never shows a stale code.
  virtual void Run(int argc, char** argv);
  virtual void SetExecutablePath(const char* path);
  virtual const char* GetExecutableDirectory() { return exe_dir_.GetString(); }
  virtual const char* GetExecutableName() { return exe_name_.GetString(); }
  virtual const char* GetHtmlDirectory() { return html_dir_.GetString(); }
  virtual const char* GetDatabaseDirectory() { return db_dir_.GetString(); }
  virtual const char* GetFileDirectory() { return file_dir_.GetString(); }
  virtual const char* GetStaticPath() { return static_path_.GetString(); }
  // Empty in this class; the product answers its own.
  virtual const char* GetProductTitle() { return ""; }
  // Null in this class.
  virtual const char* GetProductCode() { return nullptr; }
  virtual const char* GetProductName() { return ""; }
  // The values of "_pp", "_img", "_css" and "_js", made on first use by
  // the matching Make... operation.
  virtual CQValue* GetPageUrlValue();
  virtual CQValue* GetImageUrlValue();
  virtual CQValue* GetCssUrlValue();
  virtual CQValue* GetScriptUrlValue();
  // Each sets its value to the static path (env.ini "PATH").
  virtual void MakePageUrl(CQValue& value);
  virtual void MakeImageUrl(CQValue& value);
  virtual void MakeCssUrl(CQValue& value);
  virtual void MakeScriptUrl(CQValue& value);
  // Called first by Run; does nothing here.
  virtual void OnStartup() {}
  // Environment variables, free disk space, the request (or the console
  // argument as a query string), the default directories and env.ini.
  virtual void SetupEnvironment();
  // "html", "db" and "file" in the executable directory, then ReadEnvFile.
  virtual void SetDefaultDirectories();
  // Reads env.ini of the executable directory: 0 when there is none, 1 when
  // read; kErrFileOpen (3) (text: the path) when it cannot be opened.
  virtual int ReadEnvFile();
  virtual const char* GetEnvFileName() { return "env.ini"; }
  // One line "KEY = value" of env.ini (HTML, DB, FILE, PATH, CACHE, DISK,
  // DEBUG).
  virtual void ParseEnvLine(const char* line);
  // out := "<directory>/dYYYYMMDD.log" of the start time.
  virtual void StartDebugLog(const char* directory, CQString& out);

  // ---- Maintenance file (system_maintenance.cc) ----

  // Reads mm.txt beside the program: 1 (with the state and message read)
  // when it is a regular file, else 0.
  virtual int IsInMaintenance();
  virtual void GetMaintenanceFilePath(CQString& out);
  virtual const char* GetMaintenanceFileName() { return "mm.txt"; }
  // Writes "state\n" and the message (when given) into mm.txt; kErrFileOpen (3)
  // (text: the path) when it cannot be created. A failing write removes the
  // file again and raises the file error.
  virtual void WriteMaintenanceFile(int state, const char* message);
  // Removes mm.txt; its absence is no error.
  virtual void DeleteMaintenanceFile();
  // The console text of the maintenance state, then the message.
  virtual void PrintMaintenanceMessage();
  // Renders the maintenance page into the output buffer (empty when the
  // template is missing).
  virtual void ShowMaintenancePage();
  virtual void GetMaintenancePagePath(CQString& out);

  // ---- Request prologue and page (system.cc) ----

  // Disk space (kErrDiskFull (8)), the "_ch" probe of a POST
  // (kErrCharsetProbe (17)), applications, product code, "_ct", "_nn", "_nc",
  // then the page from "_d" and "_f" (kErrNoPage (11) for a name that would
  // leave the template directory) and its area.
  virtual void BeginRequest();
  // 10 MiB: free space at or below it stops every run with kErrDiskFull (8).
  virtual UINT64 GetMinimumFreeSpace() { return 0xA00000; }
  // "_a" becomes the product code.
  virtual void ReadProductCode();
  virtual void VerifyProductCode() {}
  // Here: 1 for a non-empty directory, 0 for an empty one; returns 0.
  virtual int SetPageArea(const char* directory);
  virtual int IsApplicationArea() { return area_ & kAreaApplication; }
  virtual int IsSystemArea() { return area_ & kAreaSystem; }
  virtual void SetPage(const char* directory, const char* name);
  virtual const char* GetPageName() { return page_name_.GetString(); }
  // "<html>/<directory>/<name>.html", or "<html>/<name>.html" without a
  // directory.
  virtual void MakeTemplatePath(const char* directory, const char* name,
                                CQString& out);
  virtual void GetDefaultPageName(CQString& out) { out = "index"; }
  // Leaves `out` as it is here.
  virtual void GetDefaultPageDirectory(CQString& out) {}

  // ---- Template engine (system_template.cc) ----

  // Reads and expands the template at `path` into `out`: 0 when the file
  // does not exist, else 1.
  virtual int RenderTemplate(const char* path, CQString& out);
  // Renders the request's page into the output buffer; kErrNoPage (11) (text:
  // the path) when it does not exist.
  virtual void RenderPage();
  virtual CQString& GetOutputBuffer() { return output_; }
  // Reads one template file with its comment lines, joined lines and includes
  // (at most five levels below the page: kErrIncludeDepth (13)). 0 when the
  // file does not exist. Errors kErrTemplateOpen (12) (cannot be opened, or an
  // include name that would leave the template directory) and
  // kErrUnclosedMarker (14) (include without "#/").
  virtual int ReadTemplateFile(const char* path, int depth, CQString& out);
  // Expands the markers of `text` into `out`; kErrUnclosedMarker (14) for a
  // marker without its closing pair.
  virtual void ExpandTemplate(const char* text, CQString& out);
  // Runs an operation marker body; its status (0 ends the expansion), or 1
  // when the path cannot be followed.
  virtual int CallTemplateOperation(const char* body, CQString& out);
  // The formatted value of a value marker body (empty when none).
  virtual void InsertTemplateVariable(const char* body, CQString& out);
  virtual void FormatValue(const CQValue* value, CQString& out, int flags);
  virtual void FormatDate(const CQDate& date, CQString& out, int flags);
  virtual void FormatTime(const CQTime& time, CQString& out, int flags);
  virtual void FormatDateTime(const CQDateTime& date_time, CQString& out,
                              int flags);
  // FormatDateTime with 0x70 when `flags` is 0.
  virtual void FormatDateTimeDefault(const CQDateTime& date_time, CQString& out,
                                     int flags);
  // Drops a dangling lead byte at the end, then ApplyEscaping.
  virtual void EscapeText(CQString& text, int flags);
  // HTML escaping unless raw, links with "+", then URL encoding and script
  // escaping by the flags.
  virtual void ApplyEscaping(CQString& text, int flags);
  virtual void GetLineBreakTag(CQString& out) { out = "<br />\r\n"; }
  // The start of the first e-mail address of `text` and its length, or
  // null.
  virtual const char* FindMailAddress(const char* text, int* length);
  // The text becomes a link to itself (HTML-escaped in the attribute and
  // in the content); nothing for an empty text.
  virtual void MakeUrlLink(CQString& text);
  virtual void MakeMailLink(CQString& text);
  // Carries out an assignment marker body.
  virtual void SetTemplateVariable(const char* body);

  // ---- Databases and queued files (system.cc) ----

  // Creates a database in the database directory or its sub-directory `sub`.
  // Errors kErrDBCreate (120) (exists and must not, or creation failed) and
  // kErrDBReplace (121) (an old one cannot be deleted).
  virtual void CreateDatabase(const char* sub, const char* name,
                              int fail_if_exists, DWORD unit_size,
                              DWORD block_size, DWORD index_unit_size,
                              DWORD part_unit_size);
  virtual int DeleteDatabase(const char* sub, const char* name);
  virtual void GetDatabasePath(const char* sub, CQString& out);
  // Closes every database without committing.
  virtual void CloseAllDatabases();
  virtual int CloseDatabase(const char* sub, const char* name, int discard);
  // Writes the new files of the file queue (kErrFileOperations (2) when
  // one cannot be written; nothing is committed then), then commits every
  // open database (db/file_queue.h). Once the commit began, the written
  // files stay, also when it fails: some databases may hold records that
  // name them.
  virtual void FlushAllDatabases();
  // Runs the file queue; kErrFileOperations (2) when an operation failed.
  virtual void CommitFileOperations();

  // ---- Page output (system_output.cc) ----

  // Writes the response: a download, nothing (an operation wrote its own),
  // or the page (or redirect) with its additions.
  virtual void OutputPage();
  virtual void InsertContentTypeMeta();
  virtual void InsertCompatibleMeta();
  virtual void InsertRobotsMeta();
  virtual void InsertNoCacheMeta();
  virtual void InsertHtmlLanguage();
  virtual void InsertBodyStart();
  // The rendered disk warning when the disk space is low.
  virtual void GetBodyStartText(CQString& out);
  // Disk checks on, free space known and at most 100 MiB.
  virtual int IsDiskSpaceLow();
  virtual void GetDiskWarningPagePath(CQString& out);
  virtual const char* GetDiskWarningPageName() { return "disk_warning"; }
  virtual void InsertBodyEnd();
  virtual void GetBodyEndText(CQString& out);
  virtual void GetCopyrightText(CQString& out);
  virtual const char* GetDocType() { return "<!DOCTYPE html>"; }
  // Replaces the page by the rendered error page (and drops an attachment
  // name unless an operation already wrote its own response).
  virtual void ShowErrorPage();
  virtual void GetErrorPagePath(CQString& out);
  virtual const char* GetErrorPageName() { return "error"; }
  virtual int HasDownloadFile() { return !download_path_.IsEmpty(); }
  // The type of a download file, whatever the request or an operation
  // asked: by the extension of the attachment name (else of the type name,
  // else of the stored name) one of a few passive types that a browser shows as
  // they are (text, PNG, JPEG, GIF, PDF); any other file goes out as
  // "application/octet-stream" and as an attachment (under its stored name
  // when no name was given).
  virtual void SetSafeDownloadType();
  virtual const char* GetDownloadFilePath() {
    return download_path_.GetString();
  }
  // The download becomes "<file>/<sub>/<name>" (or "<file>/<name>") and, when
  // given, the attachment name. kErrNoObject (7) (text: the name) when `sub` or
  // `name` would leave the data file directory.
  virtual void SetDownloadFile(const char* sub, const char* name,
                               const char* attachment_name);
  // The name whose extension gives the type of a download sent without an
  // attachment name (a file stored under an id); SetDownloadFile forgets it.
  virtual void SetDownloadTypeName(const char* name) {
    download_type_name_.Assign(name);
  }
  virtual void SetDownloadFilePath(const char* path) {
    download_path_.Assign(path);
  }
  virtual void ClearDownloadFile() { download_path_.Empty(); }
  virtual const char* GetCookie(const char* name);
  virtual void SetCookie(const char* name, const char* value, INT64 lifetime,
                         const char* path);
  // Sets the redirect address: "http..." and a path beginning with '/' as
  // given, anything else as a path from the script's directory
  // (SCRIPT_NAME); none outside a request. The address is never built from
  // the request's Host or SERVER_NAME.
  virtual void Redirect(const char* address);
  // The address of `path` beside the program for links that leave the
  // page (mails, "_url"): "http(s)://SERVER_NAME[:SERVER_PORT]<script
  // directory><path>", empty outside a request. The web server gives
  // SERVER_NAME from its configured name (lighttpd: server.name); `resolve`
  // replaces "localhost" by this machine's host name.
  virtual void MakeAbsoluteUrl(const char* path, CQString& out, int resolve);
  // Redirects to "<program>?_a=..&_d=<directory>&_f=<page>" (null page or
  // directory: the return page and directory; "_a" only with a product
  // code) followed by the return arguments and `extra_args`. The values
  // are URL-encoded and the appended texts percent-encoded where they are
  // not plain query text; a "#name" that ends `extra_args` (letters,
  // digits, '_', '-') stays the address's fragment. `absolute` is kept for
  // the callers: the address
  // is always the site's own path (a client redirect, framework/
  // cgi_controller.h).
  virtual void RedirectToPage(const char* extra_args, const char* page,
                              const char* directory, int absolute);
  // Null in this class.
  virtual const char* GetReturnPage() { return nullptr; }
  virtual const char* GetReturnDirectory() { return nullptr; }
  virtual const char* GetReturnArgs() { return nullptr; }
  // A POST request that passed VerifyPostRequest (which raises
  // kErrCrossSite (18) for a POST that fails it); 0 for any other method.
  virtual int IsPostRequest();

  // ---- Managers, applications, request arguments (system.cc) ----

  // The database manager, made on first use; kErrNoMemory (1) when it cannot
  // be.
  virtual CQDBManager* GetDBManager();
  virtual CQDBManager* CreateDBManager();
  virtual CQFileManager* GetFileManager();
  virtual CQFileManager* CreateFileManager();
  virtual CQApplication* FindApplication(const char* name) {
    return apps_.Find(name);
  }
  // Does nothing here; derived systems register their applications.
  virtual void RegisterApplications() {}
  virtual INT64 GetStartTime() { return start_time_; }
  virtual CQCGIArgList& GetRequestArgs() { return controller_.GetArgs(); }
  virtual void SetRequestArg(const char* name, const CQValue& value);
  virtual CQValue* GetRequestArg(const char* name);
  virtual void GetRequestArgValues(const char* name, CQValues& out);
  virtual CQFileData* GetUploadedFile(const char* name);
  // The queued file operations work below the data file directory: `sub` is
  // empty or a relative path of plain names, `name` one plain name; anything
  // else raises kErrNoObject (7) (text: the name).
  // `mode` is a CQSaveMode (db/file_queue.h): kSaveNewRecord for the file
  // of a record made in this run.
  virtual void QueueSaveFile(const char* sub, const char* name,
                             const CQFileData* data, int mode);
  virtual void QueueDeleteFile(const char* sub, const char* name);
  // `mode` is a CQSaveMode for the target.
  virtual void QueueMoveFile(const char* source_sub, const char* source_name,
                             const char* target_sub, const char* target_name,
                             int mode);
  // `mode` is a CQSaveMode for the target.
  virtual void QueueCopyFile(const char* source_sub, const char* source_name,
                             const char* target_sub, const char* target_name,
                             int mode);

  // ---- Console (system_maintenance.cc) ----

  virtual int IsConsoleMode() { return console_command_ != nullptr; }
  // "maint_on" [message], "maint_off", and the database commands "check",
  // "backup" and "optimize" (CQDatabaseCommands); other words do nothing.
  virtual void RunConsoleCommand(int argc, char** argv);
  // Prints "ERROR" and appends the line of g_Error to the day's error log
  // (retried while another process holds it); never throws.
  virtual void WriteErrorLog();
  // "<log dir>/e<yyyymmdd>.log" (mode 0600 when made).
  virtual void GetErrorLogPath(CQString& out);
  // Where the logs lie: "<db dir>/log", outside the data file directory
  // and never served.
  virtual void GetLogDirectory(CQString& out);
  virtual void GetErrorLogName(CQString& out);
  // Whether the check may delete the database `name` of `directory` when
  // both of its sides are broken: never here.
  virtual int CanDeleteBrokenDatabase(const char* directory, const char* name) {
    return 0;
  }

  // ---- Security (system_security.cc) ----

  // The server's secret: random bytes in GetSecretFilePath, made on first
  // use with mode 0600 (platform/os_crypto.h) and read once per run. It
  // signs every cookie token and form token of the site; the database
  // directory is never served. kErrFileOpen (3) (text: the path) when it
  // can be neither read nor made.
  virtual const std::string& GetServerSecret();
  // "<db dir>/secret.key".
  virtual void GetSecretFilePath(CQString& out);
  // The failure counts of password checks (framework/login_throttle.h):
  // "<db dir>/attempts".
  virtual void GetAttemptsDirectory(CQString& out);
  // Before a password of `account` is checked: kErrTooManyAttempts (312)
  // when the account or the client's address has too many recent failures.
  virtual void CheckPasswordAttempts(const char* account);
  // After a wrong password of `account` (null: counted for the address
  // only): one failure more for both; the pause (ms) the caller must wait.
  virtual DWORD CountWrongPassword(const char* account);
  // After a right password: the account's failures are forgotten.
  virtual void CountRightPassword(const char* account);
  // The client's address (REMOTE_ADDR; "local" when unset).
  virtual const char* GetClientAddress();

  // The form token of this browser session, template value "_csrf": the
  // keyed digest of the session cookie "SESSIONP" under the server secret.
  // A request without that cookie gets a new random one (set for the
  // browser session), and the token is bound to it. Made once per run.
  virtual void GetFormToken(CQString& out);
  virtual const char* GetSessionCookieName() { return "SESSIONP"; }
  // A POST that needs no form token (it authenticates itself): none here.
  virtual int IsFormTokenExempt() { return 0; }
  // For a POST that is not exempt: its Origin header (else its Referer)
  // must be this site (GetSiteOrigin), and its body must carry "_csrf"
  // equal to the form token of the session cookie it came with; else
  // kErrCrossSite (18), before anything is changed. Checked once per run
  // (BeginRequest, or the first IsPostRequest of a run without it).
  virtual void VerifyPostRequest();
  // "http://" or "https://" (HTTPS on) and the request's Host header; empty
  // without one.
  virtual void GetSiteOrigin(CQString& out);
  // 1 when the request's Origin header (else its Referer) is this site
  // (GetSiteOrigin); 0 when it names another site or neither is sent.
  virtual int IsFromSiteOrigin();
  // The request argument of that name when it came in the body of a POST;
  // null otherwise (credentials are read only from there).
  virtual CQValue* GetBodyArg(const char* name);

  // Whether the administrator test has passed in this request: never here
  // (the gate's system answers it).
  virtual int IsAdmin() { return 0; }
  // Every administrator operation begins with it: kErrAdminRight (313)
  // unless the page lies in the administration area and IsAdmin holds.
  virtual void CheckAdminRight();

  // ---- CQIFObject ----

  // The application of that name.
  CQObject* GetObject(const char* name) override;
  // The built-in template values, else the request argument of that name.
  CQValue* GetValue(const char* name) override;

  // Accessors used by the system's parts and its derived classes.
  CQCGIController& GetController() { return controller_; }
  CQAppList& GetAppList() { return apps_; }
  int GetNoAdditions() const { return no_additions_; }
  void SetNoAdditions(int flag) { no_additions_ = flag; }
  UINT64 GetFreeSpace() const { return free_space_; }
  void SetFreeSpace(UINT64 bytes) { free_space_ = bytes; }
  int GetDiskCheck() const { return disk_check_; }
  int GetMaintenanceState() const { return maintenance_state_; }
  const char* GetMaintenanceMessage() const {
    return maintenance_message_.GetString();
  }
  const char* GetConsoleCommand() const { return console_command_; }
  const char* GetConsoleArgument() const { return console_argument_; }

 protected:
  // The path of a queued file below the data file directory (checked).
  void MakeQueuedFilePath(const char* sub, const char* name, CQString& out);
  // The text of a request argument of text type; "" otherwise.
  const char* GetRequestArgText(const char* name);
  // The text of a body argument (GetBodyArg) of text type; "" otherwise.
  const char* GetBodyArgText(const char* name);
  // Inserts `text` right after the first "<head>" of the page.
  void InsertAfterHead(const char* text);
  // Puts `text` in place of the `length` bytes of the page at `at`.
  void ReplaceInOutput(int at, int length, const char* text);
  // A value holding `text`, handed out by GetValue.
  CQValue* TextValue(const char* text);

  CQCGIController controller_;
  CQDBManager* db_manager_;
  CQFileManager* file_manager_;
  CQAppList apps_;
  const char* console_command_;
  const char* console_argument_;
  CQString exe_name_;
  CQString exe_dir_;
  CQString html_dir_;
  CQString db_dir_;
  CQString file_dir_;
  CQString static_path_;
  CQString template_path_;
  CQString page_name_;
  INT64 start_time_;
  CQString product_code_;
  int area_;
  int no_additions_;
  UINT64 free_space_;
  int disk_check_;
  CQString output_;
  CQString download_path_;
  CQString download_type_name_;
  int maintenance_state_;
  CQString maintenance_message_;
  CQValue page_url_;
  CQValue image_url_;
  CQValue css_url_;
  CQValue script_url_;
  CQValue value_;
  std::string secret_;
  CQString session_;
  CQString form_token_;  // of session_, once made
  int post_verified_ = 0;
};

#endif  // TOVI_FRAMEWORK_SYSTEM_H_
