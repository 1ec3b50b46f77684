// View values of the report lists: a project's work row with its report,
// the days of a month, the dates and user rows of the five-day overview
// and the conditions of a search.
#include <tuple>

#include "apps/report/report_cgi_app.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_received_index.h"
#include "apps/report/report_search.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

constexpr int kText = kFlagScript;
constexpr int kOverviewDays = 5;

}  // namespace

// Needs a row filled by LoadWorkDataWithDate, since RID, UID and Date are not part of what
// LoadWorkData alone reads.
void CQReportCGIApp::BuildReportHeadItem(CQReportProjectWorkData& row,
                                         CQViewObjectItem* object) {
  BuildWorkItem(row, object, 1);
  SetDWordProperty(object, "rid", row.RID);
  SetDWordProperty(object, "uid", row.UID);
  SetTextProperty(object, "user", GetReportLogic()->GetAnyUserName(row.UID, 0),
                  kText);
  SetLongProperty(object, "year", row.Date.year);
  SetLongProperty(object, "month", row.Date.month);
  SetLongProperty(object, "day", row.Date.day);
  SetLongProperty(object, "wday", row.Date.GetDayOfWeek());
}

// Appends one entry per day from the 1st on. An entry holds no day number, so its position is the
// day: entry 0 is the 1st, entry 30 the 31st. Nothing may be skipped in the loop.
void CQReportCGIApp::BuildCalendarDay(CQViewArrayItem* array, DWORD uid,
                                      int year, int month) {
  CQReportLogic* logic = GetReportLogic();
  CQDate date;
  date.Set(year, month, 1);
  // A month outside the calendar has no day to step through.
  if (!date.IsValid()) return;
  // One reader serves the whole month. It is built for the logged-in user, so the unread marks are
  // the viewer's and not those of uid.
  CQReportCellReader cells(*logic, ToReadOnce(logic->GetLoginUserID()));
  // Ends when NextDay steps into the following month, which gives 28 to 31 entries without a table
  // of month lengths.
  while (date.month == month) {
    CQViewObjectItem* item = array->AddObject();
    if (logic->IsHoliday(date, 0)) item->SetValue("holiday", "true");
    const char* anniversary = logic->GetAnniversaryName(date, 0);
    if (anniversary != nullptr) {
      SetTextProperty(item, "anniversary", anniversary, kText);
    }
    CQReportCell cell;
    cells.Read(uid, date, cell);
    SetDWordProperty(item, "rid", cell.rid);
    // The flags are looked at only when there is a report. One the viewer may not read keeps its
    // rid and is marked closed, which tells it apart from a day without a report.
    if (cell.rid != 0 && !cell.may_read) item->SetValue("closed", "true");
    if (cell.rid != 0 && cell.unread) item->SetValue("update", "true");
    date.NextDay();
  }
}

// Makes the column heads for BuildUserDayRow. Both step kOverviewDays days from the same first
// date, so entry i means the same date in both. A first date of March 30 gives March 30 and 31,
// then April 1, 2 and 3.
void CQReportCGIApp::BuildDateItem(CQViewArrayItem* array,
                                   const CQDate& first) {
  CQReportLogic* logic = GetReportLogic();
  CQDate date = first;
  for (int i = 0; i < kOverviewDays; ++i, date.NextDay()) {
    CQViewObjectItem* item = array->AddObject();
    SetLongProperty(item, "year", date.year);
    SetLongProperty(item, "month", date.month);
    SetLongProperty(item, "day", date.day);
    SetLongProperty(item, "wday", date.GetDayOfWeek());
    // The number 1 here, but the text "true" in BuildCalendarDay; a script reading both must
    // accept either.
    if (logic->IsHoliday(date, 0)) SetLongProperty(item, "holiday", 1);
    const char* anniversary = logic->GetAnniversaryName(date, 0);
    if (anniversary != nullptr) {
      SetTextProperty(item, "anniversary", anniversary, kText);
    }
  }
}

// For a single row: it builds a reader of its own. Code that builds many rows should make one
// reader and call the overload below.
void CQReportCGIApp::BuildUserDayRow(CQViewObjectItem* object, DWORD uid,
                                     const CQDate& first, int own) {
  CQReportLogic* logic = GetReportLogic();
  CQReportCellReader cells(*logic, ToReadOnce(logic->GetLoginUserID()));
  BuildUserDayRow(object, uid, first, own, cells);
}

// The reader comes by reference so that the rows of several users can share it.
void CQReportCGIApp::BuildUserDayRow(CQViewObjectItem* object, DWORD uid,
                                     const CQDate& first, int own,
                                     CQReportCellReader& cells) {
  CQReportLogic* logic = GetReportLogic();
  SetDWordProperty(object, "uid", uid);
  CQViewArrayItem* reports = object->SetArray("reports");
  CQDate date = first;
  for (int i = 0; i < kOverviewDays; ++i, date.NextDay()) {
    CQViewObjectItem* item = reports->AddObject();
    CQReportCell cell;
    cells.Read(uid, date, cell);
    SetDWordProperty(item, "rid", cell.rid);
    if (cell.rid != 0) {
      if (!cell.may_read) item->SetValue("closed", "true");
      if (cell.has_comment) item->SetValue("comment", "true");
      if (cell.unread) item->SetValue("update", "true");
    } else if (own && logic->HasDraft(date)) {
      item->SetValue("draft", "true");
    }
  }
}

void CQReportCGIApp::BuildSearchConditionItem(CQReportSearch& search,
                                              CQViewObjectItem* object) {
  SetDWordProperty(object, "sno", search.GetSerial());
  SetLongProperty(object, "page", search.GetPageNumber());
  SetTextProperty(object, "text", search.GetCriteriaText(), kText);
  SetDWordProperty(object, "uid", search.UID);
  CQDate today = Today();
  // Handles both bounds alike, each with its own property names: MinDate fills "calendar" and
  // "year", MaxDate "end_calendar" and "end_year". Each tuple points at the date inside the
  // search.
  for (auto [date, calendar, year, month, day] :
       {std::tuple{&search.MinDate, "calendar", "year", "month", "day"},
        std::tuple{&search.MaxDate, "end_calendar", "end_year", "end_month",
                   "end_day"}}) {
    // The calendar opens at the month of the bound, or at the current month when the bound is
    // unset or invalid. The day goes back to 1 because BuildHolidayFlags only steps forward: from
    // May 17 it would miss May 1 to 16.
    CQDate first = date->IsValid() ? *date : today;
    first.day = 1;
    CQViewObjectItem* flags = object->SetObject(calendar);
    CQViewArrayItem* anniversaries = flags->SetArray("anniversaries");
    BuildHolidayFlags(first, anniversaries, flags->SetArray("holidays"));
    // Tests for unset rather than invalid, so a date that was entered wrongly is still sent back
    // as entered while its calendar shows the current month.
    if (!date->IsNull()) {
      SetLongProperty(object, year, date->year);
      SetLongProperty(object, month, date->month);
      SetLongProperty(object, day, date->day);
    }
  }
  SetDWordProperty(object, "pid", search.PID);
  SetTextProperty(object, "project", search.Project.GetString(), kText);
}

void CQReportCGIApp::BuildHolidayFlags(const CQDate& first,
                                       CQViewArrayItem* anniversaries,
                                       CQViewArrayItem* holidays) {
  // Both arrays then stay empty but remain in the output.
  if (!first.IsValid()) return;
  CQReportLogic* logic = GetReportLogic();
  CQDate date = first;
  // Unlike BuildCalendarDay, this lists day numbers of marked days only: holidays on the 3rd and
  // 5th give 3, 5. A day can stand in both arrays.
  for (int month = first.month; date.month == month; date.NextDay()) {
    if (logic->GetAnniversaryName(date, 0) != nullptr) {
      AddLongItem(anniversaries, date.day);
    }
    if (logic->IsHoliday(date, 0)) AddLongItem(holidays, date.day);
  }
}
