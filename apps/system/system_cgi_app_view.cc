// The administration application: the views of anniversaries, holidays and
// month calendars, the SMTP settings and the mail log, and the script
// requests.
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "common/schedule_data.h"
#include "db/stored_list.h"
#include "framework/system.h"
#include "framework/view_item.h"
#include "mail/server_info.h"
#include "mail/smtp_connection.h"

namespace {

// The first day of the month after the date's month.
CQDate NextMonthOf(const CQDate& date) {
  CQDate next;
  // Set to day 1 before stepping, because a 31st may not exist in the next month: 31 January 2024
  // becomes 1 January, then 1 February.
  next.Set(date.year, date.month, 1);
  next.NextMonth();
  return next;
}

}  // namespace

// ---- Anniversaries ----

int CQSystemCGIApp::GetAnniversaryName(CQString& output) {
  CQDate date;
  date.Set(GetArgLong("year", 0, 0), GetArgLong("month", 0, 0),
           GetArgLong("day", 0, 0));
  const char* name = GetSystemLogic()->GetAnniversaryName(date, 0);
  EscapeViewText(output, name, ViewFlags());
  return 1;
}

int CQSystemCGIApp::ViewAnniversaries(CQString& output) {
  int year = GetArgLong("year", 0, 0);
  if (year <= 0) {
    CQDate today;
    GetToday(today);
    year = today.year;
    // Stored back so that the page can read which year is shown when none was asked for.
    SetArgLong("year", year);
  }
  CQSystemLogic* logic = GetSystemLogic();
  CQViewArrayItem view;
  for (int month = 1; month <= 12; ++month) {
    // Added before the range is looked up, so a month without anniversaries still holds its place
    // and index 0 stays January.
    CQViewArrayItem* days = view.AddArray();
    CQObject* range = logic->GetAnniversaries(year, month, 0);
    if (range == nullptr) continue;
    CQIFDBList* list = logic->ToDBList(range);
    for (int i = 0; i < list->GetCount(); ++i) {
      CQObject* record = list->GetAt(i);
      const CQDate* date = logic->GetDateProperty(record, "Date");
      // A record without a date cannot be placed and is left out.
      if (date == nullptr) continue;
      CQViewObjectItem* item = days->AddObject();
      SetLongProperty(item, "year", date->year);
      SetLongProperty(item, "month", date->month);
      SetLongProperty(item, "day", date->day);
      SetTextProperty(item, "name", logic->GetStringProperty(record, "Name"),
                      ViewFlags());
    }
  }
  view.Write(output);
  return 1;
}

int CQSystemCGIApp::ViewWeekAnniversaries(CQString& output) {
  CQDate date;
  GetToday(date);
  int year = GetArgLong("year", 0, 0);
  int month = GetArgLong("month", 0, 0);
  int day = GetArgLong("day", 0, 0);
  // Year and month go in before the day, because the day is tested against the length of the
  // resulting month. On 31 March 2024 with month 2 and day 30, February has 29 days, so 30 is
  // ignored and the 31 left over becomes 29 below.
  if (year > 0) date.year = year;
  if (month >= 1 && month <= 12) date.month = month;
  if (day >= 1 && day <= date.GetDaysInMonth()) date.day = day;
  // Today's day may lie beyond the end of the month asked for (the 31st
  // with "month" 2): the week then starts on that month's last day.
  if (date.day > date.GetDaysInMonth()) date.day = date.GetDaysInMonth();
  CQSystemLogic* logic = GetSystemLogic();
  CQViewArrayItem view;
  for (int i = 0; i < 7; ++i) {
    AddTextItem(&view, logic->GetAnniversaryName(date, 0), ViewFlags());
    // NextDay carries over the month end, so a week from 29 February 2024 goes on with 1 March.
    date.NextDay();
  }
  view.Write(output);
  return 1;
}

namespace {

// One name (or empty) per day of the month of `first`.
void WriteMonthNames(CQSystemCGIApp& app, CQSystemLogic* logic, CQDate date,
                     int flags, CQString& output) {
  CQViewArrayItem view;
  // Only year and month of the date count; the day is overwritten in the loop. date is a copy, so
  // the caller's stays unchanged.
  int days = date.GetDaysInMonth();
  for (int day = 1; day <= days; ++day) {
    date.day = day;
    app.AddTextItem(&view, logic->GetAnniversaryName(date, 0), flags);
  }
  view.Write(output);
}

}  // namespace

int CQSystemCGIApp::ViewThisMonthAnniversaries(CQString& output) {
  CQDate today;
  GetToday(today);
  today.day = 1;
  // ViewFlags is protected, so its value is handed to the free function, which could not call it.
  WriteMonthNames(*this, GetSystemLogic(), today, ViewFlags(), output);
  return 1;
}

int CQSystemCGIApp::ViewNextMonthAnniversaries(CQString& output) {
  CQDate today;
  GetToday(today);
  WriteMonthNames(*this, GetSystemLogic(), NextMonthOf(today), ViewFlags(),
                  output);
  return 1;
}

// ---- Holidays and month calendars ----

void CQSystemCGIApp::AddFlagItem(CQViewArrayItem* array, int flag) {
  AddTextItem(array, flag ? "true" : "", ViewFlags());
}

int CQSystemCGIApp::ViewHolidaySetting(CQString& output) {
  CQSystemLogic* logic = GetSystemLogic();
  CQViewArrayItem view;
  // The texts carry no names, so the page knows a flag by its position alone and the order of
  // these calls must stay.
  AddFlagItem(&view, logic->IsSundayHoliday(0));
  AddFlagItem(&view, logic->IsMondayHoliday(0));
  AddFlagItem(&view, logic->IsTuesdayHoliday(0));
  AddFlagItem(&view, logic->IsWednesdayHoliday(0));
  AddFlagItem(&view, logic->IsThursdayHoliday(0));
  AddFlagItem(&view, logic->IsFridayHoliday(0));
  AddFlagItem(&view, logic->IsSaturdayHoliday(0));
  AddFlagItem(&view, logic->IsAnniversaryHoliday(0));
  view.Write(output);
  return 1;
}

void CQSystemCGIApp::AddMonthHolidayDays(const CQDate& date,
                                         CQViewArrayItem* days) {
  CQSystemLogic* logic = GetSystemLogic();
  CQDate day = date;
  // Starts at the date's own day, so a caller wanting the whole month passes day 1: 29 April gives
  // 29 and 30 at most. A day of 0 or beyond the month's end adds nothing.
  for (int last = date.GetDaysInMonth(); day.day >= 1 && day.day <= last;
       ++day.day) {
    if (logic->IsHoliday(day, 0)) AddLongItem(days, day.day);
  }
}

void CQSystemCGIApp::AddMonthCalendarDays(const CQDate& date,
                                          CQViewArrayItem* anniversaries,
                                          CQViewArrayItem* holidays) {
  CQSystemLogic* logic = GetSystemLogic();
  CQDate day = date;
  for (int last = date.GetDaysInMonth(); day.day >= 1 && day.day <= last;
       ++day.day) {
    // The two tests are independent: a day can enter both lists, one of them or neither.
    if (logic->FindAnniversary(day, 0) != nullptr) {
      AddLongItem(anniversaries, day.day);
    }
    if (logic->IsHoliday(day, 0)) AddLongItem(holidays, day.day);
  }
}

int CQSystemCGIApp::ViewThisMonthHolidays(CQString& output) {
  CQDate date;
  GetToday(date);
  date.day = 1;
  CQViewArrayItem view;
  AddMonthHolidayDays(date, &view);
  view.Write(output);
  return 1;
}

int CQSystemCGIApp::ViewNextMonthHolidays(CQString& output) {
  CQDate today;
  GetToday(today);
  CQViewArrayItem view;
  AddMonthHolidayDays(NextMonthOf(today), &view);
  view.Write(output);
  return 1;
}

void CQSystemCGIApp::WriteMonthCalendar(const CQDate& date,
                                        CQViewObjectItem* view) {
  // Both arrays are made before the month is tested, so the view has both names even when they
  // stay empty.
  CQViewArrayItem* anniversaries = view->SetArray("anniversaries");
  CQViewArrayItem* holidays = view->SetArray("holidays");
  CQDate first = date;
  // Resets the day, so callers may pass any day of the month.
  first.day = 1;
  // ViewMonthCalendar passes c_m on unchecked; a month of 13 ends here with two empty lists.
  if (first.month >= 1 && first.month <= 12) {
    AddMonthCalendarDays(first, anniversaries, holidays);
  }
}

int CQSystemCGIApp::ViewMonthCalendar(CQString& output) {
  CQDate date;
  GetToday(date);
  int year = GetArgLong("c_y", 0, 0);
  int month = GetArgLong("c_m", 0, 0);
  // 0 keeps today's year or month, so either argument can be given alone.
  if (year != 0) date.year = year;
  if (month != 0) date.month = month;
  CQViewObjectItem view;
  WriteMonthCalendar(date, &view);
  view.Write(output);
  return 1;
}

int CQSystemCGIApp::ViewScheduleMonthCalendar(CQString& output) {
  return WriteScheduleMonthCalendar(0, output);
}

int CQSystemCGIApp::ViewScheduleEndMonthCalendar(CQString& output) {
  return WriteScheduleMonthCalendar(1, output);
}

// Starts from today and replaces it only when a valid date is found, so an unreadable entry or bad
// arguments still give a calendar, that of this month.
int CQSystemCGIApp::WriteScheduleMonthCalendar(int end, CQString& output) {
  CQDate date;
  GetToday(date);
  DWORD sid = GetArgDWord("sid", 0, 0);
  if (sid != 0) {
    CQScheduleData data;
    data.sid = sid;
    if (GetSystemLogic()->GetScheduleData(data, 0, 1)) {
      // A series takes its range, a single entry its own dates. For a series from 10 January to 20
      // March, end 0 shows January and end 1 shows March.
      const CQDate& shown = data.repeat != 0
                                ? (end ? data.repeat_end : data.repeat_begin)
                                : (end ? data.end_date : data.date);
      if (shown.IsValid()) date.Assign(shown);
    }
  } else {
    CQDate asked;
    // Set into a separate date, so a failed Set does not disturb today in date.
    if (asked.Set(GetArgLong("year", 0, 0), GetArgLong("month", 0, 0), 1)) {
      date.Assign(asked);
    }
  }
  CQViewObjectItem view;
  WriteMonthCalendar(date, &view);
  view.Write(output);
  return 1;
}

// ---- SMTP settings and the mail log ----

void CQSystemCGIApp::ReadSMTPForm(CQSMTPServerInfo& info, int with_pop) {
  info.SetHost(ArgText("smtp", 0));
  info.SetPort(GetArgLong("port", 0, 0));
  // Must come before SetPOPServer, which is given this timeout through GetTimeout.
  info.SetTimeout(GetArgLong("timeout", 0, 0));
  int mode = CQSMTPServerInfo::kAuthNone;
  int auth = GetArgLong("auth", 0, 0);
  // The form splits the mode into two numbers: auth 1 is POP before SMTP, auth 2 takes authtype 1
  // as LOGIN, 2 as CRAM-MD5 and anything else as PLAIN. Any other auth means none. WriteSMTPView
  // does the reverse.
  if (auth == 1) {
    mode = CQSMTPServerInfo::kAuthPopBeforeSmtp;
  } else if (auth == 2) {
    int type = GetArgLong("authtype", 0, 0);
    mode = type == 1   ? CQSMTPServerInfo::kAuthLogin
           : type == 2 ? CQSMTPServerInfo::kAuthCramMD5
                       : CQSMTPServerInfo::kAuthPlain;
  }
  info.SetAuthMode(mode);
  info.SetAccount(ArgText("username", 0), ArgText("password", 0));
  if (with_pop) {
    info.SetPOPServer(ArgText("pop", 0), GetArgLong("authport", 0, 0), nullptr,
                      GetArgLong("apop", 0, 0) != 0, info.GetTimeout());
  }
  info.SetWait(GetArgLong("wait", 0, 0));
  if (GetArgLong("from", 0, 0) != 0) {
    info.SetFrom(ArgText("address", 0));
  } else {
    // Without the from flag a posted address is ignored and the sender cleared.
    info.ClearFrom();
  }
}

int CQSystemCGIApp::SetSMTPServer() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQSMTPConnection connection;
  CQSMTPServerInfo info;
  ReadSMTPForm(info, 1);
  connection.SetServerInfo(info);
  GetSystemLogic()->SetSMTPServer(connection);
  return RedirectWith(nullptr);
}

int CQSystemCGIApp::DisableSMTPServer() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  GetSystemLogic()->DisableSMTPServer();
  return RedirectWith(nullptr);
}

void CQSystemCGIApp::WriteSMTPView(CQViewObjectItem* view,
                                   CQSMTPServerInfo& info, int mask_password) {
  SetTextProperty(view, "name", info.GetHost(), ViewFlags());
  SetLongProperty(view, "port", info.GetPort());
  SetLongProperty(view, "timeout", info.GetTimeout());
  int mode = info.GetAuthMode();
  if (mode == CQSMTPServerInfo::kAuthPopBeforeSmtp) {
    CQPOP3ServerInfo& pop = info.GetPOPServer();
    SetLongProperty(view, "auth", 1);
    SetTextProperty(view, "pop", pop.GetHost(), ViewFlags());
    SetLongProperty(view, "authport", pop.GetPort());
    SetLongProperty(view, "wait", info.GetWait());
    // Written only when on, so a page sees no apop property for a plain POP login.
    if (pop.IsAPOP()) SetTextProperty(view, "apop", "true", ViewFlags());
  } else if (mode >= CQSMTPServerInfo::kAuthPlain &&
             mode <= CQSMTPServerInfo::kAuthCramMD5) {
    SetLongProperty(view, "auth", 2);
    SetLongProperty(view, "authtype",
                    mode == CQSMTPServerInfo::kAuthLogin     ? 1
                    : mode == CQSMTPServerInfo::kAuthCramMD5 ? 2
                                                             : 0);
  } else {
    SetLongProperty(view, "auth", 0);
  }
  // Relies on the numeric order of the mode constants: a mode placed between these two gets a user
  // name and password in the view.
  if (mode >= CQSMTPServerInfo::kAuthPopBeforeSmtp &&
      mode <= CQSMTPServerInfo::kAuthCramMD5) {
    SetTextProperty(view, "username", info.GetAccount().user.GetString(),
                    ViewFlags());
    // With mask_password the stored text is not put into the view; ViewSMTPServer passes 1.
    SetTextProperty(view, "password",
                    mask_password ? kSmtpPasswordMask
                                  : info.GetAccount().password.GetString(),
                    ViewFlags());
  }
  if (info.HasFrom()) {
    SetTextProperty(view, "from", "true", ViewFlags());
    SetTextProperty(view, "address", info.GetFrom(), ViewFlags());
  }
}

int CQSystemCGIApp::ViewSMTPServer(CQString& output) {
  CQSMTPServerInfo info;
  GetSystemLogic()->GetSMTPServer(info, 0);
  CQViewObjectItem view;
  WriteSMTPView(&view, info, 1);
  view.Write(output);
  return 1;
}

int CQSystemCGIApp::SetMailLog() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  GetSystemLogic()->SetMailLog(
      GetArgLong("log", 0, 0) != 0, GetArgLong("year", 0, 0),
      GetArgLong("month", 0, 0), GetArgLong("day", 0, 0));
  return RedirectWith(nullptr);
}

int CQSystemCGIApp::ViewMailLog(CQString& output) {
  CQDateTime until;
  int on = GetSystemLogic()->GetMailLog(until);
  CQDate date;
  if (on) {
    // While the log is on, the form shows the day it ends; otherwise it is offered today.
    date.Set(until.year, until.month, until.day);
  } else {
    GetToday(date);
  }
  // The date travels through the request arguments, since output holds only "true" or "false".
  SetArgYmd("year", "month", "day", date);
  output = on ? "true" : "false";
  return 1;
}

// ---- Script requests ----

int CQSystemCGIApp::CallAjax(CQString& output) {
  output.Empty();
  CQSystemLogic* logic = GetSystemLogic();
  // Refused requests get an empty output, not an error; the same goes for an unknown ope.
  if (logic->GetLoginUserID() == 0 && !logic->IsAdmin()) return 0;
  if (CompareNoCaseSjis(ArgText("ope", 0), "get_calendar") != 0) return 0;
  CQViewObjectItem view;
  SetTextProperty(&view, "id", ArgText("id", 0), ViewFlags());
  SetTextProperty(&view, "name_form", ArgText("name_form", 0), ViewFlags());
  SetTextProperty(&view, "name_day", ArgText("name_day", 0), ViewFlags());
  CQViewArrayItem* anniversaries = view.SetArray("anniversaries");
  CQViewArrayItem* holidays = view.SetArray("holidays");
  CQDate first;
  // Set with day 1 so that AddMonthCalendarDays walks the month from its start; nothing is added
  // when Set refuses the date.
  if (first.Set(GetArgLong("year", 0, 0), GetArgLong("month", 0, 0), 1)) {
    AddMonthCalendarDays(first, anniversaries, holidays);
  }
  view.Write(output);
  return 0;
}
