// The pages of the work-hour totals and of the CSV export: the conditions
// of a total and its result pages, the saved export conditions, the
// preview of the export rows and the CSV download.
#include <stdio.h>

#include <new>

#include "apps/report/report_cgi_app.h"
#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "framework/cgi_controller.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

// Every SetTextProperty call of these pages passes this flag, so all their texts are written in
// the same way.
constexpr int kText = kFlagScript;
// Result lines of a totals page and rows of an export preview page.
constexpr int kTotalPageSize = 20;
// It is also the step by which ViewExportList counts forward to a page requested by number alone:
// changing it changes which rows such a number means.
constexpr int kExportPageSize = 100;

// A request name with its handler. The handler's result becomes the `answer` of
// DispatchTotalOperation.
struct CQReportTotalOperation {
  const char* name;
  int (*call)(CQReportCGIApp& app, CQString& output);
};

// The lambdas capture nothing and so convert to plain function pointers. They also bring the
// methods that take no output under the one signature of the table.
const CQReportTotalOperation kTotalOperations[] = {
    {"TotalWorks", [](CQReportCGIApp& a, CQString&) { return a.TotalWorks(); }},
    {"ViewTotalCondition",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewTotalCondition(o); }},
    {"ViewTotalResult",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewTotalResult(o); }},
    {"OutputWorks",
     [](CQReportCGIApp& a, CQString&) { return a.OutputWorks(); }},
    {"SetExportArgs",
     [](CQReportCGIApp& a, CQString&) { return a.SetExportArgs(); }},
    {"ViewExportArgs",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewExportArgs(o); }},
    {"ViewExportList",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewExportList(o); }},
    {"ViewExportData",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewExportData(o); }},
};

// "%02d" of the minutes.
CQString Minutes(int minute) {
  // Minute 5 gives "05". The pages send hours as numbers but minutes through this text, because a
  // number would lose the leading zero.
  CQString text;
  text.Format("%02d", minute);
  return text;
}

// The place of an export row as a request text: "YYYYMMDD-<rid>-<row>".
CQString FormatPosition(const CQReportExportPosition& position) {
  CQString text;
  // The 5th of March 2024, RID 12 and row 3 give "20240305-12-3". ParsePosition reads exactly this
  // form, so the two must be changed together.
  text.Format("%04d%02d%02d-%u-%d", position.Date.year, position.Date.month,
              position.Date.day, position.RID, position.Row);
  return text;
}

// The place of such a text: 1, or 0 when it names no valid date or row.
int ParsePosition(const char* text, CQReportExportPosition& out) {
  unsigned ymd = 0, rid = 0;
  int row = -1;
  char end = 0;
  // The closing %c catches anything left behind the row: "20240305-12-3x" converts four items
  // instead of three and is refused. Row 0 is valid, so `row` starts at -1.
  if (sscanf(text, "%8u-%u-%d%c", &ymd, &rid, &row, &end) != 3 || row < 0) {
    return 0;
  }
  // 20240305 is taken apart as 20240305 / 10000 = 2024, 202403 % 100 = 3 and 20240305 % 100 = 5.
  if (!out.Date.Set(static_cast<int>(ymd / 10000),
                    static_cast<int>(ymd / 100 % 100),
                    static_cast<int>(ymd % 100))) {
    // ViewExportList goes on with the same object after a 0 and counts from the start, so no part
    // of the refused date may stay in it. RID and Row have not been touched yet.
    out.Date = CQDate();
    return 0;
  }
  out.RID = rid;
  out.Row = row;
  return 1;
}

}  // namespace

// Answers 1 when the name belongs to this table, with the handler's result in `answer`. On 0 both
// `output` and `answer` are as the caller left them, so it can look for the name elsewhere.
int CQReportCGIApp::DispatchTotalOperation(const char* name, CQString& output,
                                           int& answer) {
  for (const CQReportTotalOperation& operation : kTotalOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      // Emptied only once a name has matched. Handlers that write no page, such as TotalWorks,
      // therefore leave an empty text.
      output.Empty();
      answer = operation.call(*this, output);
      return 1;
    }
  }
  return 0;
}

// ---- Helpers ----

CQDate CQReportCGIApp::ArgLongDate(const char* year, const char* month,
                                   const char* day, int validate) {
  CQDate date;
  date.Set(GetArgLong(year, 0, -1), GetArgLong(month, 0, -1),
           GetArgLong(day, 0, -1));
  // With `validate` an impossible date becomes the unset one, as TotalWorks wants for its range.
  // Without it the parts come back as Set left them, which is how SetExportArgs passes its dates
  // on.
  if (validate && !date.IsValid()) return CQDate();
  return date;
}

// The property names are the argument names that TotalWorks and SetExportArgs read, so a form
// filled from them sends its dates back under the same names.
void CQReportCGIApp::SetDateProperties(CQViewObjectItem* object,
                                       const CQDate& start, const CQDate& end) {
  SetLongProperty(object, "year", start.year);
  SetLongProperty(object, "month", start.month);
  SetLongProperty(object, "day", start.day);
  SetLongProperty(object, "end_year", end.year);
  SetLongProperty(object, "end_month", end.month);
  SetLongProperty(object, "end_day", end.day);
}

// Callers come here only when the user condition is on. An empty list still sets "user", with an
// empty array beside it.
void CQReportCGIApp::SetUidsProperty(CQViewObjectItem* object,
                                     const CQDWordArray& uids) {
  object->SetValue("user", "true");
  CQViewArrayItem* array = object->SetArray("uid");
  for (int i = 0; i < uids.GetCount(); ++i) AddDWordItem(array, uids.GetAt(i));
}

// ---- Totals ----

int CQReportCGIApp::TotalWorks() {
  // Any other request method ends here before a total is counted, with the output still empty.
  if (!IsPostRequest()) return 1;
  CQReportTotalData data;
  data.StartDate = ArgLongDate("year", "month", "day", 1);
  data.EndDate = ArgLongDate("end_year", "end_month", "end_day", 1);
  data.Project = GetArgLong("project", 0, 0);
  // The "pid" arguments count only while the project condition is on; otherwise the list stays
  // empty whatever the request holds. The "uid" arguments below follow the same rule.
  if (data.Project) {
    CQDWordArray pids;
    GetArgDWordList("pid", pids, 0);
    for (int i = 0; i < pids.GetCount(); ++i) {
      auto* line = new (std::nothrow) CQReportTotalProjectData();
      // The allocation does not throw by itself, so running out of memory is turned into the
      // application's own error here.
      if (line == nullptr) ThrowError(kErrNoMemory);
      line->PID = pids.GetAt(i);
      data.Projects.AddTail(line);
    }
  }
  data.User = GetArgLong("user", 0, 0);
  if (data.User) GetArgDWordList("uid", data.UIDs, 0);
  CQReportLogic* logic = GetReportLogic();
  // The viewer is handed over here, at counting time; ViewTotalResult passes none when it lists
  // the results. Nothing is written to the output: the browser is redirected and fetches the
  // result pages with requests of its own.
  logic->TotalWorks(data, logic->GetRequestViewer());
  return RedirectWith(nullptr);
}

int CQReportCGIApp::ViewTotalCondition(CQString& output) {
  CQViewObjectItem object;
  CQReportTotalData data;
  // Without "cond" the form is shown with the dates of a fresh data object, and the report logic
  // is not asked at all.
  if (GetArgLong("cond", 0, 0) == 0) {
    SetDateProperties(&object, data.StartDate, data.EndDate);
    object.Write(output);
    return 1;
  }
  CQReportLogic* logic = GetReportLogic();
  logic->GetTotalCondition(data);
  // The condition has been read into `data` by now, so the database can be closed before the names
  // are looked up.
  logic->CloseReportDatabase();
  SetDateProperties(&object, data.StartDate, data.EndDate);
  if (data.Project) {
    object.SetValue("project", "true");
    CQViewArrayItem* projects = object.SetArray("projects");
    for (CQPosition pos = data.Projects.GetHeadPosition(); pos != nullptr;) {
      const CQReportTotalProjectData* line = data.Projects.GetNext(pos);
      const char* name = logic->GetProjectShortName(line->PID, 0);
      // A project for which no name is found is left out of the form, and the others are still
      // listed.
      if (name == nullptr) continue;
      CQViewObjectItem* item = projects->AddObject();
      SetDWordProperty(item, "pid", line->PID);
      SetTextProperty(item, "name", name, kText);
    }
  }
  if (data.User) SetUidsProperty(&object, data.UIDs);
  object.Write(output);
  return 1;
}

int CQReportCGIApp::ViewTotalResult(CQString& output) {
  CQViewObjectItem object;
  CQViewArrayItem* projects = object.SetArray("projects");
  const int head = GetArgLong("head", 0, 0);
  if (head > 0) {
    // From head 40 the previous page starts at 20, from 20 or anything smaller at 0. The first
    // page gets no "prev" at all.
    SetLongProperty(&object, "prev",
                    head > kTotalPageSize ? head - kTotalPageSize : 0);
  }
  CQReportLogic* logic = GetReportLogic();
  CQReportTotalData data;
  // A result other than 0 means that more lines follow: with head 0 the next page then starts at
  // 20.
  if (logic->ListTotalResults(data, head)) {
    SetLongProperty(&object, "next", head + kTotalPageSize);
  }
  logic->CloseReportDatabase();
  for (CQPosition pos = data.Projects.GetHeadPosition(); pos != nullptr;) {
    CQReportTotalProjectData* line = data.Projects.GetNext(pos);
    // A name that came with the result is kept; only an empty one is looked up. A line without
    // either is skipped before AddObject, so it leaves no blank entry, and the page then shows
    // fewer lines while "next" still moves on by the full page size.
    if (line->Project.IsEmpty()) {
      const char* name = logic->GetProjectShortName(line->PID, 0);
      if (name == nullptr) continue;
      line->Project = name;
    }
    BuildTotalItem(*line, projects->AddObject());
  }
  object.Write(output);
  return 1;
}

void CQReportCGIApp::BuildTotalItem(const CQReportTotalProjectData& line,
                                    CQViewObjectItem* object) {
  SetDWordProperty(object, "pid", line.PID);
  SetTextProperty(object, "name", line.Project.GetString(), kText);
  SetLongProperty(object, "hour", line.Time.hour);
  SetTextProperty(object, "minute", Minutes(line.Time.minute).GetString(),
                  kText);
  CQViewArrayItem* users = object->SetArray("users");
  for (CQPosition pos = line.Users.GetHeadPosition(); pos != nullptr;) {
    const CQReportTotalUserData* user = line.Users.GetNext(pos);
    CQViewObjectItem* item = users->AddObject();
    SetDWordProperty(item, "uid", user->UID);
    SetTextProperty(item, "name",
                    GetReportLogic()->GetAnyUserName(user->UID, 0), kText);
    SetLongProperty(item, "hour", user->Time.hour);
    SetTextProperty(item, "minute", Minutes(user->Time.minute).GetString(),
                    kText);
  }
}

// ---- The CSV export ----

int CQReportCGIApp::OutputWorks() {
  const char* file_name = ArgText("_dl");
  // Checked before the controller is given the download name and type, so a request without a file
  // name fails before the response has been set up as a CSV file.
  if (file_name[0] == '\0') ThrowError(kErrNoObject);
  CQCGIController& controller = GetSystem()->GetController();
  controller.SetDownloadName(file_name);
  controller.SetContentType("text/csv");
  CQReportExportArgData data;
  data.AID = GetArgDWord("aid", 0, 0);
  CQReportLogic* logic = GetReportLogic();
  // Loaded before the first WriteResponse, because the saved conditions decide whether the file
  // starts with a heading line. An error in loading them is also raised before any of the body is
  // written.
  logic->GetExportArgData(data, 0);
  CQString head;
  // The saved name is the heading line of the file, ended by CR LF.
  if (data.Item > 0) {
    head = data.Name;
    head.Append("\r\n");
  }
  controller.WriteResponse(head.GetString());
  logic->WriteWorksCSV(data, logic->GetRequestViewer(), nullptr);
  // The page methods answer 1 with their text in `output`; here the body has already gone out
  // through the controller and `output` is empty.
  return 0;
}

int CQReportCGIApp::SetExportArgs() {
  if (!IsPostRequest()) return 1;
  CQReportExportArgData data;
  data.AID = GetArgDWord("aid", 0, 0);
  data.StartDate = ArgLongDate("year", "month", "day", 0);
  data.EndDate = ArgLongDate("end_year", "end_month", "end_day", 0);
  data.Item = GetArgLong("item", 0, 0);
  data.Name = ArgText("name");
  data.User = GetArgLong("user", 0, 0);
  if (data.User) GetArgDWordList("uid", data.UIDs, 0);
  GetReportLogic()->SetExportArgData(data);
  CQString extra;
  // The AID is taken from `data` after the save, and the redirect carries it so that the next page
  // can load the same conditions.
  extra.Format("&%s=%u", "aid", data.AID);
  return RedirectWith(extra.GetString());
}

void CQReportCGIApp::LoadExportArgs(CQReportExportArgData& data) {
  data.AID = GetArgDWord("aid", 0, 0);
  GetReportLogic()->GetExportArgData(data, 0);
}

int CQReportCGIApp::ViewExportArgs(CQString& output) {
  CQViewObjectItem object;
  CQReportExportArgData data;
  data.AID = GetArgDWord("aid", 0, 0);
  // AID 0 stands for conditions not saved yet: the form gets the dates of a fresh data object and
  // "item" switched on, but no "aid" property.
  if (data.AID == 0) {
    SetDateProperties(&object, data.StartDate, data.EndDate);
    object.SetValue("item", "true");
    object.Write(output);
    return 1;
  }
  LoadExportArgs(data);
  SetDWordProperty(&object, "aid", data.AID);
  SetDateProperties(&object, data.StartDate, data.EndDate);
  if (data.Item != 0) object.SetValue("item", "true");
  if (data.User) SetUidsProperty(&object, data.UIDs);
  object.Write(output);
  return 1;
}

int CQReportCGIApp::ViewExportList(CQString& output) {
  CQViewObjectItem object;
  CQViewArrayItem* works = object.SetArray("works");
  CQReportExportArgData data;
  LoadExportArgs(data);
  // When "at" gives a usable place, this number no longer selects the rows and only serves to
  // number the next page.
  const int page = GetArgLong("page", 0, 0);
  CQReportLogic* logic = GetReportLogic();
  const DWORD viewer = logic->GetRequestViewer();
  CQPtrList<CQReportExportData> lines;
  CQReportExportPosition position;
  // Starts at 1 so that the first page is read even when nothing has to be skipped.
  int more = 1;
  if (!ParsePosition(ArgText("at"), position)) {
    // Without the place of the page its rows are counted from the start,
    // a page at a time.
    for (int i = 0; i < page && more; ++i) {
      // Each call moves `position` on by one page. For page 2 two calls pass over 200 rows, and
      // the call after the loop reads the third hundred.
      more =
          logic->ListExportPage(data, viewer, kExportPageSize, position, lines);
    }
  }
  // The rows passed over were collected in the same list; without this they would be shown in
  // front of the requested page.
  lines.DeleteAll();
  // When the rows ran out during the skipping, nothing more is read: the page stays empty and
  // offers no next one.
  if (more) {
    more =
        logic->ListExportPage(data, viewer, kExportPageSize, position, lines);
  }
  // `position` now stands where the next page begins. Sending it along with the page number lets
  // the next request start there instead of counting all earlier rows again.
  if (more) {
    SetLongProperty(&object, "next", page + 1);
    SetTextProperty(&object, "at", FormatPosition(position).GetString(), kText);
  }
  for (CQPosition pos = lines.GetHeadPosition(); pos != nullptr;) {
    BuildExportItem(*lines.GetNext(pos), works->AddObject());
  }
  object.Write(output);
  return 1;
}

int CQReportCGIApp::ViewExportData(CQString& output) {
  CQReportExportData line;
  CQReportLogic* logic = GetReportLogic();
  // The three numbers are those that BuildExportItem puts on each row of the list, and the same
  // builder fills this page, so a single row has the same properties as in the list.
  logic->GetExportData(GetArgDWord("rid", 1, 0), GetArgDWord("wid", 1, 0),
                       GetArgDWord("mid", 1, 0), logic->GetRequestViewer(),
                       line);
  CQViewObjectItem object;
  BuildExportItem(line, &object);
  object.Write(output);
  return 1;
}

// `line` is not const because a missing user name is filled in here.
void CQReportCGIApp::BuildExportItem(CQReportExportData& line,
                                     CQViewObjectItem* object) {
  SetDWordProperty(object, "rid", line.RID);
  SetDWordProperty(object, "wid", line.WID);
  SetDWordProperty(object, "mid", line.MID);
  SetLongProperty(object, "year", line.Date.year);
  SetLongProperty(object, "month", line.Date.month);
  SetLongProperty(object, "day", line.Date.day);
  SetLongProperty(object, "wday", line.Date.GetDayOfWeek());
  SetDWordProperty(object, "uid", line.UID);
  if (line.User.IsEmpty()) {
    const char* name = GetReportLogic()->GetAnyUserName(line.UID, 0);
    // When no name is found the text stays empty, so "user" is still set.
    if (name != nullptr) line.User = name;
  }
  SetTextProperty(object, "user", line.User.GetString(), kText);
  SetDWordProperty(object, "pid", line.PID);
  SetTextProperty(object, "pcode", line.Code.GetString(), kText);
  SetTextProperty(object, "project", line.Project.GetString(), kText);
  SetTextProperty(object, "form", line.Form.GetString(), kText);
  SetTimeProperties(object, "hour", "minute", line.Time);
  SetTextProperty(object, "type", line.Type.GetString(), kText);
  SetTextProperty(object, "benefit", line.Benefit.GetString(), kText);
  SetTextProperty(object, "subject", line.Subject.GetString(), kText);
  SetTimeProperties(object, "start_hour", "start_minute", line.StartTime);
  SetTimeProperties(object, "end_hour", "end_minute", line.EndTime);
  SetTextProperty(object, "content", line.Content.GetString(), kText);
}
