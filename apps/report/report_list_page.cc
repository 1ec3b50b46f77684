// The report list and view pages: the top page's flags, a user's month,
// the five-day overview, the change and to-read lists, several reports in
// full (expanded and printable runs), the keyword search with its stored
// conditions and the work rows of a project.
#include <cstring>

#include "apps/report/report_cgi_app.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_received_index.h"
#include "apps/report/report_search.h"
#include "base/dword_array.h"
#include "base/exception.h"
#include "base/ptr_list.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "common/tovi_user_logic.h"
#include "db/search.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

constexpr int kText = kFlagScript;

// Page sizes of the lists.
constexpr int kListPage = 20;
constexpr int kReadFive = 5;
constexpr int kExpandPage = 5;
// A writer has at most one report a date, so 31 covers the longest month in one print run.
constexpr int kPrintMax = 31;
constexpr int kOverviewDays = 5;
// The overview goes back no further than this year.
constexpr int kFirstOverviewYear = 2009;
// A date in figures and slashes with the weekday ("5/13(月)"), the year
// in front for another year than the run's.
constexpr int kShortDateFlags = 0x160;

// One page operation: the name it is called by and a captureless function that forwards to the
// app's method.
struct CQReportListOperation {
  const char* name;
  int (*call)(CQReportCGIApp& app, CQString& output);
};

// DispatchListOperation finds an operation only through its row here, so a new page method needs
// one. The first match wins and case is ignored, so names must differ by more than case.
const CQReportListOperation kListOperations[] = {
    {"ViewTopPageInfo",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewTopPageInfo(o); }},
    {"ViewUserMonth",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewUserMonth(o); }},
    {"ViewPresentation",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewPresentation(o); }},
    {"ViewUpdateIndex",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewUpdateIndex(o); }},
    {"ViewToRead",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewToRead(o); }},
    {"ViewToReadReports",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewToReadReports(o); }},
    {"ViewExpandReports",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewExpandReports(o); }},
    {"ViewPrintReports",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewPrintReports(o); }},
    {"IsSearchResult",
     [](CQReportCGIApp& a, CQString& o) { return a.IsSearchResult(o); }},
    {"ViewSearchResult",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewSearchResult(o); }},
    {"ViewSearchCondition",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewSearchCondition(o); }},
    {"ViewProjectWorks",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewProjectWorks(o); }},
    {"ViewAjaxCalendar",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewAjaxCalendar(o); }},
    {"ViewAjaxReport",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewAjaxReport(o); }},
    {"ViewAjaxWorkContent",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewAjaxWorkContent(o); }},
    {"SetAjaxComment",
     [](CQReportCGIApp& a, CQString& o) { return a.SetAjaxComment(o); }},
};

// "year", "month", "day" of the date into a new object `name`, which is
// returned.
CQViewObjectItem* SetDateObject(CQReportCGIApp& app, CQViewObjectItem* object,
                                const char* name, const CQDate& date) {
  CQViewObjectItem* item = object->SetObject(name);
  app.SetLongProperty(item, "year", date.year);
  app.SetLongProperty(item, "month", date.month);
  app.SetLongProperty(item, "day", date.day);
  return item;
}

// A date set by the list queries: not every part unset.
int IsSetDate(const CQDate& date) {
  // The unset state is -1 in all three parts, so a date with even one part filled counts as set.
  return date.year != -1 || date.month != -1 || date.day != -1;
}

}  // namespace

// Returns 1 when the name is in the table, with the method's own result in `answer`. On 0 both
// `output` and `answer` are left as they were, so the caller can try the name elsewhere.
int CQReportCGIApp::DispatchListOperation(const char* name, CQString& output,
                                          int& answer) {
  for (const CQReportListOperation& operation : kListOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      output.Empty();
      answer = operation.call(*this, output);
      return 1;
    }
  }
  return 0;
}

CQDate CQReportCGIApp::ArgDate(const char* year, const char* month,
                               const char* day) {
  // Each part falls back to today's on its own: with today 13 May 2024 and only month 3 given, the
  // result is 13 March 2024.
  CQDate today = Today();
  CQDate date;
  date.Set(GetArgLong(year, 0, today.year), GetArgLong(month, 0, today.month),
           GetArgLong(day, 0, today.day));
  return date;
}

int CQReportCGIApp::ToReadOnce(DWORD uid) {
  // The user's setting, handed on as `once` to IsUnread and to the overview's cell reader.
  return GetReportLogic()->GetToviUserLogic()->GetToReadOnce(uid);
}

// ---- The top page, the month and the overview ----

int CQReportCGIApp::ViewTopPageInfo(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  CQDate today = Today();
  CQViewObjectItem object;
  // The flag marks absence: "today" is written when the user has no report for today and left out
  // when there is one.
  if (logic->GetReportIdByDate(uid, today, 0, nullptr, nullptr) == 0) {
    object.SetValue("today", "true");
  }
  CQDate previous = today;
  // PreviousWorkingDay moves `previous` back in place and answers whether it found a day, so it
  // has to come before the lookup.
  if (logic->PreviousWorkingDay(previous, 0) &&
      logic->GetReportIdByDate(uid, previous, 0, nullptr, nullptr) == 0) {
    SetLongProperty(SetDateObject(*this, &object, "prev_day", previous), "wday",
                    previous.GetDayOfWeek());
  }
  int unread = logic->GetToReadCount();
  if (unread > 0) SetLongProperty(&object, "update", unread);
  object.Write(output);
  logic->CloseReportDatabase();
  return 1;
}

int CQReportCGIApp::ViewUserMonth(CQString& output) {
  DWORD login = GetReportLogic()->RequireLoginUserID();
  CQDate today = Today();
  DWORD uid = GetArgDWord("uid", 0, login);
  int year = GetArgLong("year", 0, today.year);
  int month = GetArgLong("month", 0, today.month);
  // The resolved values replace the arguments, so whatever reads them afterwards sees the defaults
  // filled in.
  SetArgDWord("uid", uid);
  SetArgLong("year", year);
  SetArgLong("month", month);
  CQViewArrayItem array;
  BuildCalendarDay(&array, uid, year, month);
  array.Write(output);
  return 1;
}

int CQReportCGIApp::ViewPresentation(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  DWORD login = logic->RequireLoginUserID();
  CQViewObjectItem object;
  CQViewArrayItem* dates = object.SetArray("dates");
  CQViewArrayItem* users = object.SetArray("users");
  CQDate date = ArgDate("year", "month", "day");
  SetArgYmd("year", "month", "day", date);
  SetLongProperty(&object, "year", date.year);
  SetLongProperty(&object, "month", date.month);
  SetLongProperty(&object, "day", date.day);
  CQDate today = Today();
  // The step forward is five days but stops at today. With today 15 May, a page ending 13 May gets
  // next_day 15 May; a page ending today or later gets none.
  if (date.Compare(today) < 0) {
    CQDate next = date;
    for (int i = 0; i < kOverviewDays && next.Compare(today) < 0; ++i) {
      next.NextDay();
    }
    SetDateObject(*this, &object, "next_day", next);
  }
  // `date` is the last of the five days shown. For 13 May the step back lands on 8 May, where the
  // previous page ends, and this page runs from 9 to 13 May.
  CQDate start = date;
  for (int i = 0; i < kOverviewDays; ++i) start.PrevDay();
  // Only the link back is withheld. A page ending 5 January 2009 would step back to 31 December
  // 2008, so it has no prev_day, yet its own days from 1 January are still shown.
  if (start.year >= kFirstOverviewYear) {
    SetDateObject(*this, &object, "prev_day", start);
  }
  CQDate first = start;
  first.NextDay();
  BuildDateItem(dates, first);
  // One reader serves every row: the five days are read once, before the first row is built,
  // instead of once per user.
  CQReportCellReader cells(*logic, ToReadOnce(login));
  cells.ReadDays(first, kOverviewDays);
  BuildUserDayRow(users->AddObject(), login, first, 1, cells);
  CQDWordArray ids;
  // The setting picks whose rows follow: -1 the related users, a positive number the members of
  // that group, 0 the ids from GetUserIDs. Any other negative value keeps what GetReportViewUsers
  // itself left in `ids`.
  int view = logic->GetToviUserLogic()->GetReportViewUsers(login, ids);
  if (view == -1) {
    logic->GetRelativeUserIDs(ids, 0);
  } else if (view > 0) {
    logic->GetGroupMemberIDs(static_cast<DWORD>(view), ids, 0);
  } else if (view == 0) {
    logic->GetUserIDs(ids, 0);
  }
  for (int i = 0; i < ids.GetCount(); ++i) {
    // The login user already has the first row, so a second one is avoided when the chosen set
    // includes them.
    if (ids.GetAt(i) == login) continue;
    BuildUserDayRow(users->AddObject(), ids.GetAt(i), first, 0, cells);
  }
  object.Write(output);
  return 1;
}

// ---- Change and to-read lists ----

int CQReportCGIApp::ViewUpdateIndex(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  int once = ToReadOnce(uid);
  // `headid` takes precedence: `tailid` is read only when `headid` is 0 or absent, and then turns
  // the walk backward. With neither, anchor 0 in the forward direction gives the first page.
  DWORD anchor = GetArgDWord("headid", 0, 0);
  int backward = 0;
  if (anchor == 0) {
    anchor = GetArgDWord("tailid", 0, 0);
    backward = anchor != 0;
  }
  CQPtrList<CQReportData> list;
  DWORD prev = 0, next = 0;
  logic->ListUpdatedReports(uid, kListPage, anchor, backward, list, prev, next);
  CQViewObjectItem object;
  CQViewArrayItem* reports = object.SetArray("reports");
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    CQReportData* data = list.GetNext(pos);
    CQViewObjectItem* item = reports->AddObject();
    BuildReportItem(*data, item, 0, 1);
    // The unread state is only shown here. This method does not call MarkRead, so a report stays
    // flagged until another page marks it.
    if (logic->IsUnread(data->RID, once)) item->SetValue("update", "true");
  }
  // An id of 0 means there is no further page on that side, so the property is left out.
  if (prev != 0) SetDWordProperty(&object, "previd", prev);
  if (next != 0) SetDWordProperty(&object, "nextid", next);
  int unread = logic->GetToReadCount();
  if (unread > 0) SetLongProperty(&object, "update", unread);
  object.Write(output);
  return 1;
}

int CQReportCGIApp::ViewToRead(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  DWORD anchor = GetArgDWord("head", 0, 0);
  int backward = 0;
  if (anchor == 0) {
    anchor = GetArgDWord("tail", 0, 0);
    backward = anchor != 0;
  }
  // This must precede the listing, which would otherwise page through a to-read list not yet
  // brought up to date.
  logic->RefreshToRead(uid);
  CQPtrList<CQReportData> list;
  DWORD prev = 0, next = 0;
  logic->ListToReadReports(uid, kListPage, anchor, backward, 1, list, prev,
                           next);
  CQViewObjectItem object;
  CQViewArrayItem* reports = object.SetArray("reports");
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    // No "update" flag is set as in ViewUpdateIndex, since being in this list already says that
    // the report is to be read.
    BuildReportItem(*list.GetNext(pos), reports->AddObject(), 0, 1);
  }
  if (prev != 0) SetDWordProperty(&object, "prev", prev);
  if (next != 0) SetDWordProperty(&object, "next", next);
  object.Write(output);
  return 1;
}

int CQReportCGIApp::ViewToReadReports(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  logic->RefreshToRead(uid);
  CQPtrList<CQReportData> list;
  DWORD prev = 0, next = 0;
  // Anchor 0 starts each call at the head of the list, so `prev` is not written out; `next` tells
  // the page that more remain after these five.
  logic->ListToReadReports(uid, kReadFive, 0, 0, 0, list, prev, next);
  CQViewObjectItem object;
  CQViewArrayItem* reports = object.SetArray("reports");
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    CQReportData* data = list.GetNext(pos);
    BuildReportItem(*data, reports->AddObject(), 1, 1);
    // Marking comes after the item is built, so a report whose building throws is not marked read.
    logic->MarkRead(data->RID);
  }
  if (next != 0) SetDWordProperty(&object, "next", next);
  object.Write(output);
  return 1;
}

// ---- Several reports in full ----

int CQReportCGIApp::ViewExpandReports(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  DWORD login = logic->RequireLoginUserID();
  CQDate date = ArgDate("year", "month", "day");
  DWORD uid = GetArgDWord("uid", 0, login);
  int rev = GetArgLong("rev", 0, 0);
  CQPtrList<CQReportData> list;
  CQDate prev, next;
  // The unset CQDate leaves the far end of the range open, so the page size of five is what limits
  // the run.
  logic->ListUserReports(uid, kExpandPage, date, CQDate(), rev != 0, list, prev,
                         next);
  // With an empty list both keep the requested date, so the heading still has a start and an end
  // to show.
  CQDate first = date, last = date;
  CQViewObjectItem object;
  CQViewArrayItem* reports = object.SetArray("reports");
  // With `rev` the list is walked from its tail. `first` and `last` follow this display order, not
  // the list's own, so the heading agrees with the order of the reports below it.
  CQPosition pos = rev ? list.GetTailPosition() : list.GetHeadPosition();
  for (int walked = 0; pos != nullptr; ++walked) {
    CQReportData* data = rev ? list.GetPrev(pos) : list.GetNext(pos);
    if (walked == 0) first = data->Date;
    last = data->Date;
    BuildReportItem(*data, reports->AddObject(), 1, 1);
    logic->MarkRead(data->RID);
  }
  CQString text;
  GetSystem()->FormatDate(first, text, kShortDateFlags);
  // The heading's dates and user name go into the arguments, while the reports and the paging
  // dates go into the output object.
  SetArgText("date", text.GetString());
  GetSystem()->FormatDate(last, text, kShortDateFlags);
  SetArgText("end_date", text.GetString());
  SetArgText("user", logic->GetAnyUserName(uid, 0));
  if (IsSetDate(prev)) SetDateObject(*this, &object, "prev", prev);
  if (IsSetDate(next)) SetDateObject(*this, &object, "next", next);
  object.Write(output);
  return 1;
}

int CQReportCGIApp::ViewPrintReports(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  // RequireLoginUserID runs even when `uid` is given, because a call's arguments are evaluated
  // before the call. The login requirement therefore does not depend on the argument.
  DWORD uid = GetArgDWord("uid", 0, logic->RequireLoginUserID());
  CQDate from = ArgDate("year", "month", "day");
  // Without end arguments the range runs up to today.
  CQDate to = ArgDate("end_year", "end_month", "end_day");
  CQPtrList<CQReportData> list;
  CQDate prev, next;
  // The later date is the starting point and the earlier one the bound, the reverse of the order
  // in which the page names them. The walk from the tail below turns the result round again for
  // printing.
  logic->ListUserReports(uid, kPrintMax, to, from, 0, list, prev, next);
  CQViewObjectItem object;
  CQViewArrayItem* reports = object.SetArray("reports");
  for (CQPosition pos = list.GetTailPosition(); pos != nullptr;) {
    // Unlike ViewExpandReports, printing does not call MarkRead, so a printed report keeps its
    // unread state.
    BuildReportItem(*list.GetPrev(pos), reports->AddObject(), 1, 1);
  }
  // Only the fact that more reports follow is told, not their date.
  if (IsSetDate(next)) object.SetValue("next", "true");
  object.Write(output);
  return 1;
}

// ---- The search ----

int CQReportCGIApp::IsSearchResult(CQString& output) {
  int found = GetReportLogic()->FindSearchResult(GetArgDWord("suid", 0, 0),
                                                 GetArgDWord("sno", 0, 0),
                                                 GetArgLong("page", 0, 0), 0);
  // The answer is the bare word, not a written view object.
  output = found ? "true" : "false";
  return 1;
}

int CQReportCGIApp::ViewSearchResult(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  CQReportSearch search(logic);
  search.SetReverse(1);
  search.SetPageSize(kListPage);
  search.UID = GetArgDWord("uid", 0, 0);
  CQDate date;
  // Missing parts become -1 here, not today's as in ArgDate, so an incomplete date is not valid
  // and sets no bound. Year 2024 and month 5 without a day leave MinDate unset.
  date.Set(GetArgLong("year", 0, -1), GetArgLong("month", 0, -1),
           GetArgLong("day", 0, -1));
  if (date.IsValid()) search.MinDate = date;
  // Set replaces all three parts, so nothing of the start date carries over into the end date.
  date.Set(GetArgLong("end_year", 0, -1), GetArgLong("end_month", 0, -1),
           GetArgLong("end_day", 0, -1));
  if (date.IsValid()) search.MaxDate = date;
  search.PID = GetArgDWord("pid", 0, 0);
  search.Project = ArgText("project");
  search.SetSerial(GetArgDWord("sno", 0, 0));
  search.SetPageNumber(GetArgLong("page", 0, 0));
  search.SetHeadID(GetArgDWord("headid", 0, 0));
  search.SetTailID(GetArgDWord("tailid", 0, 0));
  search.SetCondition(ArgText("text"), "", kSearchContains, 0);
  int once = 0;
  DWORD login = logic->GetLoginUserID();
  // The search also works without a login, where the id is 0. Then RunSearch is used instead of
  // ExecuteSearch, `suid` is not looked at, and no result gets the unread flag.
  if (login != 0) {
    once = ToReadOnce(login);
    logic->ExecuteSearch(&search, GetArgDWord("suid", 0, 0));
  } else {
    logic->RunSearch(&search);
  }
  CQViewObjectItem object;
  CQViewArrayItem* reports = object.SetArray("reports");
  const CQDWordArray& ids = search.GetResultIDs();
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQReportData data;
    data.RID = ids.GetAt(i);
    // A result whose report cannot be read is skipped, so a page may hold fewer items than the
    // search returned ids. The paging ids below still come from the search itself.
    if (!logic->ReadReport(data, 0, 1, 0)) continue;
    CQViewObjectItem* item = reports->AddObject();
    BuildReportItem(data, item, 0, 1);
    if (login != 0 && logic->IsUnread(data.RID, once)) {
      item->SetValue("update", "true");
    }
  }
  BuildSearchConditionItem(search, &object);
  // Both ids are written even when 0, unlike in ViewUpdateIndex, so the page has to test the value
  // and not just its presence.
  SetDWordProperty(&object, "previd", search.GetPrevID());
  SetDWordProperty(&object, "nextid", search.GetNextID());
  CQViewArrayItem* words = object.SetArray("words");
  // These are the keywords held by the search object, not the raw "text" argument.
  CQStringList& keywords = search.GetKeywords();
  for (CQPosition pos = keywords.GetHeadPosition(); pos != nullptr;) {
    AddTextItem(words, keywords.GetNext(pos)->GetString(), kText);
  }
  object.Write(output);
  return 1;
}

int CQReportCGIApp::ViewSearchCondition(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  CQReportSearch search(logic);
  search.SetSerial(GetArgDWord("sno", 0, 0));
  CQViewObjectItem object;
  // Serial and `suid` together name the stored search. When it cannot be restored, the page gets
  // an empty object, not an error.
  if (logic->RestoreSearchArguments(&search, GetArgDWord("suid", 0, 0))) {
    BuildSearchConditionItem(search, &object);
  }
  object.Write(output);
  return 1;
}

// ---- A project's work rows ----

int CQReportCGIApp::ViewProjectWorks(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  CQViewObjectItem object;
  CQViewArrayItem* works = object.SetArray("works");
  DWORD pid = GetArgDWord("pid", 0, 0);
  // Without a project id the answer is still an object with an empty "works" array, so the page
  // needs no special case.
  if (pid != 0) {
    DWORD anchor = GetArgDWord("headwid", 0, 0);
    int backward = 0;
    if (anchor == 0) {
      anchor = GetArgDWord("tailwid", 0, 0);
      backward = anchor != 0;
    }
    // An absent `rev` reads as 0 and gives descending order; any other value gives ascending.
    int descending = GetArgDWord("rev", 0, 0) == 0;
    CQPtrList<CQReportProjectWorkData> list;
    DWORD prev = 0, next = 0;
    logic->ListProjectWorks(pid, kListPage, anchor, backward, descending, list,
                            prev, next);
    DWORD chop = logic->GetChopDetail();
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      CQReportProjectWorkData* row = list.GetNext(pos);
      CQViewObjectItem* item = works->AddObject();
      // A limit of 0 means no cutting. With a limit of 100, a text of length 100 stays whole,
      // while one of 101 is cut and flagged with "content_more".
      if (chop != 0 && static_cast<DWORD>(row->Content.GetLength()) > chop) {
        CQString cut;
        // TruncateSjis does the cutting because a Shift_JIS character can take two bytes, and a
        // plain cut could split one.
        TruncateSjis(static_cast<int>(chop), row->Content, cut);
        // The short text replaces the long one in this in-memory row only, and must do so before
        // BuildReportHeadItem takes the row.
        row->Content = cut;
        item->SetValue("content_more", "true");
      }
      BuildReportHeadItem(*row, item);
    }
    if (prev != 0) SetDWordProperty(&object, "previd", prev);
    if (next != 0) SetDWordProperty(&object, "nextid", next);
  }
  object.Write(output);
  // Closing comes last, after the listing and all item building that may still use the logic.
  logic->CloseReportDatabase();
  return 1;
}
