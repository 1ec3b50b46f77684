// Repeat series: rule expansion, adding a series, and changing it at each
// scope (ids reused in chain order, occurrences added and deleted).
#include <algorithm>
#include <string>
#include <vector>

#include "tests/apps/schedule/schedule_test_support.h"

namespace schedule_test {
namespace {

// AddDaily returns the first id of a new series, Chain turns an id into the list of its series,
// and Load fills the data that a change through ModifySchedule starts from.
class ScheduleRepeatTest : public ScheduleTest {
 protected:
  static CQDate Day(int year, int month, int day) {
    CQDate date;
    date.Set(year, month, day);
    return date;
  }
  // "m/d" of each expanded date.
  std::string Expand(CQDate begin, CQDate end, int repeat, int day, int wday,
                     int week, int except_holiday) {
    CQPtrList<CQDate> dates;
    logic().ExpandRepeatDates(begin, end, repeat, day, wday, week,
                              except_holiday, dates);
    std::string out;
    for (CQPosition pos = dates.GetHeadPosition(); pos != nullptr;) {
      const CQDate* date = dates.GetNext(pos);
      if (!out.empty()) out += " ";
      out += std::to_string(date->month) + "/" + std::to_string(date->day);
    }
    return out;
  }
  // A daily series of Ann on May `first`..`last` 2024.
  DWORD AddDaily(int first, int last) {
    CQScheduleData data;
    Fill(data, first, 9, 0, 10, 0, {ann_});
    data.repeat = 1;
    data.repeat_begin.Set(2024, 5, first);
    data.repeat_end.Set(2024, 5, last);
    return logic().AddRepeatSchedule(data, 0, nullptr);
  }
  // The ids along "NextID" from the first occurrence of the chain of `id`.
  std::vector<DWORD> Chain(DWORD id) {
    CQObject* entry = logic().FindScheduleById(id, 0);
    // PrevID is 0 at the first occurrence, which ends the walk back; so an id from the middle
    // gives the same list as the first one.
    for (DWORD prev; (prev = logic().GetDWordProperty(entry, "PrevID", 0));) {
      entry = logic().FindScheduleById(prev, 0);
    }
    std::vector<DWORD> ids;
    // The last occurrence has NextID 0, and the null returned for id 0 ends the loop. A link to a
    // deleted entry would end it too, so a broken chain shows up as a list that is too short.
    while (entry != nullptr) {
      ids.push_back(logic().GetObjectID(entry));
      entry = logic().FindScheduleById(
          logic().GetDWordProperty(entry, "NextID", 0), 0);
    }
    return ids;
  }
  int DayOf(DWORD id) {
    return logic()
        .GetDateProperty(logic().FindScheduleById(id, 0), "Date")
        ->day;
  }
  // "yy/m/d" of each occurrence along the chain of `id`.
  std::string ChainDates(DWORD id) {
    std::string out;
    for (DWORD occurrence : Chain(id)) {
      const CQDate* date = logic().GetDateProperty(
          logic().FindScheduleById(occurrence, 0), "Date");
      if (!out.empty()) out += " ";
      out += std::to_string(date->year % 100) + "/" +
             std::to_string(date->month) + "/" + std::to_string(date->day);
    }
    return out;
  }
  // The stored data of an occurrence, ready to be changed.
  void Load(DWORD id, CQScheduleData& data) {
    // GetScheduleData reads the entry that data.sid names, so the id goes in first. A failed
    // ASSERT_TRUE leaves only this function, and the calling test goes on with data that was not
    // loaded.
    data.sid = id;
    ASSERT_TRUE(logic().GetScheduleData(data, 1, 0));
  }
};

// The rule codes are 1 daily, 2 weekly on wday, 3 monthly on day and 4 monthly on weekday wday (0
// is Sunday) of the given week; -1 means the last. Day 31 skips months that lack it, while -1
// takes 2/28. The second Tuesday is counted from the 1st: January 7 counts though the range starts
// on the 10th, which gives 1/14 and not 1/21. An end before the begin, or code 0, expands to
// nothing.
TEST_F(ScheduleRepeatTest, Expansion) {
  struct Case {
    const char* name;
    CQDate begin, end;
    int repeat, day, wday, week, except_holiday;
    const char* dates;
  } cases[] = {
      {"last day of month", Day(2025, 1, 1), Day(2025, 4, 30), 3, -1, 0, 0, 0,
       "1/31 2/28 3/31 4/30"},
      {"day 31", Day(2025, 1, 1), Day(2025, 4, 30), 3, 31, 0, 0, 0,
       "1/31 3/31"},
      {"fifth Monday", Day(2025, 1, 1), Day(2025, 6, 30), 4, 0, 1, 5, 0,
       "3/31 6/30"},
      {"last Monday", Day(2025, 1, 1), Day(2025, 3, 31), 4, 0, 1, -1, 0,
       "1/27 2/24 3/31"},
      {"second Tuesday counted from day 1", Day(2025, 1, 10), Day(2025, 2, 28),
       4, 0, 2, 2, 0, "1/14 2/11"},
      {"daily without holidays", Day(2025, 1, 1), Day(2025, 1, 7), 1, 0, 0, 0,
       1, "1/1 1/2 1/3 1/4 1/6 1/7"},
      {"weekly on Wednesday", Day(2025, 1, 1), Day(2025, 1, 15), 2, 0, 3, 0, 0,
       "1/1 1/8 1/15"},
      {"across the year", Day(2024, 12, 30), Day(2025, 1, 2), 1, 0, 0, 0, 0,
       "12/30 12/31 1/1 1/2"},
      {"end before begin", Day(2025, 1, 5), Day(2025, 1, 1), 1, 0, 0, 0, 0, ""},
      {"no rule", Day(2025, 1, 1), Day(2025, 1, 5), 0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.begin, c.end, c.repeat, c.day, c.wday, c.week,
                     c.except_holiday),
              c.dates)
        << c.name;
  }
}

TEST_F(ScheduleRepeatTest, AddingASeries) {
  DWORD first = AddDaily(1, 3);
  Commit();
  std::vector<DWORD> chain = Chain(first);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], first);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DayOf(chain[i]), i + 1);
  EXPECT_EQ(IndexIds(ann_, "TimeIndex", TimeKey(2, 9, 0)),
            std::vector<DWORD>{chain[1]});

  // The end is in May 2024 in each row, so begin_day 3 with end_day 1 gives a range that runs
  // backwards. Impossible dates such as month 13 or May 32 are refused with 405, not carried over
  // into the next month or year.
  struct Case {
    const char* name;
    int begin_month, begin_day, end_day;
    bool members;
    int error;
  } cases[] = {
      {"no members", 5, 1, 3, false, 404},
      {"end before begin", 5, 3, 1, true, 1102},
      {"month 13", 13, 1, 3, true, 405},
      {"May 32", 5, 32, 3, true, 405},
  };
  for (const Case& c : cases) {
    CQScheduleData data;
    Fill(data, 1, -1, -1, -1, -1, {});
    if (c.members) data.member_ids.Add(ann_);
    data.repeat = 1;
    data.repeat_begin.Set(2024, c.begin_month, c.begin_day);
    data.repeat_end.Set(2024, 5, c.end_day);
    EXPECT_EQ(ErrorOf([&] { logic().AddRepeatSchedule(data, 0, nullptr); }),
              c.error)
        << c.name;
    system_.CloseAllDatabases();
  }
}

TEST_F(ScheduleRepeatTest, SubjectOfTheWholeSeriesKeepsEveryId) {
  std::vector<DWORD> before = Chain(AddDaily(1, 4));
  Commit();
  CQScheduleData data;
  Load(before[2], data);
  data.subject = "Renamed";
  // The third occurrence is opened, but scope 2 covers the whole series, so May 1 and 2 are
  // renamed as well. Scope 0 is the one occurrence, and scope 1 is that one and the later ones.
  logic().ModifySchedule(data, 2, nullptr, 0);
  Commit();
  EXPECT_EQ(Chain(before[0]), before);
  for (DWORD id : before) {
    EXPECT_STREQ(
        logic().GetStringProperty(logic().FindScheduleById(id, 0), "Subject"),
        "Renamed");
  }
}

TEST_F(ScheduleRepeatTest, RangeChangesReuseSetAsideIds) {
  std::vector<DWORD> ids = Chain(AddDaily(1, 5));
  Commit();
  // Shorten at both ends: May 1 and May 5 go.
  CQScheduleData data;
  Load(ids[2], data);
  data.repeat_begin.Set(2024, 5, 2);
  data.repeat_end.Set(2024, 5, 4);
  logic().ModifySchedule(data, 2, nullptr, 0);
  Commit();
  // Dates that stay in the range keep their ids: May 2, 3 and 4 still belong to ids[1] to ids[3].
  // The two dropped occurrences are deleted, and the index key of May 5 becomes empty.
  EXPECT_EQ(Chain(ids[1]), (std::vector<DWORD>{ids[1], ids[2], ids[3]}));
  EXPECT_EQ(logic().FindScheduleById(ids[0], 0), nullptr);
  EXPECT_EQ(logic().FindScheduleById(ids[4], 0), nullptr);
  EXPECT_TRUE(IndexIds(ann_, "TimeIndex", TimeKey(5, 9, 0)).empty());

  // Move to May 3-6: May 2 is set aside and reused for May 5, May 6 is new.
  CQScheduleData moved;
  Load(ids[1], moved);
  moved.repeat_begin.Set(2024, 5, 3);
  moved.repeat_end.Set(2024, 5, 6);
  logic().ModifySchedule(moved, 2, nullptr, 0);
  Commit();
  // The chain follows the dates, not the age of the ids: ids[2] on May 3, ids[3] on May 4, the
  // reused ids[1] on May 5, then the entry for May 6. Code that needs date order must follow the
  // links.
  std::vector<DWORD> chain = Chain(ids[2]);
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain[0], ids[2]);
  EXPECT_EQ(chain[1], ids[3]);
  EXPECT_EQ(chain[2], ids[1]);
  std::vector<int> days;
  for (DWORD id : chain) days.push_back(DayOf(id));
  EXPECT_EQ(days, (std::vector<int>{3, 4, 5, 6}));
  // The opened occurrence was reused elsewhere; the data names it still.
  EXPECT_EQ(moved.sid, ids[1]);
  EXPECT_EQ(IndexIds(ann_, "TimeIndex", TimeKey(5, 9, 0)),
            std::vector<DWORD>{ids[1]});
}

TEST_F(ScheduleRepeatTest, WeekdayChangeReexpandsInChainOrder) {
  CQScheduleData data;
  Fill(data, 1, -1, -1, -1, -1, {ann_});
  data.repeat = 2;
  data.repeat_wday = 3;  // Wednesdays: May 1, 8, 15, 22, 29
  data.repeat_begin.Set(2024, 5, 1);
  data.repeat_end.Set(2024, 5, 29);
  std::vector<DWORD> ids = Chain(logic().AddRepeatSchedule(data, 0, nullptr));
  ASSERT_EQ(ids.size(), 5u);
  Commit();
  CQScheduleData changed;
  Load(ids[0], changed);
  // None of these Fridays is an old date, so the ids are handed out by position: May 1 becomes 3,
  // 8 becomes 10, 15 becomes 17 and 22 becomes 24. May 31 lies past the end on May 29, so the
  // fifth id has no date left and is deleted.
  changed.repeat_wday = 5;  // Fridays: May 3, 10, 17, 24
  logic().ModifySchedule(changed, 2, nullptr, 0);
  Commit();
  EXPECT_EQ(Chain(ids[0]),
            (std::vector<DWORD>{ids[0], ids[1], ids[2], ids[3]}));
  EXPECT_EQ(logic().FindScheduleById(ids[4], 0), nullptr);
  EXPECT_EQ(DayOf(ids[3]), 24);
  // The series has no time of day, so it is looked up by day alone in DateIndex instead of
  // TimeIndex.
  EXPECT_EQ(IndexIds(ann_, "DateIndex", DayKey(29)), std::vector<DWORD>{});
}

TEST_F(ScheduleRepeatTest, ChangeFromTheFourthOccurrenceOn) {
  std::vector<DWORD> ids = Chain(AddDaily(1, 6));
  Commit();
  CQScheduleData data;
  Load(ids[3], data);
  data.subject = "Later";
  // The loaded data carries the begin of the whole series, May 1. Scope 1 goes by the begin it is
  // given: left at May 1, the changed part would take in the first three days as well.
  data.repeat_begin.Set(2024, 5, 4);
  logic().ModifySchedule(data, 1, nullptr, 0);
  Commit();
  EXPECT_EQ(Chain(ids[0]), (std::vector<DWORD>{ids[0], ids[1], ids[2]}));
  EXPECT_EQ(Chain(ids[3]), (std::vector<DWORD>{ids[3], ids[4], ids[5]}));
  for (int i = 0; i < 6; ++i) {
    CQScheduleData read;
    Load(ids[i], read);
    // The split shortens the stored range of the earlier part to end on May 3, while the changed
    // part keeps its end on May 6.
    EXPECT_EQ(read.repeat_end.day, i < 3 ? 3 : 6) << i;
    EXPECT_STREQ(read.subject.GetString(), i < 3 ? "Meeting" : "Later") << i;
  }
}

TEST_F(ScheduleRepeatTest, ChangeOfOneOccurrenceMakesASingleEntry) {
  std::vector<DWORD> ids = Chain(AddDaily(1, 3));
  Commit();
  CQScheduleData data;
  Load(ids[1], data);
  data.hour = 15;
  data.end_hour = 16;
  // Scope 0 takes the occurrence out of the series: its neighbours are linked to each other, and
  // it is stored under the same id as a single entry with repeat 0, although the data passed in
  // still holds the rule it was loaded with.
  logic().ModifySchedule(data, 0, nullptr, 0);
  Commit();
  EXPECT_EQ(Chain(ids[0]), (std::vector<DWORD>{ids[0], ids[2]}));
  CQScheduleData read;
  Load(ids[1], read);
  EXPECT_EQ(read.repeat, 0);
  EXPECT_EQ(read.hour, 15);
  EXPECT_EQ(Chain(ids[1]), std::vector<DWORD>{ids[1]});
  EXPECT_EQ(IndexIds(ann_, "TimeIndex", TimeKey(2, 15, 0)),
            std::vector<DWORD>{ids[1]});
}

// Series stored over 2024 and 2025 (Sundays are the test site's holidays),
// read back along their chains.
TEST_F(ScheduleRepeatTest, SeriesOver2024And2025) {
  // Holidays are dropped, not moved to another day: September 15, 2024 and June 15, 2025 are
  // Sundays and are missing from the monthly row. The last day follows the month, 24/2/29 but
  // 25/2/28. The weekly row begins on Sunday, December 1, so its first Thursday is December 5.
  struct Case {
    const char* name;
    CQDate begin, end;
    int repeat, day, wday, week, except_holiday;
    const char* dates;
  } cases[] = {
      {"daily over the leap day", Day(2024, 2, 26), Day(2024, 3, 2), 1, 0, 0, 0,
       0, "24/2/26 24/2/27 24/2/28 24/2/29 24/3/1 24/3/2"},
      {"daily over the year end without Sundays", Day(2024, 12, 26),
       Day(2025, 1, 6), 1, 0, 0, 0, 1,
       "24/12/26 24/12/27 24/12/28 24/12/30 24/12/31 25/1/1 25/1/2 25/1/3 "
       "25/1/4 25/1/6"},
      {"weekly on Thursday over the year end", Day(2024, 12, 1),
       Day(2025, 2, 28), 2, 0, 4, 0, 0,
       "24/12/5 24/12/12 24/12/19 24/12/26 25/1/2 25/1/9 25/1/16 25/1/23 "
       "25/1/30 25/2/6 25/2/13 25/2/20 25/2/27"},
      {"monthly on the 15th without Sundays", Day(2024, 1, 1),
       Day(2025, 12, 31), 3, 15, 0, 0, 1,
       "24/1/15 24/2/15 24/3/15 24/4/15 24/5/15 24/6/15 24/7/15 24/8/15 "
       "24/10/15 24/11/15 25/1/15 25/2/15 25/3/15 25/4/15 25/5/15 25/7/15 "
       "25/8/15 25/9/15 25/10/15 25/11/15 25/12/15"},
      {"monthly on day 31", Day(2024, 1, 1), Day(2025, 12, 31), 3, 31, 0, 0, 0,
       "24/1/31 24/3/31 24/5/31 24/7/31 24/8/31 24/10/31 24/12/31 25/1/31 "
       "25/3/31 25/5/31 25/7/31 25/8/31 25/10/31 25/12/31"},
      {"monthly on the last day", Day(2024, 1, 1), Day(2025, 12, 31), 3, -1, 0,
       0, 0,
       "24/1/31 24/2/29 24/3/31 24/4/30 24/5/31 24/6/30 24/7/31 24/8/31 "
       "24/9/30 24/10/31 24/11/30 24/12/31 25/1/31 25/2/28 25/3/31 25/4/30 "
       "25/5/31 25/6/30 25/7/31 25/8/31 25/9/30 25/10/31 25/11/30 25/12/31"},
      {"second Tuesday", Day(2024, 1, 1), Day(2025, 12, 31), 4, 0, 2, 2, 0,
       "24/1/9 24/2/13 24/3/12 24/4/9 24/5/14 24/6/11 24/7/9 24/8/13 24/9/10 "
       "24/10/8 24/11/12 24/12/10 25/1/14 25/2/11 25/3/11 25/4/8 25/5/13 "
       "25/6/10 25/7/8 25/8/12 25/9/9 25/10/14 25/11/11 25/12/9"},
      {"last Friday", Day(2024, 1, 1), Day(2025, 12, 31), 4, 0, 5, -1, 0,
       "24/1/26 24/2/23 24/3/29 24/4/26 24/5/31 24/6/28 24/7/26 24/8/30 "
       "24/9/27 24/10/25 24/11/29 24/12/27 25/1/31 25/2/28 25/3/28 25/4/25 "
       "25/5/30 25/6/27 25/7/25 25/8/29 25/9/26 25/10/31 25/11/28 25/12/26"},
      {"fifth Sunday", Day(2024, 1, 1), Day(2025, 12, 31), 4, 0, 0, 5, 0,
       "24/3/31 24/6/30 24/9/29 24/12/29 25/3/30 25/6/29 25/8/31 25/11/30"},
  };
  for (const Case& c : cases) {
    CQScheduleData data;
    Fill(data, 1, -1, -1, -1, -1, {ann_});
    data.repeat = c.repeat;
    data.repeat_day = c.day;
    data.repeat_wday = c.wday;
    data.repeat_week = c.week;
    data.except_holiday = c.except_holiday;
    data.repeat_begin.Assign(c.begin);
    data.repeat_end.Assign(c.end);
    DWORD first = logic().AddRepeatSchedule(data, 0, nullptr);
    Commit();
    EXPECT_EQ(ChainDates(first), c.dates) << c.name;
  }
  // Only holidays: no date at all.
  CQScheduleData sundays;
  Fill(sundays, 1, -1, -1, -1, -1, {ann_});
  sundays.repeat = 2;
  sundays.repeat_wday = 0;
  sundays.except_holiday = 1;
  sundays.repeat_begin.Set(2024, 1, 1);
  sundays.repeat_end.Set(2025, 12, 31);
  // ExpandRepeatDates leaves its list empty when no date fits; AddRepeatSchedule turns that into
  // an error rather than returning an id.
  EXPECT_EQ(ErrorOf([&] { logic().AddRepeatSchedule(sundays, 0, nullptr); }),
            kErrRepeatNoDate);
}

// From January 1, 2024 a daily rule may give 1000 dates: 366 + 365 days to the end of 2025 and 269
// more reach September 26, 2026. Monthly on the 1st gives 10 * 12 = 120 dates up to the end of
// 2033; one day further is refused, although it would add just one date.
TEST_F(ScheduleRepeatTest, RangeAndDatesAreBounded) {
  struct Case {
    const char* name;
    CQDate end;
    int repeat;
    int error;
    int dates;
  } cases[] = {
      {"1000 days", Day(2026, 9, 26), 1, 0, 1000},
      {"1001 days", Day(2026, 9, 27), 1, kErrRepeatTooLarge, 0},
      {"ten years of months", Day(2033, 12, 31), 3, 0, 120},
      {"one day more", Day(2034, 1, 1), 3, kErrRepeatTooLarge, 0},
      {"year 9999", Day(9999, 12, 31), 3, kErrRepeatTooLarge, 0},
  };
  for (const Case& c : cases) {
    CQScheduleData data;
    Fill(data, 1, -1, -1, -1, -1, {ann_});
    data.repeat = c.repeat;
    data.repeat_day = 1;
    data.repeat_begin.Set(2024, 1, 1);
    data.repeat_end.Assign(c.end);
    CQPtrList<CQDate> dates;
    EXPECT_EQ(ErrorOf([&] { logic().CheckDateRange(data, dates); }), c.error)
        << c.name;
    if (c.error == 0) {
      EXPECT_EQ(dates.GetCount(), c.dates) << c.name;
    }
  }
  // Adding and changing refuse it before anything is stored.
  std::vector<DWORD> ids = Chain(AddDaily(1, 3));
  Commit();
  CQScheduleData data;
  Load(ids[1], data);
  data.repeat_end.Set(2099, 1, 1);
  EXPECT_EQ(ErrorOf([&] { logic().ModifySchedule(data, 2, nullptr, 0); }),
            kErrRepeatTooLarge);
  Discard();
  EXPECT_EQ(Chain(ids[0]), ids);
  EXPECT_EQ(ErrorOf([&] { logic().AddRepeatSchedule(data, 0, nullptr); }),
            kErrRepeatTooLarge);
}

// A change of an occurrence and the later ones whose new range begins
// before or after that occurrence: every date is in exactly one part.
TEST_F(ScheduleRepeatTest, ChangeOfTheRestWithAnotherBegin) {
  // The earlier part ends the day before the opened day or the new begin, whichever comes first.
  // Opened on May 4 with begin May 2, it keeps May 1 alone; opened on May 3 with begin May 5, it
  // keeps May 1 and 2, and May 3 and 4 get no entry.
  struct Case {
    const char* name;
    int opened;       // index of the occurrence opened (May 1-6)
    int new_begin;    // the day the changed part begins
    int earlier;      // occurrences left in the earlier part
    int earlier_end;  // its RepeatEnd
    std::vector<int> later_days;
  } cases[] = {
      {"begin on the occurrence", 3, 4, 3, 3, {4, 5, 6}},
      {"begin two days before it", 3, 2, 1, 1, {2, 3, 4, 5, 6}},
      {"begin before the series", 3, 1, 0, 0, {1, 2, 3, 4, 5, 6}},
      {"begin after it", 2, 5, 2, 2, {5, 6}},
  };
  for (const Case& c : cases) {
    std::vector<DWORD> ids = Chain(AddDaily(1, 6));
    Commit();
    CQScheduleData data;
    Load(ids[c.opened], data);
    data.subject = "Later";
    data.repeat_begin.Set(2024, 5, c.new_begin);
    logic().ModifySchedule(data, 1, nullptr, 0);
    Commit();
    if (c.earlier > 0) {
      std::vector<DWORD> earlier(ids.begin(), ids.begin() + c.earlier);
      EXPECT_EQ(Chain(ids[0]), earlier) << c.name;
      CQScheduleData first;
      Load(ids[0], first);
      EXPECT_EQ(first.repeat_end.day, c.earlier_end) << c.name;
      EXPECT_STREQ(first.subject.GetString(), "Meeting") << c.name;
    }
    std::vector<int> later;
    CQScheduleData opened;
    opened.sid = data.sid;
    ASSERT_TRUE(logic().GetScheduleData(opened, 0, 0)) << c.name;
    EXPECT_STREQ(opened.subject.GetString(), "Later") << c.name;
    for (DWORD id : Chain(data.sid)) later.push_back(DayOf(id));
    EXPECT_EQ(later, c.later_days) << c.name;
    // One entry a day in Ann's index, none on a dropped day.
    for (int day = 1; day <= 6; ++day) {
      bool kept = day <= c.earlier ||
                  std::find(later.begin(), later.end(), day) != later.end();
      // A count of 1 shows that the two parts do not both hold the day; 2 would mean an entry left
      // over from the old series.
      EXPECT_EQ(IndexIds(ann_, "TimeIndex", TimeKey(day, 9, 0)).size(),
                kept ? 1u : 0u)
          << c.name << " May " << day;
    }
    // The counts above look at Ann's whole index, so the six days must be empty again before the
    // next row. An id whose day was dropped may find no entry, hence the null test.
    for (DWORD id : ids) {
      CQObject* entry = logic().FindScheduleById(id, 1);
      if (entry != nullptr) logic().DeleteSchedule(id, nullptr, 0);
    }
    Commit();
  }
}

TEST_F(ScheduleRepeatTest, LeavingFromAnOccurrenceOnSplitsTheRange) {
  CQScheduleData data;
  Fill(data, 1, 9, 0, 10, 0, {ann_, bob_});
  data.repeat = 1;
  data.repeat_begin.Set(2024, 5, 1);
  data.repeat_end.Set(2024, 5, 4);
  std::vector<DWORD> ids = Chain(logic().AddRepeatSchedule(data, 0, nullptr));
  Commit();
  // The last argument 1 means from this occurrence on: the series falls into May 1-2 and May 3-4,
  // and each occurrence then carries the range of its own part.
  logic().LeaveSchedule(ids[2], nullptr, 1);
  Commit();
  for (int i = 0; i < 4; ++i) {
    CQScheduleData read;
    Load(ids[i], read);
    EXPECT_EQ(read.repeat_begin.day, i < 2 ? 1 : 3) << i;
    EXPECT_EQ(read.repeat_end.day, i < 2 ? 2 : 4) << i;
  }
  // A whole-series change of the earlier part re-expands its own range
  // only: Bob keeps one entry a day.
  Login(bob_);
  CQScheduleData earlier;
  Load(ids[0], earlier);
  // The rule changes but the dates do not: a daily repeat ignores the weekday, and May 1 to 4,
  // 2024 run from Wednesday to Saturday, so no Sunday drops out. With a range still ending on May
  // 4, the re-expansion would put a second entry for Bob on May 3 and 4.
  earlier.repeat_wday = 0;
  earlier.except_holiday = 1;
  logic().ModifySchedule(earlier, 2, nullptr, 0);
  Commit();
  for (int day = 1; day <= 4; ++day) {
    EXPECT_EQ(IndexIds(bob_, "TimeIndex", TimeKey(day, 9, 0)).size(), 1u)
        << "May " << day;
  }
}

}  // namespace
}  // namespace schedule_test
