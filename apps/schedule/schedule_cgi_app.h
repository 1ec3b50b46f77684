// CQScheduleCGIApp: the schedule pages of the main program. Templates reach
// the application "Schedule" by name to add, change, delete and fix entries,
// to mail schedule lists, to keep the display settings, subject prefixes,
// notice contents and the member-check view, to purge old entries, to show
// the schedule as days, weeks, months and group weeks, and to move entries
// in and out as CSV.
//
// Operations (names compared without regard to ASCII case, in table order):
//   action "AddSchedule", "ModifySchedule", "DeleteSchedule", "SendSchedule",
//          "FixSchedule", "SetConfig", "AddSubjectPrefix",
//          "ModifySubjectPrefix", "DeleteSubjectPrefix", "OrderSubjectPrefix",
//          "SetNotifyConfig", "SetCheck", "DeleteAll", "ImportSchedule":
//          only on a POST request (any other method: nothing, 1); after the
//          logic's work a redirect to the return page ("_rf", "_rd" or
//          "_d", "_ra") with the action's extra pairs, 0. The entry
//          actions (add, change, delete, mail, fix, check view) need a
//          logged-in user: kErrLogin (303) before anything changes. The
//          purge is the administrator's (the logic refuses anyone else).
//   view   "ViewScheduleDay" ... "ViewSendConfig": view values (a script
//          object literal, framework/view_item.h) in the output, 1.
//   file   "OutputSchedule": the logged-in user's entries as a CSV download
//          written to the response, 0.
//   other  "CloseDB": closes the schedule database, 1.
// Any other name goes to the base class (empty output, 1).
//
// View texts are HTML-escaped and escaped for a quoted script string; the
// memo of "ViewScheduleTag" also carries links and line-break tags. A view
// changes nothing stored; views that settle a default write it back into
// the request ("year", "month", "day", "uid", "gid") for later reads of the
// same template. Entries in every view are those the logged-in user may see
// (CQScheduleLogic::CanAccess), and users only those whose schedule the
// user may see where the view filters users.
//
// Notices of the actions never fail the request: a notice that cannot be
// composed or sent leaves the change stored and its code travels to the
// next page as "&_me=<code>".
//
// Errors: kErrLogin (303) an entry action without a login; kErrNoObject (7)
// "ModifySchedule" of a tentative entry without candidates (before anything
// changes), or "OutputSchedule" without "_dl"; kErrRecordMissing (403)
// "ViewSchedule", "ViewScheduleTag" and "ViewScheduleMembers" of an entry the
// user may not read, and "FixSchedule" with a notice whose entry cannot be read
// back; kErrArgMissing (404) an entry form without "uids"; kErrTextTooLong
// (406) a text argument over 4096 bytes; kErrNoUpload (503) "ImportSchedule"
// without a file; the logic's errors (apps/schedule/schedule_logic.h) pass
// through.
#ifndef TOVI_APPS_SCHEDULE_SCHEDULE_CGI_APP_H_
#define TOVI_APPS_SCHEDULE_SCHEDULE_CGI_APP_H_

#include <map>

#include "apps/schedule/schedule_app_base.h"
#include "base/date.h"
#include "base/dword_array.h"
#include "base/qstring.h"
#include "base/types.h"
#include "base/value.h"

class CQScheduleData;
class CQViewArrayItem;
class CQViewObjectItem;

class CQScheduleCGIApp : public CQScheduleAppBase {
 public:
  // Modes of an entry item: short, full, short with the memo.
  static constexpr int kItemShort = 0;
  static constexpr int kItemFull = 1;
  static constexpr int kItemShortMemo = 2;
  // The highest overlap level an entry item shows.
  static constexpr int kMaxDup = 5;

  explicit CQScheduleCGIApp(CQSystem* system);
  ~CQScheduleCGIApp() override;

  // "beginhour" and "endhour": the stored display setting, else none (the
  // template then reads the request argument of that name).
  CQValue* GetValue(const char* name) override;
  int DispatchOperation(const char* name, CQString& output) override;

  // ---- Actions (schedule_cgi_app.cc) ----

  // "method" ("repeat", "reserve" or a single entry), the entry form and
  // "notify"; redirect with "&sid=<new id>" and "&_me=<code>" when the
  // registration notice failed.
  virtual int AddSchedule();
  // "reserve" candidates (year<i>, month<i>, day<i>, hour<i>, minute<i>,
  // endhour<i>, endminute<i> for i from 0) into the data; Reserve 0 and no
  // candidates when "reserve" is 0 or less.
  virtual void ParseCandidateArgs(CQScheduleData& data);
  // "sid", "method", "target" (0 this occurrence, 1 this and later, other
  // the whole series), the entry form, "notify" and "notify_to" (nonzero:
  // no change notice to the members who stay); redirect with "&sid=" of
  // the changed entry (a tentative entry: its first candidate's entry; a
  // series: an occurrence the change kept) and "_me".
  virtual int ModifySchedule();
  // "sid", "target", "notify"; "member" nonzero takes the user out of the
  // entry instead of deleting it. Redirect with "_me" only.
  virtual int DeleteSchedule();
  // "to", "mailto", "uid", "year", "month", "day", "span"; "memo" and
  // "member" present keep those parts in the mail.
  virtual int SendSchedule();
  // "sid", "year", "month", "day", "hour", "minute", "endhour", "endminute"
  // (times -1 when absent) and "notify"; redirect with "&sid=" and "_me".
  virtual int FixSchedule();
  // "beginhour", "endhour", "user_rows", "week_rows", "color".
  virtual int SetConfig();
  // "text", "color", "icon"; redirect with "&iid=<new id>".
  virtual int AddSubjectPrefix();
  // "iid", "text", "color", "icon"; redirect with "&iid=<iid>".
  virtual int ModifySubjectPrefix();
  virtual int DeleteSubjectPrefix();
  // Every "iid" in request order.
  virtual int OrderSubjectPrefix();
  // "memo", "member", "url": nonzero puts that part into the notices.
  virtual int SetNotifyConfig();
  // "view", "year", "month", "day" and the id list "uids"; "gid" passed on
  // to the redirect as text.
  virtual int SetCheck();
  // Deletes every entry dated on or before "year", "month", "day" (0 each
  // when absent).
  virtual int DeleteAll();

  // ---- Views (schedule_cgi_app_view.cc) ----

  // A day item of the entry "sid"'s date for one of its members ("uid"
  // when that names a user, else the logged-in user when a member, else
  // the first member who is a user); "uid" is set to the choice. ViewDay
  // when the entry cannot be read.
  virtual int ViewScheduleDay(CQString& output);
  // The entry "sid" in full; "{  }" for "sid" 0.
  virtual int ViewSchedule(CQString& output);
  // The same with the memo's links and line breaks.
  virtual int ViewScheduleTag(CQString& output);
  // { next (when more rows follow), users: week rows } of the users of
  // "gid" (absent: the user's own group, set back; -1 the user's
  // superiors, the user and its staff; 0 every user) that the user may
  // see, the logged-in user first, then the others in list order; a page
  // of the stored WeekRows rows from "head". Every user is on exactly one
  // page.
  virtual int ViewGroupWeek(CQString& output);
  // Day rows of the same users, the logged-in user first.
  virtual int ViewGroupDay(CQString& output);
  // Week / day rows of every "uids" that names a user, in request order.
  virtual int ViewUsersWeek(CQString& output);
  virtual int ViewUsersDay(CQString& output);
  // { uid, schedules: seven day items from `first` } into `rows`.
  virtual void BuildUserWeekItem(DWORD uid, const CQDate& first,
                                 CQViewArrayItem* rows);
  // { uid, schedules: the day item of `date` } into `rows`.
  virtual void BuildUserDayItem(DWORD uid, const CQDate& date,
                                CQViewArrayItem* rows);
  // Whole weeks (Sunday to Saturday) over the month "year", "month" of
  // "uid" (0: the logged-in user, set back).
  virtual int ViewMonth(CQString& output);
  // Seven day items from the page date of "uid" (0: the logged-in user);
  // empty when the user may not see that user's schedule. A month or day
  // out of range takes today for all three, set back.
  virtual int ViewWeek(CQString& output);
  // { year, month, day, wday, anniversary, holiday, today, date: the
  // all-day entries, time: the timed entries in time order } of `uid` on
  // `date`, entries as items of `mode`.
  virtual void BuildDayItem(DWORD uid, const CQDate& date, int mode,
                            CQViewObjectItem* item);
  // The day item of "uid" (no such user: the logged-in user, set back) on
  // the page date; with "memo" "true" the entries carry their memos.
  virtual int ViewDay(CQString& output);
  // Entry items of the user's all-day / timed entries of the date.
  virtual void BuildDateScheduleItems(DWORD uid, const CQDate& date, int mode,
                                      CQViewArrayItem* items);
  virtual void BuildDayScheduleItems(DWORD uid, const CQDate& date, int mode,
                                     CQViewArrayItem* items);
  // The entry item of the data in `mode`; `memo_flags` escape the memo.
  virtual void BuildScheduleItem(const CQScheduleData& data, int mode,
                                 int memo_flags, CQViewObjectItem* item);
  // { beginhour, endhour (when stored), user_rows (7), week_rows (0),
  // color (when stored) }.
  virtual int ViewConfig(CQString& output);
  // Every subject prefix in list order.
  virtual int ViewSubjectPrefixes(CQString& output);
  // { id, text, color, icon } of the prefix.
  virtual void BuildSubjectPrefixItem(DWORD id, CQViewObjectItem* item);
  // The prefix "iid".
  virtual int ViewSubjectPrefix(CQString& output);
  // { memo, member, url }: "true" for each part left out of the notices.
  virtual int ViewNotifyConfig(CQString& output);
  // The users of the top page, each { uid, name, prev, next, schedules }.
  virtual int ViewTopMembers(CQString& output);
  // The users of the user's top-page choice into `out`, in row order.
  virtual void BuildTopMemberList(CQDWordArray& out);
  // { uid, name, prev: today's entry that ended last, next: the entry
  // that starts next, schedules: the entries going on now } into `items`.
  virtual void BuildTopMemberItem(DWORD uid, CQViewArrayItem* items);
  // { uids, view, year, month, day } of the member-check view: with
  // "_init" the view "view" (or "week") of today without users, else the
  // stored one; the date is set into "year", "month", "day".
  virtual int ViewCheck(CQString& output);
  // Day rows ("day" view) or week rows of the checked users that exist and
  // whose schedule the user may see, from the stored date.
  virtual int ViewCheckedSchedules(CQString& output);
  // { id, dup ("true" when another entry of the member overlaps) } per
  // member of the entry "sid".
  virtual int ViewScheduleMembers(CQString& output);
  // { mailto, memo, member } of the user's last list mail.
  virtual int ViewSendConfig(CQString& output);

  // ---- CSV (schedule_cgi_app_csv.cc) ----

  // "_dl" (the download name, required), "item" (n), "item1".."itemn"
  // (column keys), "name1".."namen" (headings), the first date "year",
  // "month", "day" and the last date "endyear", "endmonth", "endday": a
  // heading line, then one line per entry of which the logged-in user is a
  // member, in start order, streamed. Headings and stored texts are
  // escaped alike (quotes doubled, CR LF as LF). 0.
  virtual int OutputSchedule();
  // The uploaded "file" through the logic's import; "item" nonzero skips
  // its heading line.
  virtual int ImportSchedule();

 private:
  // The text argument, "" when absent.
  const char* ArgText(const char* name);
  // RedirectToPage (the return page) with the extra text; 0.
  int RedirectWith(const char* extra);
  // The logged-in user's id; kErrLogin (303) when nobody is logged in.
  DWORD RequireLogin();
  // The run's start date.
  void GetToday(CQDate& out);
  // The page date from "year", "month", "day" (each part out of range:
  // today's, set back); with `first_day` only the month is settled and the
  // day is 1.
  void GetPageDate(CQDate& out, int first_day);
  // The entry form common to adding and changing, after the date part.
  void ReadScheduleFields(CQScheduleData& data);
  // The repeat rule and range of the form.
  void ReadRepeatArgs(CQScheduleData& data);
  // The date of "year", "month", "day" into `date` (0 each when absent).
  void ReadDateArgs(const char* year, const char* month, const char* day,
                    CQDate& date);
  // "&_me=<code>" appended when the code is not 0.
  static void AppendMailResult(int code, CQString& extra);
  // The users of a group choice "gid" (absent: the user's own group, set
  // back) that the user may see, in list order.
  void GetGroupUsers(CQDWordArray& out);
  // Every "uids" that names a user, in request order.
  void GetChosenUsers(CQDWordArray& out);
  // The ids with the logged-in user first (when listed).
  void PutLoginUserFirst(CQDWordArray& ids);
  // The entry "sid" readable by the logged-in user, or 403.
  void RequireScheduleData(CQScheduleData& data);
  // The cell of the column `key` for the entry.
  void BuildCsvCell(const char* key, const CQScheduleData& data, CQString& out);

  // What a day item says of its date beside the entries.
  struct DayFacts {
    int holiday = 0;
    int has_anniversary = 0;
    CQString anniversary;
  };
  // The facts of the date, asked of the site settings once per date and
  // request (a group week asks them for every user of the same seven days).
  const DayFacts& GetDayFacts(const CQDate& date);

  // The stored display setting GetValue answers.
  CQValue setting_;
  // GetDayFacts by year * 10000 + month * 100 + day.
  std::map<int, DayFacts> day_facts_;
  // The run's start date once GetToday has made it (year -1 before).
  CQDate today_;
};

#endif  // TOVI_APPS_SCHEDULE_SCHEDULE_CGI_APP_H_
