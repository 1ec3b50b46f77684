// Repeat series: rule expansion, adding a series, and changing it at each
// scope (ids reused in chain order, occurrences added and deleted).
#include <string>
#include <vector>

#include "tests/apps/schedule/schedule_test_support.h"

namespace schedule_test {
namespace {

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
    for (DWORD prev; (prev = logic().GetDWordProperty(entry, "PrevID", 0));) {
      entry = logic().FindScheduleById(prev, 0);
    }
    std::vector<DWORD> ids;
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
  // The stored data of an occurrence, ready to be changed.
  void Load(DWORD id, CQScheduleData& data) {
    data.sid = id;
    ASSERT_TRUE(logic().GetScheduleData(data, 1, 0));
  }
};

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
  changed.repeat_wday = 5;  // Fridays: May 3, 10, 17, 24
  logic().ModifySchedule(changed, 2, nullptr, 0);
  Commit();
  EXPECT_EQ(Chain(ids[0]),
            (std::vector<DWORD>{ids[0], ids[1], ids[2], ids[3]}));
  EXPECT_EQ(logic().FindScheduleById(ids[4], 0), nullptr);
  EXPECT_EQ(DayOf(ids[3]), 24);
  EXPECT_EQ(IndexIds(ann_, "DateIndex", DayKey(29)), std::vector<DWORD>{});
}

TEST_F(ScheduleRepeatTest, ChangeFromTheFourthOccurrenceOn) {
  std::vector<DWORD> ids = Chain(AddDaily(1, 6));
  Commit();
  CQScheduleData data;
  Load(ids[3], data);
  data.subject = "Later";
  data.repeat_begin.Set(2024, 5, 4);
  logic().ModifySchedule(data, 1, nullptr, 0);
  Commit();
  EXPECT_EQ(Chain(ids[0]), (std::vector<DWORD>{ids[0], ids[1], ids[2]}));
  EXPECT_EQ(Chain(ids[3]), (std::vector<DWORD>{ids[3], ids[4], ids[5]}));
  for (int i = 0; i < 6; ++i) {
    CQScheduleData read;
    Load(ids[i], read);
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

}  // namespace
}  // namespace schedule_test
