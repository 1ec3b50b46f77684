// The schedule pages: the views and their item builders.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "apps/schedule/schedule_cgi_app.h"
#include "apps/schedule/schedule_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "common/schedule_data.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

// Text flags of the views: HTML-escaped; the memo of the tag view also with
// links and line-break tags.
constexpr int kText = kFlagScript;
// The link flag is added to the script escaping and does not replace it, so the memo stays fit for
// a quoted script string.
constexpr int kLongText = kFlagScript | kFlagLinks;
// The date-time of the stamps: no seconds, the Japanese date and weekday.
constexpr int kStampFlags = kFlagNoSeconds | kFlagJapaneseDate | kFlagWeekday;

const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

// A flag that is not set leaves the property out altogether, so templates test for its presence
// and do not see "false".
void SetTrue(CQViewObjectItem* item, const char* name, int flag) {
  if (flag) item->SetValue(name, "true");
}

// A schedule list that deletes its entries.
class CQScheduleList : public CQPtrList<CQScheduleData> {
 public:
  // The list owns its entries: pointers taken from it are valid only while the list itself is
  // alive.
  CQScheduleList() { SetAutoDelete(1); }
};

// Appends `count` rows as a view array ("[ row, row ]", the view model's
// form) to `out`, each row built by `build` into an array of its own and
// written on its own. The rows are gathered in a text that grows by
// doubling and reach `out` in one piece: appending the many small parts of
// a large view to one long string would measure and copy that string over
// and over.
void WriteRows(int count,
               const std::function<void(int, CQViewArrayItem*)>& build,
               CQString& out) {
  // The opening text is two characters long; a size above 2 is what later tells that a row has
  // been written and a separator is due.
  std::string all = "[ ";
  for (int i = 0; i < count; ++i) {
    CQViewArrayItem rows;
    // A fresh array per index lets a builder add no row at all. Such an index writes nothing and
    // leaves no stray comma: rows for 0 and 2 but not 1 give "[ a, c ]".
    build(i, &rows);
    for (CQPosition pos = rows.GetItems().GetHeadPosition(); pos != nullptr;) {
      CQString text;
      rows.GetItems().GetNext(pos)->Write(text);
      if (all.size() > 2) all += ", ";
      all.append(text.GetString(), text.GetLength());
    }
  }
  all += " ]";
  out.Append(all.c_str());
}

// Seconds since midnight.
int DaySeconds(int hour, int minute, int second) {
  // An unset minute, below 0, counts as 0. Example: 9:30:00 gives 9 * 3600 + 30 * 60 = 34200.
  return hour * 3600 + std::max(minute, 0) * 60 + second;
}

}  // namespace

// ---- Helpers ----

void CQScheduleCGIApp::GetPageDate(CQDate& out, int first_day) {
  CQDate today;
  GetToday(today);
  int year = GetArgLong("year", 0, 0);
  if (year < 1) {
    year = today.year;
    SetArgLong("year", year);
  }
  int month = GetArgLong("month", 0, 0);
  if (month < 1 || month > 12) {
    month = today.month;
    SetArgLong("month", month);
  }
  // Day 1 exists in every month, which makes the date valid before the length of the month is
  // asked.
  out.Set(year, month, 1);
  // The "day" argument is neither read nor written back in this case, so a month page leaves it as
  // the request had it.
  if (first_day) return;
  int last = out.GetDaysInMonth();
  int day = GetArgLong("day", 0, 0);
  // Example: for February 2023 with day 31, last is 28; if today is the 30th, min(30, 28) gives
  // 28, and later reads of "day" see 28 too.
  if (day < 1 || day > last) {
    // Today's day, but never past the end of the month settled on.
    day = std::min(today.day, last);
    SetArgLong("day", day);
  }
  out.day = day;
}

void CQScheduleCGIApp::GetGroupUsers(CQDWordArray& out) {
  CQScheduleLogic* logic = GetScheduleLogic();
  int gid;
  // Absence is tested apart from the value because an explicit 0 means all users, while a missing
  // argument means the user's own group. Reading the number alone would mix the two up.
  if (GetArg("gid", 0) == nullptr) {
    gid = logic->GetLoginUserGroupID(0);
    SetArgLong("gid", gid);
  } else {
    gid = GetArgLong("gid", 0, 0);
  }
  if (gid == -1) {
    logic->GetRelativeUserIDs(out, 0);
  } else if (gid == 0) {
    logic->GetUserIDs(out, 0);
  } else {
    logic->GetGroupMemberIDs(gid, out, 0);
  }
  // The filter runs after all three branches, so no choice of group gets round the access rule.
  // Counts for paging must be taken after it.
  logic->FilterScheduleUsers(out);
}

void CQScheduleCGIApp::GetChosenUsers(CQDWordArray& out) {
  CQDWordArray ids;
  GetArgDWordList("uids", ids, 0);
  out.RemoveAll();
  CQScheduleLogic* logic = GetScheduleLogic();
  for (int i = 0; i < ids.GetCount(); ++i) {
    // Ids of users who no longer exist are dropped here, so the row builders need not check them
    // again.
    if (logic->UserExists(ids.GetAt(i), 0)) out.Add(ids.GetAt(i));
  }
}

// Moves the logged-in user to the front and leaves the others in their order: 5, 3, 8 becomes 8,
// 5, 3 for user 8. The list stays as it is when nobody is logged in or the user is not in it, so
// this cannot add a user whom a filter removed.
void CQScheduleCGIApp::PutLoginUserFirst(CQDWordArray& ids) {
  DWORD me = GetScheduleLogic()->GetLoginUserID();
  int at = ids.Find(me);
  if (me == 0 || at < 0) return;
  CQDWordArray ordered;
  ordered.Add(me);
  for (int i = 0; i < ids.GetCount(); ++i) {
    if (ids.GetAt(i) != me) ordered.Add(ids.GetAt(i));
  }
  ids.RemoveAll();
  for (int i = 0; i < ordered.GetCount(); ++i) ids.Add(ordered.GetAt(i));
}

void CQScheduleCGIApp::RequireScheduleData(CQScheduleData& data) {
  // The id has to be in the data before the call, since it tells the logic which entry to read. A
  // missing "sid" gives 0.
  data.sid = GetArgDWord("sid", 0, 0);
  // An absent entry and one the user may not read end in the same error, so the answer does not
  // tell them apart.
  if (!GetScheduleLogic()->GetScheduleData(data, 0, 0)) {
    ThrowError(kErrRecordMissing);
  }
}

// ---- Items ----

namespace {

// "<hour>", "<minute>" (two digits) under the two names, when the hour is
// set.
void SetTimeProperties(CQScheduleCGIApp& app, CQViewObjectItem* item,
                       const char* hour_name, const char* minute_name, int hour,
                       int minute) {
  // An entry without a time gets neither property, which is how a template recognises it.
  if (hour < 0) return;
  app.SetLongProperty(item, hour_name, hour);
  CQString text;
  // The minute is set as text because a number would lose its leading zero: 5 has to appear as
  // "05".
  text.Format("%02d", std::max(minute, 0));
  app.SetTextProperty(item, minute_name, text.GetString(), kText);
}

void SetDateProperties(CQScheduleCGIApp& app, CQViewObjectItem* item,
                       const char* year_name, const char* month_name,
                       const char* day_name, const CQDate& date) {
  app.SetLongProperty(item, year_name, date.year);
  app.SetLongProperty(item, month_name, date.month);
  app.SetLongProperty(item, day_name, date.day);
}

}  // namespace

// Builds in three steps, each mode stopping where it has enough: the short item ends before the
// memo, the short item with memo ends after it, and the full one goes on to the repeat rule,
// candidates, members and stamps. A property added near the end therefore does not reach the day,
// week and month views.
void CQScheduleCGIApp::BuildScheduleItem(const CQScheduleData& data, int mode,
                                         int memo_flags,
                                         CQViewObjectItem* item) {
  SetDWordProperty(item, "id", data.sid);
  SetDateProperties(*this, item, "year", "month", "day", data.date);
  SetTimeProperties(*this, item, "hour", "minute", data.hour, data.minute);
  SetTimeProperties(*this, item, "endhour", "endminute", data.end_hour,
                    data.end_minute);
  if (!data.subject_prefix.IsEmpty()) {
    SetTextProperty(item, "subject_prefix", data.subject_prefix.GetString(),
                    kText);
  }
  SetTextProperty(item, "subject", data.subject.GetString(), kText);
  // Without a project id the stored project text is not shown either.
  if (data.pid != 0) {
    SetDWordProperty(item, "pid", data.pid);
    SetTextProperty(item, "project", data.project.GetString(), kText);
  }
  SetTrue(item, "closed", data.closed);
  // Levels are capped at kMaxDup: 3 stays 3, 8 becomes 5, and 0 leaves the property out.
  if (data.dup > 0) SetLongProperty(item, "dup", std::min(data.dup, kMaxDup));
  SetTrue(item, "reserve", data.reserve);
  if (mode == kItemShort) return;
  // The flags come from the caller because the same memo is shown with links in the tag view and
  // as plain escaped text elsewhere.
  SetTextProperty(item, "memo", data.memo.GetString(), memo_flags);
  if (mode != kItemFull) return;
  if (data.repeat != 0) {
    // The kind of repeat decides which detail goes with it: 2 has a weekday, 3 a day, 4 a week and
    // a weekday. Other kinds carry just the number and the range.
    SetLongProperty(item, "repeat", data.repeat);
    if (data.repeat == 2)
      SetLongProperty(item, "repeat_wday", data.repeat_wday);
    if (data.repeat == 3) SetLongProperty(item, "repeat_day", data.repeat_day);
    if (data.repeat == 4) {
      SetLongProperty(item, "repeat_week", data.repeat_week);
      SetLongProperty(item, "repeat_wday", data.repeat_wday);
    }
    SetTrue(item, "except_holiday", data.except_holiday);
    SetDateProperties(*this, item, "repeat_beginyear", "repeat_beginmonth",
                      "repeat_beginday", data.repeat_begin);
    SetDateProperties(*this, item, "repeat_endyear", "repeat_endmonth",
                      "repeat_endday", data.repeat_end);
  }
  CQScheduleLogic* logic = GetScheduleLogic();
  if (data.reserve) {
    CQViewArrayItem* candidates = item->SetArray("candidates");
    for (CQPosition pos = data.candidates.GetHeadPosition(); pos != nullptr;) {
      CQScheduleCandidate candidate;
      candidate.sid = data.candidates.GetNext(pos)->sid;
      // A candidate is loaded by its id for its own date and times. One that cannot be loaded is
      // left out and the rest still appear; the array exists even if it ends up empty.
      if (!logic->LoadCandidate(candidate, 0)) continue;
      CQViewObjectItem* object = candidates->AddObject();
      SetDWordProperty(object, "id", candidate.sid);
      SetDateProperties(*this, object, "year", "month", "day", candidate.date);
      SetTimeProperties(*this, object, "hour", "minute", candidate.hour,
                        candidate.minute);
      SetTimeProperties(*this, object, "endhour", "endminute",
                        candidate.end_hour, candidate.end_minute);
    }
  }
  // The ids are listed as stored, without checking that the users still exist.
  CQViewArrayItem* uids = item->SetArray("uids");
  for (int i = 0; i < data.member_ids.GetCount(); ++i) {
    AddDWordItem(uids, data.member_ids.GetAt(i));
  }
  // Used for both creation and change. The three parts are independent: an id of 0, a missing name
  // or an invalid time each leaves out just its own property.
  auto stamp = [&](const char* uid_name, const char* name_name,
                   const char* time_name, DWORD uid, const CQDateTime& when) {
    if (uid != 0) SetDWordProperty(item, uid_name, uid);
    const char* name = logic->GetAnyUserName(uid, 0);
    if (name != nullptr) SetTextProperty(item, name_name, name, kText);
    if (!when.IsValid()) return;
    CQString text;
    GetSystem()->FormatDateTime(when, text, kStampFlags);
    SetTextProperty(item, time_name, text.GetString(), kText);
  };
  stamp("CUID", "CName", "CDT", data.cuid, data.cdt);
  // Equal times mean the entry has not been changed since it was made, so the second stamp would
  // only repeat the first.
  if (data.mdt.Compare(data.cdt) != 0) {
    stamp("MUID", "MName", "MDT", data.muid, data.mdt);
  }
}

void CQScheduleCGIApp::BuildDateScheduleItems(DWORD uid, const CQDate& date,
                                              int mode,
                                              CQViewArrayItem* items) {
  CQScheduleList list;
  GetScheduleLogic()->GetDateSchedules(uid, date, list, 0, 0);
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    // The memo takes plain escaping here whatever the mode; links are reserved for the
    // single-entry tag view.
    BuildScheduleItem(*list.GetNext(pos), mode, kText, items->AddObject());
  }
}

void CQScheduleCGIApp::BuildDayScheduleItems(DWORD uid, const CQDate& date,
                                             int mode, CQViewArrayItem* items) {
  // The list must outlive the loop, as it owns the entries the items are built from. The items
  // stay usable afterwards because they are written out after this list is gone.
  CQScheduleList list;
  GetScheduleLogic()->GetDaySchedules(uid, date, list, 0, 0);
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    BuildScheduleItem(*list.GetNext(pos), mode, kText, items->AddObject());
  }
}

const CQScheduleCGIApp::DayFacts& CQScheduleCGIApp::GetDayFacts(
    const CQDate& date) {
  // Two digits each for month and day keep the keys distinct: 5 March 2024 gives 20240305.
  int key = date.year * 10000 + date.month * 100 + date.day;
  auto found = day_facts_.find(key);
  if (found != day_facts_.end()) return found->second;
  CQScheduleLogic* logic = GetScheduleLogic();
  // The reference handed back stays valid when further dates are added, since a std::map does not
  // move its elements.
  DayFacts& facts = day_facts_[key];
  const char* anniversary = logic->GetAnniversaryName(date, 0);
  // The flag is kept beside the text so that a date with an empty name can still be told from one
  // without an anniversary.
  facts.has_anniversary = anniversary != nullptr;
  facts.anniversary = anniversary;
  facts.holiday = logic->IsHoliday(date, 0);
  return facts;
}

void CQScheduleCGIApp::BuildDayItem(DWORD uid, const CQDate& date, int mode,
                                    CQViewObjectItem* item) {
  SetDateProperties(*this, item, "year", "month", "day", date);
  SetLongProperty(item, "wday", date.GetDayOfWeek());
  const DayFacts& facts = GetDayFacts(date);
  if (facts.has_anniversary) {
    SetTextProperty(item, "anniversary", facts.anniversary.GetString(), kText);
  }
  SetTrue(item, "holiday", facts.holiday);
  CQDate today;
  GetToday(today);
  // Compared with the start date of the run, so all days of one page agree on what today is even
  // if midnight passes while it is built.
  SetTrue(item, "today", date.Compare(today) == 0);
  // Both arrays are set even when there are no entries, so a template can loop over them without
  // testing first.
  BuildDateScheduleItems(uid, date, mode, item->SetArray("date"));
  BuildDayScheduleItems(uid, date, mode, item->SetArray("time"));
}

void CQScheduleCGIApp::BuildUserWeekItem(DWORD uid, const CQDate& first,
                                         CQViewArrayItem* rows) {
  CQViewObjectItem* row = rows->AddObject();
  SetDWordProperty(row, "uid", uid);
  CQViewArrayItem* days = row->SetArray("schedules");
  // The caller's date is reused for the next user's row, so the loop steps a copy.
  CQDate date = first;
  for (int i = 0; i < 7; ++i, date.NextDay()) {
    BuildDayItem(uid, date, kItemShort, days->AddObject());
  }
}

void CQScheduleCGIApp::BuildUserDayItem(DWORD uid, const CQDate& date,
                                        CQViewArrayItem* rows) {
  CQViewObjectItem* row = rows->AddObject();
  SetDWordProperty(row, "uid", uid);
  // Here "schedules" is a single day object, while a week row has an array of seven under the same
  // name; templates for the two are not interchangeable.
  BuildDayItem(uid, date, kItemShort, row->SetObject("schedules"));
}

void CQScheduleCGIApp::BuildSubjectPrefixItem(DWORD id,
                                              CQViewObjectItem* item) {
  CQScheduleLogic* logic = GetScheduleLogic();
  SetDWordProperty(item, "id", id);
  SetTextProperty(item, "text", logic->GetSubjectPrefixText(id, 0), kText);
  SetTextProperty(item, "color", logic->GetSubjectPrefixColor(id, 0), kText);
  SetTextProperty(item, "icon", logic->GetSubjectPrefixIcon(id, 0), kText);
}

// ---- One entry ----

int CQScheduleCGIApp::ViewScheduleDay(CQString& output) {
  CQScheduleLogic* logic = GetScheduleLogic();
  CQScheduleData data;
  data.sid = GetArgDWord("sid", 0, 0);
  // An entry that cannot be read is no error in this view: the page falls back to the day given by
  // the request.
  if (!logic->GetScheduleData(data, 0, 0)) return ViewDay(output);
  DWORD uid = GetArgDWord("uid", 0, 0);
  if (!logic->UserExists(uid, 0)) {
    DWORD me = logic->GetLoginUserID();
    // The logged-in user is the fallback and stays chosen if none of the members exists any more.
    // Example: members 4 and 7, where 4 is gone and the viewer is 9: the result is 7.
    uid = me;
    if (data.member_ids.Find(me) < 0) {
      for (int i = 0; i < data.member_ids.GetCount(); ++i) {
        if (!logic->UserExists(data.member_ids.GetAt(i), 0)) continue;
        uid = data.member_ids.GetAt(i);
        break;
      }
    }
  }
  // Set back so that links and later views of the same template refer to the user chosen here. The
  // date arguments are not changed, although the day shown is the entry's.
  SetArgDWord("uid", uid);
  CQViewObjectItem item;
  BuildDayItem(uid, data.date, kItemShort, &item);
  item.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewSchedule(CQString& output) {
  CQViewObjectItem item;
  // The id 0 stands for a new entry: an empty object lets one form template serve both adding and
  // changing.
  if (GetArgDWord("sid", 0, 0) != 0) {
    CQScheduleData data;
    RequireScheduleData(data);
    BuildScheduleItem(data, kItemFull, kText, &item);
  }
  item.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewScheduleTag(CQString& output) {
  CQScheduleData data;
  RequireScheduleData(data);
  CQViewObjectItem item;
  BuildScheduleItem(data, kItemFull, kLongText, &item);
  item.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewScheduleMembers(CQString& output) {
  CQScheduleData data;
  RequireScheduleData(data);
  CQScheduleLogic* logic = GetScheduleLogic();
  CQViewArrayItem members;
  for (int i = 0; i < data.member_ids.GetCount(); ++i) {
    DWORD uid = data.member_ids.GetAt(i);
    CQViewObjectItem* member = members.AddObject();
    SetDWordProperty(member, "id", uid);
    // The overlap is asked separately for each member, because the same entry may collide for one
    // member and not for another.
    SetTrue(member, "dup", logic->HasOverlap(uid, data));
  }
  members.Write(output);
  return 1;
}

// ---- Several users ----

int CQScheduleCGIApp::ViewGroupWeek(CQString& output) {
  CQDate first;
  GetPageDate(first, 0);
  CQDWordArray ids;
  GetGroupUsers(ids);
  // One order for every page, the logged-in user first, so that the pages
  // together show each user once.
  PutLoginUserFirst(ids);
  int count = ids.GetCount();
  // A negative position is taken as the start of the list.
  int head = std::max(GetArgLong("head", 0, 0), 0);
  CQValue* stored = GetScheduleLogic()->GetWeekRows(0);
  // No stored setting, or one below 0, ends up as 0, which turns paging off and shows all rows at
  // once.
  int rows = stored != nullptr ? std::max(stored->GetLong(), 0) : 0;
  // { next, users } in the view model's form, the rows written one by one.
  output.Append("{ ");
  // Example with 25 users and 10 rows: head 10 gives next 20, while head 20 gives 30, which is not
  // below 25, so the last page has no "next".
  if (rows > 0 && head + rows < count) {
    CQString next;
    next.Format("next:'%d', ", head + rows);
    output.Append(next);
  }
  output.Append("users:");
  // The last page is cut at the end of the list: head 20 with 25 users stops at 25 and shows five
  // rows.
  int end = rows > 0 ? std::min(count, head + rows) : count;
  WriteRows(
      std::max(end - head, 0),
      [&](int i, CQViewArrayItem* row) {
        BuildUserWeekItem(ids.GetAt(head + i), first, row);
      },
      output);
  output.Append(" }");
  return 1;
}

int CQScheduleCGIApp::ViewGroupDay(CQString& output) {
  CQDate date;
  GetPageDate(date, 0);
  CQDWordArray ids;
  GetGroupUsers(ids);
  // The order matches the week view, so switching between the two keeps the users in the same
  // rows.
  PutLoginUserFirst(ids);
  WriteRows(
      ids.GetCount(),
      [&](int i, CQViewArrayItem* row) {
        BuildUserDayItem(ids.GetAt(i), date, row);
      },
      output);
  return 1;
}

int CQScheduleCGIApp::ViewUsersWeek(CQString& output) {
  CQDWordArray ids;
  // The rows follow the request, so the logged-in user is not moved to the front here as in the
  // group views.
  GetChosenUsers(ids);
  CQDate first;
  GetPageDate(first, 0);
  WriteRows(
      ids.GetCount(),
      [&](int i, CQViewArrayItem* row) {
        BuildUserWeekItem(ids.GetAt(i), first, row);
      },
      output);
  return 1;
}

int CQScheduleCGIApp::ViewUsersDay(CQString& output) {
  CQDWordArray ids;
  GetChosenUsers(ids);
  CQDate date;
  GetPageDate(date, 0);
  WriteRows(
      ids.GetCount(),
      [&](int i, CQViewArrayItem* row) {
        BuildUserDayItem(ids.GetAt(i), date, row);
      },
      output);
  return 1;
}

// ---- One user ----

int CQScheduleCGIApp::ViewMonth(CQString& output) {
  DWORD uid = GetArgDWord("uid", 0, 0);
  if (uid == 0) {
    uid = GetScheduleLogic()->GetLoginUserID();
    SetArgDWord("uid", uid);
  }
  CQDate first;
  // The first day is settled without touching the "day" argument.
  GetPageDate(first, 1);
  CQDate last = first;
  last.day = first.GetDaysInMonth();
  CQDate date = first;
  while (date.GetDayOfWeek() != 0) date.PrevDay();
  CQViewArrayItem days;
  // Whole weeks are added while the next Sunday still lies in the month. Example: 1 May 2024 is a
  // Wednesday, so the walk starts on 28 April; the fifth week ends on 1 June, and 2 June is past
  // the last day, which leaves 35 items.
  while (date.Compare(last) <= 0) {
    for (int i = 0; i < 7; ++i, date.NextDay()) {
      BuildDayItem(uid, date, kItemShort, days.AddObject());
    }
  }
  days.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewWeek(CQString& output) {
  CQScheduleLogic* logic = GetScheduleLogic();
  DWORD uid = GetArgDWord("uid", 0, 0);
  if (uid == 0) uid = logic->GetLoginUserID();
  CQDate date;
  date.Set(GetArgLong("year", 0, 0), GetArgLong("month", 0, 0),
           GetArgLong("day", 0, 0));
  // The month is checked first because the length of the month can be asked only for a real one. A
  // bad part replaces the whole date, unlike GetPageDate, which mends the parts one by one.
  if (date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > date.GetDaysInMonth()) {
    GetToday(date);
    SetArgYmd("year", "month", "day", date);
  }
  CQViewArrayItem days;
  // A refused user gives an empty array and no error, so the page still renders.
  if (logic->CanAccessSchedule(uid, 0)) {
    for (int i = 0; i < 7; ++i, date.NextDay()) {
      BuildDayItem(uid, date, kItemShort, days.AddObject());
    }
  }
  days.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewDay(CQString& output) {
  CQScheduleLogic* logic = GetScheduleLogic();
  DWORD uid = GetArgDWord("uid", 0, 0);
  // This covers a missing "uid", which reads as 0, as well as the id of a user who no longer
  // exists.
  if (!logic->UserExists(uid, 0)) {
    uid = logic->GetLoginUserID();
    SetArgDWord("uid", uid);
  }
  CQDate date;
  GetPageDate(date, 0);
  // Any other value, or none, gives the short items.
  int mode = CompareNoCaseSjis(ArgText("memo"), "true") == 0 ? kItemShortMemo
                                                             : kItemShort;
  CQViewObjectItem item;
  BuildDayItem(uid, date, mode, &item);
  item.Write(output);
  return 1;
}

// ---- The top page ----

void CQScheduleCGIApp::BuildTopMemberList(CQDWordArray& out) {
  CQScheduleLogic* logic = GetScheduleLogic();
  int myself = 0;
  int gid = logic->GetTopPageUsers(out, myself);
  // The answer selects the source: above 0 a group, 0 all users, -2 the list the call itself has
  // put into the array. Any other negative value takes the related users.
  if (gid > 0) {
    logic->GetGroupMemberIDs(gid, out, 0);
  } else if (gid == 0) {
    logic->GetUserIDs(out, 0);
  } else if (gid != -2) {
    logic->GetRelativeUserIDs(out, 0);
  }
  // The flag decides what happens to the logged-in user: 0 puts the user first, any other value
  // takes the user out of the list.
  if (!myself) {
    PutLoginUserFirst(out);
    return;
  }
  int at = out.Find(logic->GetLoginUserID());
  if (at >= 0) out.RemoveAt(at);
}

// Sorts today's timed entries into past, future and current by comparing seconds since midnight.
// Entries of other days are not looked at, so "next" is missing once nothing more starts today.
void CQScheduleCGIApp::BuildTopMemberItem(DWORD uid, CQViewArrayItem* items) {
  CQScheduleLogic* logic = GetScheduleLogic();
  // The start time of the run serves as the clock for all users, so their rows describe the same
  // moment.
  CQDateTime now(GetSystem()->GetStartTime());
  int now_seconds = DaySeconds(now.hour, now.minute, now.second);
  CQDate today;
  today.Set(now.year, now.month, now.day);
  CQScheduleList list;
  logic->GetDaySchedules(uid, today, list, 0, 0);
  const CQScheduleData* prev = nullptr;
  const CQScheduleData* next = nullptr;
  int prev_end = 0, next_start = 0;
  std::vector<const CQScheduleData*> going;
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    const CQScheduleData* entry = list.GetNext(pos);
    int start = DaySeconds(entry->hour, entry->minute, 0);
    // The end minute belongs to the entry: one ending at 10:00 is still current at 10:00:59.
    // Without an end time the entry covers its starting minute alone, so 9:00 lasts from 32400 to
    // 32459.
    int end = entry->end_hour >= 0
                  ? DaySeconds(entry->end_hour, entry->end_minute, 59)
                  : start + 59;
    if (now_seconds < start) {
      // The strict comparison keeps the first of several entries that start together.
      if (next == nullptr || start < next_start) {
        next = entry;
        next_start = start;
      }
    } else if (now_seconds > end) {
      // With equal ends the later one in the list wins, so of two entries ending at 10:00 the one
      // listed second is shown.
      if (prev == nullptr || end >= prev_end) {
        prev = entry;
        prev_end = end;
      }
    } else {
      // Several entries may be current at once, hence a list here and a single pointer for the
      // other two. All of them point into the local list and must be used before it goes.
      going.push_back(entry);
    }
  }
  CQViewObjectItem* item = items->AddObject();
  SetDWordProperty(item, "uid", uid);
  SetTextProperty(item, "name", logic->GetAnyUserName(uid, 0), kText);
  if (prev != nullptr) {
    BuildScheduleItem(*prev, kItemShort, kText, item->SetObject("prev"));
  }
  if (next != nullptr) {
    BuildScheduleItem(*next, kItemShort, kText, item->SetObject("next"));
  }
  CQViewArrayItem* schedules = item->SetArray("schedules");
  for (const CQScheduleData* entry : going) {
    BuildScheduleItem(*entry, kItemShort, kText, schedules->AddObject());
  }
}

int CQScheduleCGIApp::ViewTopMembers(CQString& output) {
  CQDWordArray ids;
  BuildTopMemberList(ids);
  CQViewArrayItem items;
  for (int i = 0; i < ids.GetCount(); ++i) {
    BuildTopMemberItem(ids.GetAt(i), &items);
  }
  items.Write(output);
  return 1;
}

// ---- The member-check view ----

int CQScheduleCGIApp::ViewCheck(CQString& output) {
  CQScheduleLogic* logic = GetScheduleLogic();
  CQViewObjectItem view;
  CQViewArrayItem* uids = view.SetArray("uids");
  CQString name;
  CQDate date;
  // A fresh start ignores the stored choice completely, without overwriting it; the "uids" array
  // is still present but empty.
  if (GetArgLong("_init", 0, 0) != 0) {
    name = ArgText("view");
    if (name.IsEmpty()) name = "week";
    GetToday(date);
  } else {
    name = TextOr(logic->GetCheckView());
    logic->GetCheckDate(date);
    CQDWordArray ids;
    logic->GetCheckMemberIDs(ids);
    for (int i = 0; i < ids.GetCount(); ++i) AddDWordItem(uids, ids.GetAt(i));
  }
  SetTextProperty(&view, "view", name.GetString(), kText);
  SetDateProperties(*this, &view, "year", "month", "day", date);
  // The date goes into the request as well as the output, so that other views of the same template
  // open on the same day.
  SetArgYmd("year", "month", "day", date);
  view.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewCheckedSchedules(CQString& output) {
  CQScheduleLogic* logic = GetScheduleLogic();
  CQDWordArray ids;
  logic->GetCheckMemberIDs(ids);
  CQDate date;
  // Without a usable stored date the rows begin today.
  if (!logic->GetCheckDate(date) || !date.IsValid()) GetToday(date);
  // Any stored name other than "day", including none at all, gives week rows.
  int by_day = CompareNoCaseSjis(TextOr(logic->GetCheckView()), "day") == 0;
  WriteRows(
      ids.GetCount(),
      [&](int i, CQViewArrayItem* row) {
        DWORD uid = ids.GetAt(i);
        // The stored list may be older than the users and rights it refers to, so both are checked
        // again on display. Returning without a row makes WriteRows skip the user cleanly.
        if (!logic->UserExists(uid, 0) || !logic->CanAccessSchedule(uid, 0)) {
          return;
        }
        if (by_day) {
          BuildUserDayItem(uid, date, row);
        } else {
          BuildUserWeekItem(uid, date, row);
        }
      },
      output);
  return 1;
}

// ---- Settings ----

int CQScheduleCGIApp::ViewConfig(CQString& output) {
  CQScheduleLogic* logic = GetScheduleLogic();
  CQViewObjectItem view;
  // A fallback below 0 means there is no default: the property is then left out, and the template
  // can tell that nothing is stored.
  auto setting = [&](const char* name, CQValue* stored, int fallback) {
    if (stored != nullptr) {
      SetFormattedProperty(&view, name, stored, kText);
    } else if (fallback >= 0) {
      SetLongProperty(&view, name, fallback);
    }
  };
  setting("beginhour", logic->GetBeginHour(0), -1);
  setting("endhour", logic->GetEndHour(0), -1);
  // These two have defaults, so a template can rely on them being present; 0 week rows means no
  // paging in ViewGroupWeek.
  setting("user_rows", logic->GetUserRows(0), 7);
  setting("week_rows", logic->GetWeekRows(0), 0);
  setting("color", logic->GetScheduleColor(0), -1);
  view.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewSubjectPrefixes(CQString& output) {
  CQDWordArray ids;
  GetScheduleLogic()->GetSubjectPrefixIDs(ids, 0);
  CQViewArrayItem items;
  for (int i = 0; i < ids.GetCount(); ++i) {
    // The ids come in list order and the items keep it, so the page shows the order that
    // OrderSubjectPrefix stores.
    BuildSubjectPrefixItem(ids.GetAt(i), items.AddObject());
  }
  items.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewSubjectPrefix(CQString& output) {
  CQViewObjectItem item;
  BuildSubjectPrefixItem(GetArgDWord("iid", 0, 0), &item);
  item.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewNotifyConfig(CQString& output) {
  CQScheduleMailContents contents;
  GetScheduleLogic()->GetNotifyConfig(contents, 0);
  CQViewObjectItem view;
  // A part whose flag is 0 has no property at all, so a checkbox in the template depends on
  // presence alone.
  SetTrue(&view, "memo", contents.memo);
  SetTrue(&view, "member", contents.member);
  SetTrue(&view, "url", contents.url);
  view.Write(output);
  return 1;
}

int CQScheduleCGIApp::ViewSendConfig(CQString& output) {
  CQScheduleMailConfig config;
  GetScheduleLogic()->GetSendConfig(config);
  CQViewObjectItem view;
  // Written even when it is 0, unlike the two flags below, because it is a choice among values and
  // not a switch.
  SetLongProperty(&view, "mailto", config.mail_to);
  SetTrue(&view, "memo", config.memo);
  SetTrue(&view, "member", config.member);
  view.Write(output);
  return 1;
}
