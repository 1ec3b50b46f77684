/*
 * Turns a repeat rule into a list of dates and keeps the resulting occurrences as separate entries
 * chained by PrevID and NextID. Adding a series expands the rule, stores one entry per date and
 * then links them. A change first picks its scope: one entry, a later part of the chain, or the
 * whole chain. It then either deals new dates out to the entries in order, when the rule changed,
 * or keeps entries on their dates and only extends or trims the range. CheckDateRange comes before
 * the day-by-day walks of a range, since it bounds their length.
 */
#include <memory>

#include "apps/schedule/schedule_logic.h"
#include "base/date.h"
#include "base/exception.h"

namespace {

// Days of the month, any year (February by the Gregorian leap rule).
int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must already be 1 to 12; IsRangeDate tests it before
  // calling here.
  if (month != 2) return kDays[month - 1];
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

int IsRangeDate(const CQDate& date) {
  return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= DaysIn(date.year, date.month);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long DayNumber(const CQDate& date) {
  // January and February count as the end of the previous year, which puts the leap day last. For
  // 1970-01-01 the year is 1969, the era 4 and the year of the era 369; the day of the year is 306
  // and the day of the era 135080. Then 4 * 146097 + 135080 - 719468 gives 0.
  long year = date.year - (date.month <= 2);
  long era = (year >= 0 ? year : year - 399) / 400;
  long of_era = year - era * 400;
  long day_of_year =
      (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  long day_of_era = of_era * 365 + of_era / 4 - of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

const char* const kRuleProperties[] = {
    "PrevID",    "NextID",     "Repeat",     "RepeatBegin",  "RepeatEnd",
    "RepeatDay", "RepeatWDay", "RepeatWeek", "ExceptHoliday"};

}  // namespace

// Walks the range day by day, both ends included, and collects the days the rule accepts. Repeat 2
// takes a weekday, 3 a day of the month, 4 a numbered weekday of the month; other nonzero values
// take each day. The result is 0 when no day fits, also when end lies before begin.
int CQScheduleLogic::ExpandRepeatDates(const CQDate& begin, const CQDate& end,
                                       int repeat, int repeat_day,
                                       int repeat_wday, int repeat_week,
                                       int except_holiday,
                                       CQPtrList<CQDate>& out) {
  out.DeleteAll();
  if (repeat == 0) return 0;
  CQDate day;
  day.Assign(begin);
  // Counting weekdays has to start at the 1st even if the range starts later. If Wednesdays fall
  // on the 1st, 8th and 15th, begin is the 10th and repeat_week is 3, the first two are counted
  // but not taken, and the 15th is accepted as number 3.
  if (repeat == 4) day.day = 1;
  int count = 0;
  for (; day.Compare(end) <= 0; day.NextDay()) {
    if (repeat == 4) {
      if (day.day == 1) count = 0;
      if (day.GetDayOfWeek() != repeat_wday) continue;
      ++count;
      if (day.Compare(begin) < 0) continue;
      // A repeat_week of -1 means the last such weekday: in a month of 31 days only the 25th to
      // the 31st pass, and each weekday occurs once among them.
      if (repeat_week == -1 ? day.day <= day.GetDaysInMonth() - 7
                            : count != repeat_week) {
        continue;
      }
    }
    // A holiday is dropped, not moved to another day. For repeat 4 it has already been counted, so
    // the next such weekday does not take its number.
    if (except_holiday && IsHoliday(day, 0)) continue;
    if (repeat == 2 && day.GetDayOfWeek() != repeat_wday) continue;
    if (repeat == 3) {
      // A repeat_day of -1 follows the length of the month. A fixed 31 yields nothing in a month
      // of 30 days.
      int wanted = repeat_day == -1 ? day.GetDaysInMonth() : repeat_day;
      if (day.day != wanted) continue;
    }
    auto date = std::make_unique<CQDate>();
    date->Assign(day);
    out.AddTail(date.release());
  }
  return !out.IsEmpty();
}

int CQScheduleLogic::CheckDateRange(const CQScheduleData& data,
                                    CQPtrList<CQDate>& out) {
  if (!IsRangeDate(data.repeat_begin) || !IsRangeDate(data.repeat_end)) {
    ThrowError(kErrBadValue);
  }
  // The length is computed, not walked, so a huge range is refused at once. The difference is one
  // less than the number of days, so a range of exactly kMaxRepeatDays days still passes.
  if (DayNumber(data.repeat_end) - DayNumber(data.repeat_begin) >=
      kMaxRepeatDays) {
    ThrowError(kErrRepeatTooLarge);
  }
  int found = ExpandRepeatDates(data.repeat_begin, data.repeat_end, data.repeat,
                                data.repeat_day, data.repeat_wday,
                                data.repeat_week, data.except_holiday, out);
  // This second limit is on the occurrences found, not on the days searched.
  if (out.GetCount() > kMaxRepeatDates) ThrowError(kErrRepeatTooLarge);
  return found;
}

DWORD CQScheduleLogic::AddRepeatSchedule(CQScheduleData& data, DWORD creator,
                                         const CQDateTime* when) {
  if (data.member_ids.IsEmpty()) ThrowError(kErrArgMissing);
  CQPtrList<CQDate> dates;
  if (!CheckDateRange(data, dates)) ThrowError(kErrRepeatNoDate);
  CQDWordArray ids;
  for (CQPosition pos = dates.GetHeadPosition(); pos != nullptr;) {
    data.date.Assign(*dates.GetNext(pos));
    ids.Add(AddSchedule(data, creator, when));
  }
  // Linking waits until all entries exist, because each link stores the id of its neighbour.
  CQObject* previous = nullptr;
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQObject* occurrence = RequireOccurrence(ids.GetAt(i));
    if (previous != nullptr) JoinOccurrences(previous, occurrence);
    previous = occurrence;
  }
  // There is at least one id here, since an empty expansion has thrown above.
  data.sid = ids.GetAt(0);
  return data.sid;
}

// Compares only the fields the stored kind of repeat uses, so a differing RepeatDay in a weekly
// rule does not count. The range is left out on purpose of the test: a change of range alone
// returns 0 and goes to ModifyRange.
int CQScheduleLogic::IsRepeatRuleChanged(CQObject* entry,
                                         const CQScheduleData& data) {
  int repeat = GetLongProperty(entry, "Repeat", 0);
  if (repeat != data.repeat ||
      GetLongProperty(entry, "ExceptHoliday", 0) != data.except_holiday) {
    return 1;
  }
  if ((repeat == 2 || repeat == 4) &&
      GetLongProperty(entry, "RepeatWDay", 0) != data.repeat_wday) {
    return 1;
  }
  if (repeat == 4 &&
      GetLongProperty(entry, "RepeatWeek", 0) != data.repeat_week) {
    return 1;
  }
  return repeat == 3 &&
         GetLongProperty(entry, "RepeatDay", 0) != data.repeat_day;
}

void CQScheduleLogic::ModifyRepeatSchedule(CQObject* entry,
                                           CQScheduleData& data, int scope) {
  if (scope == 0) {
    // UnlinkOccurrence runs while the entry still carries PrevID and NextID; the loop below
    // deletes both along with the rule, leaving a single entry.
    UnlinkOccurrence(entry);
    for (const char* name : kRuleProperties) DeleteProperty(entry, name);
    data.repeat = 0;
    UpdateSchedule(entry, data);
    return;
  }
  // The new range is checked whole (real dates, its size) before any walk.
  CQPtrList<CQDate> dates;
  CheckDateRange(data, dates);
  CQObject* first = entry;
  if (scope == 1) {
    first = FindCutOccurrence(entry, data.repeat_begin);
    const CQDate* first_date = GetDateProperty(first, "Date");
    if (first_date == nullptr) ThrowError(kErrRecordUnavailable);
    CQDate cut;
    cut.Assign(*first_date);
    // The cut is the earlier of the first changed occurrence and the new begin. With the
    // occurrence on 10 June and a begin of 8 June, the earlier series is ended before 8 June, so
    // the two do not overlap.
    if (data.repeat_begin.Compare(cut) < 0) cut.Assign(data.repeat_begin);
    CQObject* prev = FindScheduleById(GetDWordProperty(first, "PrevID", 0), 1);
    if (prev != nullptr) {
      DeleteProperty(prev, "NextID");
      EndSeriesBefore(prev, cut);
    }
    DeleteProperty(first, "PrevID");
  } else {
    // The callback overwrites first at each step back, so the earliest entry of the chain remains;
    // with no earlier entry, first stays the given one.
    ForEachLinked(entry, "PrevID", [&](CQObject* earlier) { first = earlier; });
  }
  DWORD creator = GetDWordProperty(first, "CUID", 0);
  const CQDateTime* stored = GetDateTimeProperty(first, "CDT");
  CQDateTime created;
  // The creation time is copied because first is itself updated before later additions use the
  // value.
  if (stored != nullptr) created.Assign(*stored);
  const CQDateTime* when = stored != nullptr ? &created : nullptr;
  if (IsRepeatRuleChanged(first, data)) {
    ModifyWholeRule(first, data, creator, when);
  } else {
    ModifyRange(entry, first, data, creator, when);
  }
}

// ---- Helpers of a series change ----

CQObject* CQScheduleLogic::FindCutOccurrence(CQObject* entry,
                                             const CQDate& begin) {
  // Walks back from the entry to the earliest occurrence not before begin. For entries on 1, 8, 15
  // and 22 June, starting from the 22nd with a begin of the 10th, the result is the 15th. The stop
  // flag makes the callback ignore the remaining steps once an earlier or undated entry is met.
  CQObject* cut = entry;
  int stop = 0;
  ForEachLinked(entry, "PrevID", [&](CQObject* earlier) {
    const CQDate* date = GetDateProperty(earlier, "Date");
    if (stop || date == nullptr || date->Compare(begin) < 0) {
      stop = 1;
      return;
    }
    cut = earlier;
  });
  return cut;
}

void CQScheduleLogic::JoinOccurrences(CQObject* first, CQObject* second) {
  SetDWordProperty(first, "NextID", GetObjectID(second));
  SetDWordProperty(second, "PrevID", GetObjectID(first));
}

CQObject* CQScheduleLogic::RequireOccurrence(DWORD id) {
  CQObject* occurrence = FindScheduleById(id, 1);
  if (occurrence == nullptr) ThrowError(kErrRecordUnavailable);
  return occurrence;
}

// Puts an occurrence on the date, reusing the front entry of aside if there is one and adding a
// new entry otherwise. A reused id leaves aside, so the caller will not delete it later. Joining
// the result to its neighbours is left to the caller.
CQObject* CQScheduleLogic::PlaceOccurrence(CQScheduleData& data,
                                           const CQDate& date,
                                           CQDWordArray& aside, DWORD creator,
                                           const CQDateTime* when) {
  data.date.Assign(date);
  if (aside.IsEmpty()) {
    return RequireOccurrence(AddSchedule(data, creator, when));
  }
  data.sid = aside.GetAt(0);
  aside.RemoveAt(0);
  CQObject* occurrence = RequireOccurrence(data.sid);
  UpdateSchedule(occurrence, data);
  return occurrence;
}

// Gives the n-th stored entry the n-th new date. With five entries and three dates, the first
// three move and the last two are deleted; with more dates than entries, the rest are added.
void CQScheduleLogic::ModifyWholeRule(CQObject* first, CQScheduleData& data,
                                      DWORD creator, const CQDateTime* when) {
  CQPtrList<CQDate> dates;
  if (!CheckDateRange(data, dates)) ThrowError(kErrRepeatNoDate);
  DWORD first_id = GetObjectID(first);
  CQObject* cursor = first;
  CQObject* previous = nullptr;
  // Stays empty, so PlaceOccurrence adds a new entry each time it is called here.
  CQDWordArray none;
  for (CQPosition pos = dates.GetHeadPosition(); pos != nullptr;) {
    const CQDate& date = *dates.GetNext(pos);
    CQObject* handled;
    if (cursor != nullptr) {
      // The next id is read first, because NextID is deleted below and set again only when another
      // occurrence follows.
      DWORD next_id = GetDWordProperty(cursor, "NextID", 0);
      data.sid = GetObjectID(cursor);
      data.date.Assign(date);
      UpdateSchedule(cursor, data);
      DeleteProperty(cursor, "NextID");
      handled = cursor;
      cursor = FindScheduleById(next_id, 1);
    } else {
      handled = PlaceOccurrence(data, date, none, creator, when);
    }
    if (previous != nullptr) JoinOccurrences(previous, handled);
    previous = handled;
  }
  while (cursor != nullptr) {
    DWORD next_id = GetDWordProperty(cursor, "NextID", 0);
    DeleteEntry(cursor);
    cursor = FindScheduleById(next_id, 1);
  }
  data.sid = first_id;
}

// Keeps entries whose dates lie in the new range, and expands the rule only for the parts the old
// range did not cover. A date inside the old range that has no entry therefore stays without one.
void CQScheduleLogic::ModifyRange(CQObject* entry, CQObject* first,
                                  CQScheduleData& data, DWORD creator,
                                  const CQDateTime* when) {
  const CQDate& begin = data.repeat_begin;
  const CQDate& end = data.repeat_end;
  CQPtrList<CQDate> head;
  CQPtrList<CQDate> tail;
  const CQDate* stored_begin = GetDateProperty(first, "RepeatBegin");
  const CQDate* stored_end = GetDateProperty(first, "RepeatEnd");
  // For a stored range of 10 to 20 June and a new one of 5 to 25 June, head covers the 5th to the
  // 9th and tail the 21st to the 25th. The caps matter when the ranges do not meet: for a new
  // range of 1 to 5 June, head ends on the 5th, not the 9th.
  if (stored_begin != nullptr && stored_begin->Compare(begin) > 0) {
    CQDate last;
    last.Assign(*stored_begin);
    last.PrevDay();
    if (last.Compare(end) > 0) last.Assign(end);
    ExpandRepeatDates(begin, last, data.repeat, data.repeat_day,
                      data.repeat_wday, data.repeat_week, data.except_holiday,
                      head);
  }
  if (stored_end != nullptr && stored_end->Compare(end) < 0) {
    CQDate from;
    from.Assign(*stored_end);
    from.NextDay();
    if (from.Compare(begin) < 0) from.Assign(begin);
    ExpandRepeatDates(from, end, data.repeat, data.repeat_day, data.repeat_wday,
                      data.repeat_week, data.except_holiday, tail);
  }
  // Walk the stored chain: keep the dates inside the range, set the rest
  // aside for reuse.
  DWORD entry_id = GetObjectID(entry);
  CQDWordArray aside;
  CQObject* kept_first = nullptr;
  CQObject* kept_last = nullptr;
  CQDWordArray seen;
  for (CQObject* cursor = first; cursor != nullptr;) {
    DWORD id = GetObjectID(cursor);
    seen.Add(id);
    const CQDate* stored_date = GetDateProperty(cursor, "Date");
    if (stored_date == nullptr) ThrowError(kErrRecordUnavailable);
    CQDate date;
    date.Assign(*stored_date);
    DWORD next_id = GetDWordProperty(cursor, "NextID", 0);
    if (date.Compare(begin) < 0 || date.Compare(end) > 0) {
      aside.Add(id);
      DeleteProperty(cursor, "PrevID");
    } else {
      data.sid = id;
      data.date.Assign(date);
      UpdateSchedule(cursor, data);
      if (kept_last != nullptr)
        JoinOccurrences(kept_last, cursor);
      else
        DeleteProperty(cursor, "PrevID");
      kept_last = cursor;
      if (kept_first == nullptr) kept_first = cursor;
    }
    DeleteProperty(cursor, "NextID");
    // An id already walked ends the loop, so a chain that points back into itself cannot run
    // forever.
    cursor = seen.Find(next_id) < 0 ? FindScheduleById(next_id, 1) : nullptr;
  }
  // Head is placed from its latest date backwards, each entry going in front of the chain. If
  // nothing was kept, the first one placed is also the chain's end, which the tail loop then
  // continues from.
  for (CQPosition pos = head.GetTailPosition(); pos != nullptr;) {
    CQObject* placed =
        PlaceOccurrence(data, *head.GetPrev(pos), aside, creator, when);
    if (kept_first != nullptr)
      JoinOccurrences(placed, kept_first);
    else
      kept_last = placed;
    kept_first = placed;
  }
  for (CQPosition pos = tail.GetHeadPosition(); pos != nullptr;) {
    CQObject* placed =
        PlaceOccurrence(data, *tail.GetNext(pos), aside, creator, when);
    if (kept_last != nullptr)
      JoinOccurrences(kept_last, placed);
    else
      kept_first = placed;
    kept_last = placed;
  }
  if (kept_first == nullptr) ThrowError(kErrRepeatNoDate);
  // The loops above have overwritten data.sid, so it is set back to the entry the change was asked
  // for. If that entry is among the leftovers deleted here, the first of the chain takes its
  // place.
  data.sid = entry_id;
  for (int i = 0; i < aside.GetCount(); ++i) {
    CQObject* unused = FindScheduleById(aside.GetAt(i), 1);
    if (unused != nullptr) DeleteEntry(unused);
    if (aside.GetAt(i) == entry_id) data.sid = GetObjectID(kept_first);
  }
}
