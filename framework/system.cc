/*
 * Carries one program run from its arguments to its response: it locates the program's
 * directories, reads the settings and the request, settles which page to show, and opens databases
 * and a file queue on demand. Run fixes the order. The executable directory is found first because
 * the free space, the default directories and the settings path all derive from it. What a page or
 * command changes reaches the disk in stages: new files, database commits, then the remaining
 * queued operations. Helpers raise errors that unwind to Run, which drops uncommitted work and
 * reports the failure.
 */
#include "framework/system.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "base/date.h"
#include "base/exception.h"
#include "base/file.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "base/stdio_file.h"
#include "db/database_manager.h"
#include "db/file_queue.h"
#include "db/object_creator.h"
#include "framework/ja_texts.h"
#include "framework/safe_path.h"
#include "platform/os_process.h"

namespace {

// 1 when `c` separates path components.
int IsSeparator(char c) { return c == '/' || c == '\\'; }

// 1 when `type` is one bare media type "type/subtype" of token characters.
int IsBareMediaType(const char* type) {
  // "text/html" passes with one slash; "text/html; charset=x" fails at the ';', which is not a
  // token character.
  int slashes = 0;
  int length = 0;
  for (const char* p = type; *p != '\0'; ++p, ++length) {
    char c = *p;
    if (c == '/') {
      // Rejects an empty type or subtype, as in "/html" or "text/". "a//b" gets past this test and
      // fails the final count with two slashes.
      if (p == type || p[1] == '\0') return 0;
      ++slashes;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9') || strchr("!#$&-^_.+", c) != nullptr)) {
      return 0;
    }
  }
  return slashes == 1 && length > 0;
}

}  // namespace

// A null console_command_ means request mode, and a free_space_ of 0 means unknown, so a new
// object can neither pass for a console run nor fail the disk check.
CQSystem::CQSystem()
    : db_manager_(nullptr),
      file_manager_(nullptr),
      console_command_(nullptr),
      console_argument_(nullptr),
      start_time_(static_cast<INT64>(time(nullptr))),
      area_(0),
      no_additions_(0),
      free_space_(0),
      disk_check_(1),
      maintenance_state_(0) {}

CQSystem::~CQSystem() {
  // The body runs before the member destructors, so both managers go while controller_ and apps_
  // still exist. Either pointer is null when the run never needed it.
  delete db_manager_;
  delete file_manager_;
}

CQIFObject* CQSystem::GetIFObject() { return this; }

void CQSystem::Run(int argc, char** argv) {
  int failed = 0;
  try {
    OnStartup();
    // A web server may pass the words of a query string as arguments; a
    // process that has the CGI variables never runs a console command.
    int cgi = controller_.IsCGIRequest() ||
              controller_.GetEnv("GATEWAY_INTERFACE") != nullptr;
    // Must be settled before SetupEnvironment, which asks IsConsoleMode whether to parse
    // console_argument_ or read the request.
    if (argc > 1 && !cgi) {
      console_command_ = argv[1];
      no_additions_ = 1;
      if (argc > 2) console_argument_ = argv[2];
    }
    SetExecutablePath(argc > 0 ? argv[0] : nullptr);
    SetupEnvironment();
    // Console commands run even during maintenance, so "maint_off" can end it; the maintenance
    // file is not consulted for them at all.
    if (IsConsoleMode() || !IsInMaintenance()) {
      BeginRequest();
      if (IsConsoleMode()) {
        RunConsoleCommand(argc, argv);
      } else {
        RenderPage();
      }
      // The order matters: closing discards uncommitted changes, so it must follow the flush, and
      // queued operations run only once the databases are committed.
      FlushAllDatabases();
      CloseAllDatabases();
      CommitFileOperations();
    } else {
      ShowMaintenancePage();
    }
  } catch (CQFileException* e) {
    // Sets the code and path before any reporting below, so the error page or log describes this
    // failure and not an earlier one.
    g_Error.SetCode(e->GetCause() == CQFileException::kDiskFull
                        ? kErrDiskFull
                        : kErrFileOperations);
    g_Error.SetMessage(e->GetPath().GetString());
    // The exception is thrown as a pointer, so the handler that ends it must delete it.
    delete e;
    failed = 1;
  } catch (...) {
    failed = 1;
  }
  // A second try block, because closing, reporting and output can fail too. Anything raised here
  // is swallowed, which keeps Run from throwing.
  try {
    if (failed) {
      // Uncommitted changes and pending file operations are dropped before the error page is
      // built, so nothing of the failed run is carried out afterwards.
      CloseAllDatabases();
      if (file_manager_ != nullptr) file_manager_->Clear();
    }
    if (IsConsoleMode()) {
      if (failed) WriteErrorLog();
    } else {
      if (failed) ShowErrorPage();
      OutputPage();
    }
  } catch (CQFileException* e) {
    delete e;
  } catch (...) {
  }
}

void CQSystem::SetExecutablePath(const char* path) {
  // Without a program path both members stay as they were.
  if (path == nullptr) return;
  CQString text(path);
  // Skips a drive prefix: in "C:\app\x.exe" the colon is at 1 and the character at 2 is a
  // separator, so the path is absolute and needs no current directory.
  int colon = text.FindChar(':');
  char first = colon >= 0 ? text.GetAt(colon + 1) : text.GetAt(0);
  if (IsSeparator(first)) {
    exe_dir_.Empty();
  } else {
    std::string cwd;
    if (OsCurrentDirectory(&cwd) == 0) {
      exe_dir_ = cwd.c_str();
      int length = exe_dir_.GetLength();
      if (length == 0 || !IsSeparator(exe_dir_.GetAt(length - 1))) {
        exe_dir_.AppendChar('/');
      }
    }
  }
  // In Shift-JIS the second byte of a character can equal a backslash, so a plain byte search
  // could split the path inside a character.
  const char* slash = FindLastCharSjis('/', text.GetString());
  const char* backslash = FindLastCharSjis('\\', text.GetString());
  const char* last = slash > backslash ? slash : backslash;
  // With "bin/x.cgi" started in "/srv", the last slash is at 3 and name_start is 4: the name
  // becomes "x.cgi" and the directory "/srv/" plus "bin/". With no separator name_start is 0 and
  // the whole text is the name.
  int name_start =
      last != nullptr ? static_cast<int>(last - text.GetString()) + 1 : 0;
  exe_name_ = text.Mid(name_start);
  int question = exe_name_.FindChar('?');
  if (question >= 0) exe_name_ = exe_name_.Left(question);
  exe_dir_.Append(text.Left(name_start));
  exe_dir_ = ToSystemPath(exe_dir_.GetString());
}

CQValue* CQSystem::GetPageUrlValue() {
  // A null value marks "not made yet". The other three URL getters work the same way, so an
  // override of a Make method takes effect as long as it is in place before the first use.
  if (page_url_.IsNull()) MakePageUrl(page_url_);
  return &page_url_;
}

CQValue* CQSystem::GetImageUrlValue() {
  if (image_url_.IsNull()) MakeImageUrl(image_url_);
  return &image_url_;
}

CQValue* CQSystem::GetCssUrlValue() {
  if (css_url_.IsNull()) MakeCssUrl(css_url_);
  return &css_url_;
}

CQValue* CQSystem::GetScriptUrlValue() {
  if (script_url_.IsNull()) MakeScriptUrl(script_url_);
  return &script_url_;
}

void CQSystem::MakePageUrl(CQValue& value) { value.SetString(GetStaticPath()); }

void CQSystem::MakeImageUrl(CQValue& value) {
  value.SetString(GetStaticPath());
}

void CQSystem::MakeCssUrl(CQValue& value) { value.SetString(GetStaticPath()); }

void CQSystem::MakeScriptUrl(CQValue& value) {
  value.SetString(GetStaticPath());
}

void CQSystem::SetupEnvironment() {
  const char* root = controller_.GetEnv("SystemRoot");
  const char* drive = controller_.GetEnv("SystemDrive");
  CQString windows;
  // With no SystemRoot both variables come from the Windows folder: "C:\Windows" has its colon at
  // 1, so Left(2) gives "C:". When only SystemDrive is missing, it is cut from the given root
  // instead.
  if (root == nullptr || *root == '\0') {
    if (GetWindowsFolder(windows)) {
      controller_.SetEnv("SystemRoot", windows.GetString());
      int colon = windows.FindChar(':');
      if (colon >= 0) {
        controller_.SetEnv("SystemDrive", windows.Left(colon + 1).GetString());
      }
    }
  } else if (drive == nullptr || *drive == '\0') {
    CQString text(root);
    int colon = text.FindChar(':');
    if (colon >= 0) {
      controller_.SetEnv("SystemDrive", text.Left(colon + 1).GetString());
    }
  }
  // Measured once here; BeginRequest compares this figure, not a fresh one.
  free_space_ = GetDiskFreeBytes(exe_dir_.GetString());
  if (IsConsoleMode()) {
    // The argument is null when the command stands alone. Parsing it as a query string lets the
    // same request argument methods serve both modes.
    controller_.ParseQueryString(console_argument_);
  } else {
    controller_.ReadRequest();
  }
  SetDefaultDirectories();
}

void CQSystem::SetDefaultDirectories() {
  html_dir_.Format("%s%s", exe_dir_.GetString(), "html");
  db_dir_.Format("%s%s", exe_dir_.GetString(), "db");
  file_dir_.Format("%s%s", exe_dir_.GetString(), "file");
  // Read after the defaults are set, so a line in the settings file replaces a default and a
  // missing line leaves it.
  ReadEnvFile();
}

int CQSystem::ReadEnvFile() {
  CQString path;
  path.Format("%s%s", exe_dir_.GetString(), GetEnvFileName());
  // A missing settings file is a normal case; only one that exists but cannot be opened is an
  // error.
  if (!IsFile(path.GetString())) return 0;
  CQStdioFile file;
  if (!file.Open(path.GetString(), CQFile::modeRead | CQFile::shareDenyWrite |
                                       CQFile::typeText)) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  CQString line;
  while (file.ReadString(line)) ParseEnvLine(line.GetString());
  file.Close();
  return 1;
}

void CQSystem::ParseEnvLine(const char* line) {
  // '#' starts a comment only in the first column. Lines without '=' and lines with an empty value
  // are ignored below.
  if (line == nullptr || line[0] == '#') return;
  CQString text(line);
  int equal = text.FindChar('=');
  if (equal < 0) return;
  CQString key = text.Left(equal);
  CQString value = text.Mid(equal + 1);
  key.Trim();
  value.Trim();
  if (value.IsEmpty()) return;
  int length = value.GetLength();
  // One trailing separator is removed because paths are joined with '/' later: "DB = /data/db/"
  // stores "/data/db". A value of just "/" becomes empty and is ignored.
  if (IsSeparator(value.GetAt(length - 1))) value = value.Left(length - 1);
  if (value.IsEmpty()) return;
  if (key.CompareNoCase("HTML") == 0) {
    html_dir_ = value;
  } else if (key.CompareNoCase("DB") == 0) {
    db_dir_ = value;
  } else if (key.CompareNoCase("FILE") == 0) {
    file_dir_ = value;
  } else if (key.CompareNoCase("PATH") == 0) {
    static_path_ = value;
  } else if (key.CompareNoCase("CACHE") == 0) {
    // Any non-empty value switches caching off, even "0"; the request can still change this
    // through "_nc".
    controller_.SetNoCache(1);
  } else if (key.CompareNoCase("DISK") == 0) {
    // Here too the value itself is not looked at: the presence of one turns the disk check off.
    disk_check_ = 0;
  } else if (key.CompareNoCase("DEBUG") == 0) {
    // The value is the log directory, and the log is opened as soon as this line is read.
    CQString path;
    StartDebugLog(value.GetString(), path);
    controller_.OpenDebugLog(path.GetString());
  }
}

void CQSystem::StartDebugLog(const char* directory, CQString& out) {
  // Using the start time keeps a run that crosses midnight in one file: 5 March 2024 gives
  // "d20240305.log".
  CQDateTime now(start_time_);
  out.Format("%s/%s%d%02d%02d%s", directory, "d", now.year, now.month, now.day,
             ".log");
}

void CQSystem::BeginRequest() {
  // Comes first so that a full disk stops the run before any other work. An unknown size (0)
  // passes.
  if (disk_check_ && free_space_ != 0 && free_space_ <= GetMinimumFreeSpace()) {
    ThrowError(kErrDiskFull);
  }
  if (controller_.IsPostRequest()) {
    // Compares the bytes of a known Japanese text as the browser sent them; a difference means the
    // form arrived in another encoding. A POST without "_ch" is let through.
    const char* probe = GetRequestArgText("_ch");
    if (*probe != '\0' && strcmp(probe, kJaCharsetProbe) != 0) {
      ThrowError(kErrCharsetProbe);
    }
  }
  // Applications are registered before the product code is read and verified, so an override of
  // VerifyProductCode can use both.
  RegisterApplications();
  ReadProductCode();
  VerifyProductCode();
  // Only a bare media type is taken from the request: a parameter must not
  // smuggle a second charset or other header text into the response.
  const char* type = GetRequestArgText("_ct");
  // An unsuitable type is ignored without an error, and the response keeps the type it had.
  if (*type != '\0' && IsBareMediaType(type)) {
    controller_.SetContentType(type);
    // The additions are pieces of HTML, so any other type goes out without them.
    if (CompareNoCaseSjis(type, "text/html") != 0) no_additions_ = 1;
  }
  if (*GetRequestArgText("_nn") != '\0') no_additions_ = 1;
  const char* no_cache = GetRequestArgText("_nc");
  // "_nc=0" allows caching again and any other non-empty value forbids it; without the argument
  // the setting from the settings file stands.
  if (*no_cache != '\0') controller_.SetNoCache(strcmp(no_cache, "0") != 0);
  CQString directory(GetRequestArgText("_d"));
  CQString name(GetRequestArgText("_f"));
  // The default directory applies only when both arguments are missing: "_d=shop" alone shows
  // "index" in "shop". The defaults are stored back as request arguments so that later readers see
  // the page really shown.
  if (name.IsEmpty()) {
    GetDefaultPageName(name);
    CQValue value;
    value.SetString(name.GetString());
    SetRequestArg("_f", value);
    if (directory.IsEmpty()) {
      GetDefaultPageDirectory(directory);
      if (!directory.IsEmpty()) {
        value.SetString(directory.GetString());
        SetRequestArg("_d", value);
      }
    }
  }
  // Checked after the defaults are filled in, so these pass the same test, and before SetPage
  // joins the parts into a path.
  if (!IsSafeName(name.GetString()) ||
      (!directory.IsEmpty() && !IsSafeRelativePath(directory.GetString()))) {
    CQString shown;
    shown.Format("%s/%s", directory.GetString(), name.GetString());
    ThrowError(kErrNoPage, shown.GetString());
  }
  SetPage(directory.GetString(), name.GetString());
  SetPageArea(directory.GetString());
  // Last step of the prologue, so a rejected POST never reaches RenderPage or the operations a
  // template calls.
  VerifyPostRequest();
}

void CQSystem::ReadProductCode() {
  const char* code = GetRequestArgText("_a");
  // Without "_a" the code set earlier, if any, is kept.
  if (*code != '\0') product_code_ = code;
}

int CQSystem::SetPageArea(const char* directory) {
  // Replaces the whole flag set, so any kAreaSystem bit set before is lost; an override that wants
  // it must add it after this call.
  area_ = (directory != nullptr && *directory != '\0') ? kAreaApplication
                                                       : kAreaPublic;
  return 0;
}

void CQSystem::SetPage(const char* directory, const char* name) {
  // Does no checking of its own: callers must pass names already tested, as BeginRequest does.
  page_name_.Assign(name);
  MakeTemplatePath(directory, name, template_path_);
}

void CQSystem::MakeTemplatePath(const char* directory, const char* name,
                                CQString& out) {
  if (directory != nullptr && *directory != '\0') {
    out.Format("%s/%s/%s%s", html_dir_.GetString(), directory, name, ".html");
  } else {
    out.Format("%s/%s%s", html_dir_.GetString(), name, ".html");
  }
}

void CQSystem::CreateDatabase(const char* sub, const char* name,
                              int fail_if_exists, DWORD unit_size,
                              DWORD block_size, DWORD index_unit_size,
                              DWORD part_unit_size) {
  CQString directory;
  GetDatabasePath(sub, directory);
  CQString main_file;
  main_file.Format("%s/%s%s", directory.GetString(), name, ".dbf");
  CQString shown;
  shown.Format("%s/%s", directory.GetString(), name);
  // The main file alone decides whether the database exists. With fail_if_exists at 0 an old
  // database is deleted before the new one is made.
  if (IsFile(main_file.GetString())) {
    if (fail_if_exists) ThrowError(kErrDBCreate, shown.GetString());
    if (!GetDBManager()->DeleteDatabase(directory.GetString(), name)) {
      ThrowError(kErrDBReplace, shown.GetString());
    }
  }
  if (!GetDBManager()->CreateDatabase(directory.GetString(), name, unit_size,
                                      block_size, index_unit_size,
                                      part_unit_size)) {
    ThrowError(kErrDBCreate, shown.GetString());
  }
}

int CQSystem::DeleteDatabase(const char* sub, const char* name) {
  CQString directory;
  GetDatabasePath(sub, directory);
  return GetDBManager()->DeleteDatabase(directory.GetString(), name);
}

void CQSystem::GetDatabasePath(const char* sub, CQString& out) {
  if (sub != nullptr && *sub != '\0') {
    // Called for every database a logic opens: no formatter.
    out.Assign(db_dir_);
    out.Append("/");
    out.Append(sub);
  } else {
    out = db_dir_;
  }
}

void CQSystem::CloseAllDatabases() {
  // Tests the member instead of calling GetDBManager, which would create a manager just to close
  // nothing.
  if (db_manager_ != nullptr) db_manager_->CloseAll(1);
}

int CQSystem::CloseDatabase(const char* sub, const char* name, int discard) {
  CQString directory;
  GetDatabasePath(sub, directory);
  return GetDBManager()->CloseDatabase(directory.GetString(), name, discard);
}

void CQSystem::FlushAllDatabases() {
  // New files are written before any record that names them is committed, so a failure here leaves
  // the databases unchanged.
  if (file_manager_ != nullptr && !file_manager_->PrepareAll()) {
    ThrowError(kErrFileOperations);
  }
  try {
    if (db_manager_ != nullptr) db_manager_->CommitAll();
  } catch (...) {
    // The commit may have succeeded for some databases. The mark is set before the exception
    // travels on, because Run then calls Clear, which must leave the written files in place.
    if (file_manager_ != nullptr) file_manager_->MarkCommitted();
    throw;
  }
  if (file_manager_ != nullptr) file_manager_->MarkCommitted();
}

void CQSystem::CommitFileOperations() {
  // The databases are already committed at this point, so a failure is reported to the user but
  // does not undo their records.
  if (file_manager_ != nullptr && !file_manager_->ExecuteAll()) {
    ThrowError(kErrFileOperations);
  }
}

CQDBManager* CQSystem::GetDBManager() {
  if (db_manager_ == nullptr) db_manager_ = CreateDBManager();
  // The factories allocate without throwing, so a null result is turned into an error here and
  // callers never receive a null pointer. GetFileManager follows the same rule.
  if (db_manager_ == nullptr) ThrowError(kErrNoMemory);
  return db_manager_;
}

CQDBManager* CQSystem::CreateDBManager() {
  CQDBObjectCreator* creator = new (std::nothrow) CQDBObjectCreator();
  if (creator == nullptr) ThrowError(kErrNoMemory);
  CQDBManager* manager = new (std::nothrow) CQDBManager(creator);
  // Without a manager to take the creator over, it has to be released here.
  if (manager == nullptr) delete creator;
  return manager;
}

CQFileManager* CQSystem::GetFileManager() {
  if (file_manager_ == nullptr) file_manager_ = CreateFileManager();
  if (file_manager_ == nullptr) ThrowError(kErrNoMemory);
  return file_manager_;
}

CQFileManager* CQSystem::CreateFileManager() {
  return new (std::nothrow) CQFileManager();
}

void CQSystem::SetRequestArg(const char* name, const CQValue& value) {
  controller_.GetArgs().SetValue(name, value, 1);
}

CQValue* CQSystem::GetRequestArg(const char* name) {
  return controller_.GetArgs().GetValue(name);
}

void CQSystem::GetRequestArgValues(const char* name, CQValues& out) {
  controller_.GetArgs().FindAll(name, out);
}

CQFileData* CQSystem::GetUploadedFile(const char* name) {
  CQCGIArg* arg = controller_.GetArgs().Find(name);
  return arg != nullptr ? arg->GetFileData() : nullptr;
}

const char* CQSystem::GetRequestArgText(const char* name) {
  CQValue* value = GetRequestArg(name);
  // A missing argument and one without text both become "", so callers can read the first
  // character without a null test.
  const char* text = value != nullptr ? value->GetString() : nullptr;
  return text != nullptr ? text : "";
}

void CQSystem::MakeQueuedFilePath(const char* sub, const char* name,
                                  CQString& out) {
  if (!IsSafeName(name)) ThrowError(kErrNoObject, name);
  if (sub != nullptr && *sub != '\0') {
    if (!IsSafeRelativePath(sub)) ThrowError(kErrNoObject, sub);
    out.Format("%s/%s/%s", file_dir_.GetString(), sub, name);
  } else {
    out.Format("%s/%s", file_dir_.GetString(), name);
  }
}

void CQSystem::QueueSaveFile(const char* sub, const char* name,
                             const CQFileData* data, int mode) {
  CQString path;
  // Also validates sub, so it must run before any directory is made from it.
  MakeQueuedFilePath(sub, name, path);
  CQString directory(file_dir_);
  if (sub != nullptr && *sub != '\0') {
    directory.Format("%s/%s", file_dir_.GetString(), sub);
  }
  // The directories are made at once, while the file itself is only queued. With an empty sub both
  // entries are the same and the second pass finds it present.
  for (const CQString& dir : {file_dir_, directory}) {
    if (!IsDirectory(dir.GetString()) && !MakeDirectories(dir.GetString(), 0)) {
      ThrowError(kErrMakeDirectory, dir.GetString());
    }
  }
  // Null data queues a save with a null pointer and size 0.
  GetFileManager()->AddSaveFile(path.GetString(),
                                data != nullptr ? data->GetData() : nullptr,
                                data != nullptr ? data->GetSize() : 0, mode);
}

void CQSystem::QueueDeleteFile(const char* sub, const char* name) {
  CQString path;
  MakeQueuedFilePath(sub, name, path);
  GetFileManager()->AddDeleteFile(path.GetString());
}

void CQSystem::QueueMoveFile(const char* source_sub, const char* source_name,
                             const char* target_sub, const char* target_name,
                             int mode) {
  CQString source, target;
  // Both paths are checked before anything is queued, so a bad target leaves no half-made
  // operation. QueueCopyFile does the same.
  MakeQueuedFilePath(source_sub, source_name, source);
  MakeQueuedFilePath(target_sub, target_name, target);
  GetFileManager()->AddMoveFile(source.GetString(), target.GetString(), mode);
}

void CQSystem::QueueCopyFile(const char* source_sub, const char* source_name,
                             const char* target_sub, const char* target_name,
                             int mode) {
  CQString source, target;
  MakeQueuedFilePath(source_sub, source_name, source);
  MakeQueuedFilePath(target_sub, target_name, target);
  GetFileManager()->AddCopyFile(source.GetString(), target.GetString(), mode);
}

CQObject* CQSystem::GetObject(const char* name) {
  // Goes through the virtual FindApplication, so an override there also changes what this lookup
  // finds.
  return FindApplication(name);
}
