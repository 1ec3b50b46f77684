/*
 * Supplies what sets this product apart from the general CGI system: its code and versions, its
 * databases, its date texts and the values its pages ask for by name. PrepareSite creates the
 * databases and first settings once, guarded by a mark file that also serves as a lock between
 * runs. GetValue tries the product, site and report names in turn before the base class. The site
 * and report values are read from the logics of the registered applications, so those must be
 * registered before such a value is asked for.
 */
#include "product/tovi_base_system.h"

#include <new>

#include "apps/memo/memo_app_base.h"
#include "apps/project/project_app_base.h"
#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "apps/schedule/schedule_app_base.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "common/tovi_user_cgi_app.h"
#include "db/database_manager.h"
#include "framework/ja_texts.h"
#include "framework/logic_base.h"
#include "product/ja_texts.h"
#include "product/tovi_db_object_creator.h"

namespace {

// This program's product code and the folder of its static files.
constexpr char kProductCode[] = "xk";
constexpr char kStaticFolder[] = "tovi1001";

// A flag as a page value.
const char* Flag(int on) { return on ? "true" : "false"; }

// Weekday names from Sunday.
const char* const kWeekdayNames[] = {kJaDay,       kJaMonth,    kJaTuesday,
                                     kJaWednesday, kJaThursday, kJaFriday,
                                     kJaSaturday};

// The databases that the logics open but never create: sub-directory of
// the database directory ("" for none) and name.
struct CQSiteDatabase {
  const char* sub;
  const char* name;
};
const CQSiteDatabase kSiteDatabases[] = {
    {"", "system"},       {"user", "user"},         {"project", "project"},
    {"report", "report"}, {"schedule", "schedule"}, {"memo", "memo"},
};

// The first-run mark's wait while another run holds it.
constexpr int kMarkRetries = 1000;
// Together with kMarkRetries this makes a wait of about ten seconds: 1000 tries, 10 ms apart.
constexpr DWORD kMarkRetryMs = 10;

// The registered application `name` as an A; kErrNoObject (7) otherwise.
template <typename A>
A* FindApp(CQSystem* system, const char* name) {
  // The cast gives null both for a name that is not found and for an application of another type,
  // so one test covers both.
  A* app = dynamic_cast<A*>(system->FindApplication(name));
  if (app == nullptr) ThrowError(kErrNoObject);
  return app;
}

}  // namespace

CQToviBaseSystem::CQToviBaseSystem() = default;

CQToviBaseSystem::~CQToviBaseSystem() = default;

// ---------------------------------------------------------------------------
// Product

const char* CQToviBaseSystem::GetProductTitle() { return kJaProductTitle; }

const char* CQToviBaseSystem::GetProductCode() {
  return product_code_.GetString();
}

// Unlike the title, the name comes from the system logic, so this raises kErrNoObject while the
// System application is not registered.
const char* CQToviBaseSystem::GetProductName() {
  return GetSystemApp()->GetSystemLogic()->GetProductName();
}

const char* CQToviBaseSystem::GetMajorVersion() { return "1.0"; }

const char* CQToviBaseSystem::GetMinorVersion() { return "1.3"; }

void CQToviBaseSystem::GetCopyrightText(CQString& out) { out.Empty(); }

// ---------------------------------------------------------------------------
// Request

void CQToviBaseSystem::ReadProductCode() {
  // The base class reads first; the built-in code fills in only when that leaves none, so a code
  // that was given is kept for VerifyProductCode to judge.
  CQCGIAppSystem::ReadProductCode();
  if (product_code_.IsEmpty()) product_code_ = kProductCode;
}

void CQToviBaseSystem::VerifyProductCode() {
  // An empty code passes. Any other must equal kProductCode apart from case, so "XK" is accepted.
  if (product_code_.IsEmpty()) return;
  if (CompareNoCaseSjis(product_code_.GetString(), kProductCode) != 0) {
    ThrowError(kErrProductCode);
  }
}

int CQToviBaseSystem::SetPageArea(const char* directory) {
  // No directory means the public area, "system" in any case the system area, and any other name
  // an application's.
  if (directory == nullptr || *directory == '\0') {
    area_ = kAreaPublic;
  } else if (CompareNoCaseSjis(directory, "system") == 0) {
    area_ = kAreaSystem;
  } else {
    area_ = kAreaApplication;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// First run

void CQToviBaseSystem::PrepareSite() {
  CQString path;
  GetSetupMarkPath(path);
  // The usual way out on every later run: a mark with text in it means the set-up was completed,
  // and no lock is taken.
  if (GetFileLength(path.GetString()) > 0) return;
  CQStdioFile mark;
  // Answers 0 when another run finished the set-up while this one waited for the lock.
  if (!LockSetupMark(path, mark)) return;
  CreateSiteDatabases();
  // Needs the databases made just before, since the logics open them but do not create them.
  RunInitialSetup();
  // The set-up is kept even when the rest of this run fails.
  FlushAllDatabases();
  CQDateTime start(GetStartTime());
  CQString line;
  line.Format("%d/%d/%d %d:%02d:%02d\n", start.year, start.month, start.day,
              start.hour, start.minute, start.second);
  // Written only after the commit. A run that breaks off earlier leaves the mark empty, and the
  // next run does the set-up again.
  mark.WriteString(line.GetString());
  mark.Flush();
  mark.Close();
}

int CQToviBaseSystem::LockSetupMark(const CQString& path, CQStdioFile& mark) {
  MakeDirectories(path.GetString(), 1);
  for (int attempt = 0; attempt < kMarkRetries; ++attempt) {
    CQFileException error(0, "");
    // Opened without truncating, as the length of what is already there decides the answer. On
    // success the caller holds the lock until it closes `mark`.
    if (mark.Open(path.GetString(),
                  CQFile::modeCreate | CQFile::modeNoTruncate |
                      CQFile::modeReadWrite | CQFile::shareExclusive |
                      CQFile::typeText,
                  &error)) {
      // Measured again under the lock, because PrepareSite looked at the length before holding it.
      return mark.GetLength() == 0;
    }
    // Only a lock held by another run is worth waiting for; any other cause goes straight to the
    // error below, as does running out of tries.
    if (error.GetCause() != CQFileException::kSharingViolation) break;
    SleepMilliseconds(kMarkRetryMs);
  }
  ThrowError(kErrFileOpen, path.GetString());
}

void CQToviBaseSystem::RunInitialSetup() {
  CQUserLogic* logic = GetToviUserApp()->GetUserLogic();
  logic->SetBackupTime(3, 0);
  logic->SetLastBackupTime();
}

void CQToviBaseSystem::CreateSiteDatabases() {
  for (const CQSiteDatabase& database : kSiteDatabases) {
    CQString directory;
    GetDatabasePath(database.sub, directory);
    CQString main_file;
    main_file.Format("%s/%s%s", directory.GetString(), database.name, ".dbf");
    // Makes a repeated set-up harmless to databases that an earlier, broken-off one has already
    // created. The entry {"user", "user"} is looked for as "user.dbf" in the directory for "user".
    if (IsFile(main_file.GetString())) continue;
    MakeDirectories(directory.GetString(), 0);
    CreateDatabase(database.sub, database.name, 1, kLogicUnitSize, 128, 1024,
                   100000);
  }
}

// ---------------------------------------------------------------------------
// Pages

const char* CQToviBaseSystem::GetPageUrlText() {
  const char* text = GetPageUrlValue()->GetString();
  // A null text becomes "", so MakeStaticUrl can format the result without a test.
  return text != nullptr ? text : "";
}

void CQToviBaseSystem::MakePageUrl(CQValue& value) {
  const char* path = GetStaticPath();
  CQString url;
  // A leading '=' marks the rest as the complete URL: "=/files" gives "/files", while "/files"
  // gives "/files/tovi1001".
  if (*path == '=') {
    url = path + 1;
  } else {
    url.Format("%s/%s", path, kStaticFolder);
  }
  value.SetString(url.GetString());
}

void CQToviBaseSystem::MakeStaticUrl(const char* folder, CQValue& value) {
  CQString url;
  // Builds on the page URL, so a path given with '=' carries over to the style sheets and scripts
  // too.
  url.Format("%s/%s", GetPageUrlText(), folder);
  value.SetString(url.GetString());
}

void CQToviBaseSystem::MakeCssUrl(CQValue& value) {
  MakeStaticUrl("css", value);
}

void CQToviBaseSystem::MakeScriptUrl(CQValue& value) {
  MakeStaticUrl("js", value);
}

void CQToviBaseSystem::FormatDate(const CQDate& date, CQString& out,
                                  int flags) {
  CQString weekday;
  int day_of_week = date.GetDayOfWeek();
  // The weekday is added only when both flags are set; otherwise w stays empty and the formats
  // below that end in it add nothing. A day outside 0 to 6 is left out rather than read past the
  // table.
  if ((flags & kFlagJapaneseDate) && (flags & kFlagWeekday) &&
      day_of_week >= 0 && day_of_week <= 6) {
    weekday.Format("(%s)", kWeekdayNames[day_of_week]);
  }
  const char* w = weekday.GetString();
  int with_year = flags & kFlagWithYear;
  int numeric = flags & kFlagNumericDate;
  // A date outside the year of the run's start shows its year even when none was asked for, and
  // then in numbers whatever the style: in a 2024 run, 5 March 2023 gives "2023/3/5".
  if (date.year != CQDateTime(GetStartTime()).year && !with_year) {
    out.Format("%04d/%d/%d%s", date.year, date.month, date.day, w);
  } else if (!(flags & kFlagJapaneseDate)) {
    // Without kFlagJapaneseDate the result is numeric whether or not kFlagNumericDate is set:
    // "2024/3/5" with the year, "3/5" without.
    if (with_year) {
      out.Format("%04d/%d/%d", date.year, date.month, date.day);
    } else {
      out.Format("%d/%d", date.month, date.day);
    }
  } else if (with_year && numeric) {
    out.Format("%d/%d/%d%s", date.year, date.month, date.day, w);
  } else if (with_year) {
    out.Format("%04d%s%d%s%d%s%s", date.year, kJaYear, date.month, kJaMonth,
               date.day, kJaDay, w);
  } else if (numeric) {
    out.Format("%d/%d%s", date.month, date.day, w);
  } else {
    // The Sunday and Monday entries of kWeekdayNames are the same texts as the day and month marks
    // used here.
    out.Format("%d%s%d%s%s", date.month, kJaMonth, date.day, kJaDay, w);
  }
}

void CQToviBaseSystem::FormatTime(const CQTime& time, CQString& out,
                                  int flags) {
  if (flags & kFlagNoSeconds) {
    out.Format("%d:%02d", time.hour, time.minute);
  } else {
    out.Format("%d:%02d:%02d", time.hour, time.minute, time.second);
  }
}

CQDBManager* CQToviBaseSystem::CreateDBManager() {
  CQToviDBObjectCreator* creator =
      CheckAllocated(new (std::nothrow) CQToviDBObjectCreator());
  // The manager is made without throwing so that the creator can be released when there is no
  // memory for it; the caller then gets null. A failed creator is caught earlier by
  // CheckAllocated.
  CQDBManager* manager = new (std::nothrow) CQDBManager(creator);
  if (manager == nullptr) delete creator;
  return manager;
}

// ---------------------------------------------------------------------------
// Applications

CQReportAppBase* CQToviBaseSystem::GetReportApp() {
  return FindApp<CQReportAppBase>(this, "Report");
}

CQScheduleAppBase* CQToviBaseSystem::GetScheduleApp() {
  return FindApp<CQScheduleAppBase>(this, "Schedule");
}

CQMemoAppBase* CQToviBaseSystem::GetMemoApp() {
  return FindApp<CQMemoAppBase>(this, "Memo");
}

CQProjectAppBase* CQToviBaseSystem::GetProjectApp() {
  return FindApp<CQProjectAppBase>(this, "Project");
}

CQSystemAppBase* CQToviBaseSystem::GetSystemApp() {
  return FindApp<CQSystemAppBase>(this, "System");
}

CQToviUserAppBase* CQToviBaseSystem::GetToviUserApp() {
  // Starts from the base system's user application rather than a look-up by name, but fails with
  // the same kErrNoObject when it is missing or of another type.
  auto* app = dynamic_cast<CQToviUserAppBase*>(GetUserApp());
  if (app == nullptr) ThrowError(kErrNoObject);
  return app;
}

// ---------------------------------------------------------------------------
// CQIFObject

CQValue* CQToviBaseSystem::GetValue(const char* name) {
  CQValue* value = nullptr;
  // Each finder answers 1 once it knows the name, and the search stops there. `value` may still be
  // null then, which is returned as it is and not looked up further.
  if (FindProductValue(name, value) || FindSiteValue(name, value) ||
      FindReportValue(name, value)) {
    return value;
  }
  return CQCGIAppSystem::GetValue(name);
}

int CQToviBaseSystem::FindProductValue(const char* name, CQValue*& out) {
  // Names are compared without regard to case, so "_URL" and "_url" are the same value.
  auto is = [name](const char* key) {
    return CompareNoCaseSjis(name, key) == 0;
  };
  CQString text;
  if (is("_pname")) {
    text = GetProductName();
  } else if (is("_pn")) {
    text.Format("%s%s", GetProductTitle(), GetProductName());
  } else if (is("_major_ver")) {
    text = GetMajorVersion();
  } else if (is("_minor_ver")) {
    text = GetMinorVersion();
  } else if (is("_url")) {
    MakeAbsoluteUrl(GetExecutableName(), text, 0);
    // The text ends in "?", so a page can put its parameters right behind it.
    text.Append("?");
  } else if (is("_h") || is("_m")) {
    // Taken from the start of the run, not the current time, so "_h" and "_m" belong to the same
    // moment however long the page takes.
    CQDateTime start(GetStartTime());
    text.Format("%d", is("_h") ? start.hour : start.minute);
  } else {
    return 0;
  }
  out = TextValue(text.GetString());
  return 1;
}

int CQToviBaseSystem::FindSiteValue(const char* name, CQValue*& out) {
  auto is = [name](const char* key) {
    return CompareNoCaseSjis(name, key) == 0;
  };
  // Sorts out foreign names first, so a page asking for something else does not need the System
  // application to be registered.
  if (!is("_custom") && !is("_kouji") && !is("_kouji_item") && !is("_title") &&
      !is("_mail_log")) {
    return 0;
  }
  CQSystemLogic* logic = GetSystemApp()->GetSystemLogic();
  CQString text;
  if (is("_custom")) {
    // CustomNo 0 (or none) is no value at all, not "0".
    int custom = logic->GetCustomNo();
    // Answering 1 with a null `out` ends the search in GetValue, so the name does not reach the
    // report values or the base class.
    out = nullptr;
    if (custom != 0) {
      // value_ is shared with the numbers of FindReportValue: a pointer handed out earlier shows
      // the new number after the next such call.
      value_.SetLong(custom);
      out = &value_;
    }
    return 1;
  }
  if (is("_kouji")) {
    text = logic->GetProjectName();
  } else if (is("_kouji_item")) {
    text = logic->GetProjectItemName();
  } else if (is("_title")) {
    text = logic->GetTitleName();
  } else {
    logic->MailLogFileName(text);
  }
  out = TextValue(text.GetString());
  return 1;
}

int CQToviBaseSystem::FindReportValue(const char* name, CQValue*& out) {
  struct CQReportValue {
    // Each row fills in either `text` or `number` and leaves the other null. A new row must keep
    // to that, since the loop below calls `text` whenever `number` is null.
    const char* name;
    const char* (*text)(CQReportLogic& logic);
    DWORD (*number)(CQReportLogic& logic);
  };
  static const CQReportValue kValues[] = {
      {"_kousyu", [](CQReportLogic& l) { return l.GetTypeName(); }, nullptr},
      {"_benefit", [](CQReportLogic& l) { return l.GetBenefitName(); },
       nullptr},
      {"_rireki", nullptr, [](CQReportLogic& l) { return l.GetChopDetail(); }},
      {"_rp_maxhour", nullptr, [](CQReportLogic& l) { return l.GetMaxHour(); }},
      {"_rp_endhour", nullptr, [](CQReportLogic& l) { return l.GetEndHour(); }},
      {"_rp_prjreq", [](CQReportLogic& l) { return Flag(l.IsPrjRequired()); },
       nullptr},
      {"_rp_prjcode", [](CQReportLogic& l) { return Flag(l.IsPrjCode()); },
       nullptr},
      {"_rp_csvtime", [](CQReportLogic& l) { return Flag(l.IsCSVTime()); },
       nullptr},
      {"_rp_csvcnt", [](CQReportLogic& l) { return Flag(l.IsCSVContent()); },
       nullptr},
      {"_rp_print", [](CQReportLogic& l) { return l.GetPrintStyle(); },
       nullptr},
      {"_rp_mode", [](CQReportLogic& l) { return l.GetMode(); }, nullptr},
  };
  for (const CQReportValue& value : kValues) {
    if (CompareNoCaseSjis(name, value.name) != 0) continue;
    // Looked up only after a name has matched, so other names do not need the Report application.
    CQReportLogic& logic = *GetReportApp()->GetReportLogic();
    if (value.number != nullptr) {
      value_.SetDWord(value.number(logic));
      out = &value_;
    } else {
      const char* text = value.text(logic);
      // A logic that has no text for the name yields an empty value, not a null one.
      out = TextValue(text != nullptr ? text : "");
    }
    return 1;
  }
  return 0;
}
