// The administration application ("System"): the page class through which
// the templates manage the site links, the anniversaries and the weekly
// holidays, the SMTP server settings and the mail protocol log, and through
// which any page gets month calendars with holidays and anniversaries.
// Pages in the directory "system" lie in the administration area of the
// gate.
//
// CQSystemAppBase owns the application's CQSystemLogic (made with the
// application) and answers the name "System"; CQSystemCGIApp holds the
// template operations.
//
// Write operations act only on a POST request (any other method: nothing,
// 1) by the administrator: each asks the system's CheckAdminRight
// (kErrAdminRight (313) unless the administrator test passed on a page of
// the administration area); after the logic's work they redirect to the
// return page with their extra arguments and answer 0. View operations write a
// view (framework/view_item.h) into the output and answer 1; texts are escaped
// for HTML and a quoted script string, numbers are decimal. "Today" and
// "the current month" are those of the run's start time.
//
// The stored SMTP password is never shown: the settings view holds the
// mask "????????????????" instead, and the mask posted back keeps the
// stored password.
//
// Errors: kErrRecordMissing (403) "ViewLink" for an id not in the list;
// kErrArgMissing (404) a required text missing; kErrBadValue (405)
// "DeleteAllAnniversary" with a month but no year (or an end month but no end
// year); kErrNoUpload (503) "ImportAnniversary" without a file; the logic's
// errors (apps/system/system_logic.h).
#ifndef TOVI_APPS_SYSTEM_SYSTEM_CGI_APP_H_
#define TOVI_APPS_SYSTEM_SYSTEM_CGI_APP_H_

#include "base/qstring.h"
#include "base/types.h"
#include "framework/cgi_app_base.h"

class CQDate;
class CQObject;
class CQSMTPServerInfo;
class CQSystemLogic;
class CQViewArrayItem;
class CQViewObjectItem;

class CQSystemAppBase : public CQCGIAppBase {
 public:
  // Text limit 4096 bytes; the logic made at once (kErrNoMemory (1) when it
  // cannot be allocated, kErrNoObject (7) without a system).
  explicit CQSystemAppBase(CQSystem* system);
  ~CQSystemAppBase() override;

  const char* GetName() override { return "System"; }
  // The logic as the site settings logic.
  CQSystemLogic* GetSystemLogic();
};

class CQSystemCGIApp : public CQSystemAppBase {
 public:
  explicit CQSystemCGIApp(CQSystem* system);
  ~CQSystemCGIApp() override;

  // The operations below by name (ASCII case ignored); "IsMailSendable"
  // writes "true" or "false"; any other name goes to the base.
  int DispatchOperation(const char* name, CQString& output) override;

  // ---- Links (system_cgi_app.cc) ----

  // "name", "url" (required); redirect with "&lid=<new id>".
  virtual int AddLink();
  // "lid", "name", "url" (required); redirect with "&lid=<lid>".
  virtual int ModifyLink();
  virtual int DeleteLink();
  virtual int DeleteAllLinks();
  // Every "lid" in request order to the head of the list.
  virtual int SetLinkOrder();
  // The link "lid" as { id, name, url }.
  virtual int ViewLink(CQString& output);
  // Every link in list order.
  virtual int ViewLinks(CQString& output);
  virtual void WriteLinkView(CQObject* record, CQViewObjectItem* view);

  // ---- Anniversaries and holidays (system_cgi_app.cc) ----

  // "year", "month", "day", "name" (required); redirect with the date.
  virtual int PutAnniversary();
  // "src_year", "src_month", "src_day" to "year", "month", "day" with
  // "name" (required); redirect with the new date.
  virtual int ModifyAnniversary();
  // "year", "month", "day"; redirect with year and month.
  virtual int DeleteAnniversary();
  // The uploaded "file" through the CSV import (503 without one).
  virtual int ImportAnniversary();
  // From ("year", "month" or 1, 1) to ("endyear", "endmonth" or 12, last
  // day); an end without its year is open.
  virtual int DeleteAllAnniversary();
  // "sunday" ... "saturday", "anniversary": nonzero is a holiday.
  virtual int SetHoliday();

  // ---- Views of days (system_cgi_app_view.cc) ----

  // The name of the anniversary of "year", "month", "day"; empty for none.
  virtual int GetAnniversaryName(CQString& output);
  // Twelve arrays (January ... December) of { year, month, day, name } of
  // the year "year" (0 or absent: this year, stored back into "year").
  virtual int ViewAnniversaries(CQString& output);
  // The names of seven days from the start date (empty for none): today,
  // with "year" when above 0, "month" when 1-12 and "day" when within that
  // month; a day of today beyond that month's end becomes its last day.
  virtual int ViewWeekAnniversaries(CQString& output);
  // One name per day of this / the next month (empty for none).
  virtual int ViewThisMonthAnniversaries(CQString& output);
  virtual int ViewNextMonthAnniversaries(CQString& output);
  // Eight texts (Sunday ... Saturday, Anniversary): "true" or empty.
  virtual int ViewHolidaySetting(CQString& output);
  virtual void AddFlagItem(CQViewArrayItem* array, int flag);
  // The holiday day numbers of this / the next month, ascending.
  virtual int ViewThisMonthHolidays(CQString& output);
  virtual int ViewNextMonthHolidays(CQString& output);
  // From the date to the end of its month: the holidays' day numbers.
  virtual void AddMonthHolidayDays(const CQDate& date, CQViewArrayItem* days);
  // The same with the anniversaries' day numbers into `anniversaries`.
  virtual void AddMonthCalendarDays(const CQDate& date,
                                    CQViewArrayItem* anniversaries,
                                    CQViewArrayItem* holidays);
  // { anniversaries, holidays } of the date's month (from day 1); both
  // empty when the month is not 1-12.
  virtual void WriteMonthCalendar(const CQDate& date, CQViewObjectItem* view);
  // The calendar of "c_y", "c_m" (0 or absent: this year / month).
  virtual int ViewMonthCalendar(CQString& output);
  // The calendar of the month in which the schedule entry "sid" begins (a
  // series: the first day of its range), as far as the logged-in user may
  // read the entry; without "sid" the month "year", "month"; this month
  // when neither gives a valid date.
  virtual int ViewScheduleMonthCalendar(CQString& output);
  // The same with the entry's end: a series' last day, else the entry's
  // end date.
  virtual int ViewScheduleEndMonthCalendar(CQString& output);

  // ---- SMTP settings and mail log (system_cgi_app_view.cc) ----

  // Tests and stores the settings of the form.
  virtual int SetSMTPServer();
  // The form's settings; `with_pop` adds the POP-before-SMTP server.
  virtual void ReadSMTPForm(CQSMTPServerInfo& info, int with_pop);
  virtual int DisableSMTPServer();
  // { name, port, timeout, auth, ... } of the settings, the password as
  // the mask when `mask_password` is set.
  virtual void WriteSMTPView(CQViewObjectItem* view, CQSMTPServerInfo& info,
                             int mask_password);
  virtual int ViewSMTPServer(CQString& output);
  // "log" (nonzero on) until "year", "month", "day".
  virtual int SetMailLog();
  // "true" with the stored date, else "false" with today, the date put
  // into "year", "month", "day".
  virtual int ViewMailLog(CQString& output);

  // ---- Script requests (system_cgi_app_view.cc) ----

  // Only for a logged-in user or the administrator: with "ope"
  // "get_calendar", { id, name_form, name_day, anniversaries, holidays }
  // of "year", "month". The output is the whole page: 0 always.
  virtual int CallAjax(CQString& output);

 protected:
  // The text of an argument, "" when missing (required: 404).
  const char* ArgText(const char* name, int required);
  // RedirectToPage to the return page with `extra`; 0.
  int RedirectWith(const char* extra);
  // The run's start date.
  void GetToday(CQDate& out);
  // The schedule calendars: of the entry's begin, or with `end` its end.
  int WriteScheduleMonthCalendar(int end, CQString& output);
  // The escaping of the views' texts.
  static int ViewFlags();
};

#endif  // TOVI_APPS_SYSTEM_SYSTEM_CGI_APP_H_
