/*
 * Checks calendar arithmetic, field-by-field ordering, text parsing and conversion between local
 * time and seconds since 1970. The Make helpers build records without refusing bad values, and the
 * Text() overloads turn records into strings, so a whole record can be compared at once and shown
 * in a failure message. Conversions depend on the process-wide TZ variable, so those tests use the
 * LocalTimeTest fixture, which sets a zone and puts the old one back.
 */
#include "base/date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The result of Set() is dropped on purpose: it stores the fields even when it returns 0, so
// tables can hold dates such as 2023-02-29.
CQDate MakeDate(int year, int month, int day) {
  CQDate date;
  date.Set(year, month, day);
  return date;
}

// The fields are assigned without a range check, which lets the tests build 24:00:00 or a time
// with 150 seconds.
CQTime MakeTime(int hour, int minute, int second) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

// CQDateTime has both a CQDate and a CQTime part; the qualified calls fill one part each.
CQDateTime MakeDateTime(int year, int month, int day, int hour, int minute,
                        int second) {
  CQDateTime date_time;
  date_time.CQDate::Assign(MakeDate(year, month, day));
  date_time.CQTime::Assign(MakeTime(hour, minute, second));
  return date_time;
}

std::string Text(const CQDate& date) {
  char buffer[64];
  snprintf(buffer, sizeof(buffer), "%d-%02d-%02d", date.year, date.month,
           date.day);
  return buffer;
}

// The cast selects the CQDate overload. Without it the call would pick this function again and
// recurse without end.
std::string Text(const CQDateTime& date_time) {
  char buffer[64];
  snprintf(buffer, sizeof(buffer), "%s %02d:%02d:%02d",
           Text(static_cast<const CQDate&>(date_time)).c_str(), date_time.hour,
           date_time.minute, date_time.second);
  return buffer;
}

TEST(DateTest, NewRecordsAreNull) {
  CQDate date;
  CQDateTime date_time;
  EXPECT_TRUE(date.IsNull());
  EXPECT_FALSE(date.IsValid());
  // A new record holds -1 in its fields. The sign counts toward the width of %02d, so -1 prints as
  // "-1" with no zero in front.
  EXPECT_EQ(Text(date_time), "-1--1--1 -1:-1:-1");
  EXPECT_FALSE(date_time.IsValid());
}

// A century year is a leap year only if 400 divides it, hence 29 days for February 2000 but 28 for
// 1900 and 2100. A month outside 1 to 12 gives -1.
TEST(DateTest, DaysInMonthFollowsGregorianLeapYears) {
  struct Case {
    int year, month, days;
  } cases[] = {
      {1900, 2, 28},  {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28},
      {2100, 2, 28},  {2024, 1, 31}, {2024, 4, 30}, {2024, 12, 31},
      {2024, 13, -1}, {2024, 0, -1},
  };
  for (const Case& c : cases) {
    CQDate date;
    date.year = c.year;
    date.month = c.month;
    date.day = 1;
    EXPECT_EQ(date.GetDaysInMonth(), c.days) << c.year << "-" << c.month;
  }
}

TEST(DateTest, SetStoresFieldsEvenWhenInvalid) {
  CQDate date;
  // The former date is overwritten even on failure, so a caller that needs it must keep a copy.
  EXPECT_EQ(date.Set(2023, 2, 29), 0);
  EXPECT_EQ(Text(date), "2023-02-29");
  EXPECT_FALSE(date.IsValid());
  EXPECT_EQ(date.Set(2024, 2, 29), 1);
  EXPECT_EQ(date.Set(2024, 4, 0), 0);
}

TEST(DateTest, DayOfWeek) {
  // Weekdays count from Sunday as 0. From Monday 1900-01-01 to 1900-03-01 are 31 + 28 = 59 days,
  // and 59 % 7 = 3, so the weekday is 1 + 3 = 4; a leap day wrongly given to 1900 would make it 5.
  // Invalid dates give -1.
  struct Case {
    int year, month, day, weekday;
  } cases[] = {
      {2000, 1, 1, 6},   {2024, 3, 1, 5},   {1900, 1, 1, 1},
      {1900, 3, 1, 4},   {2024, 2, 29, 4},  {1970, 1, 1, 4},
      {2023, 12, 31, 0}, {2023, 2, 29, -1}, {2024, 13, 1, -1},
  };
  for (const Case& c : cases) {
    CQDate date;
    date.Set(c.year, c.month, c.day);
    EXPECT_EQ(date.GetDayOfWeek(), c.weekday) << Text(date);
  }
}

// Walking day by day through several leap and non-leap years, every step
// moves the weekday by one and the date by one valid day.
TEST(DateTest, NextDayAndPrevDayWalkTheCalendar) {
  // Starting just before 1900 takes the walk through 1900, which has no leap day, and 2000, which
  // has one.
  CQDate date = MakeDate(1899, 12, 25);
  int days = 0;
  // The checks in this loop are ASSERTs because they leave the test at the first bad step; with
  // EXPECT, a date that stopped moving would keep the loop running forever.
  while (date.year < 2030) {
    CQDate before = date;
    date.NextDay();
    ++days;
    ASSERT_TRUE(date.IsValid()) << Text(before);
    ASSERT_GT(date.Compare(before), 0) << Text(before);
    ASSERT_EQ(date.GetDayOfWeek(), (before.GetDayOfWeek() + 1) % 7)
        << Text(date);
    CQDate back = date;
    back.PrevDay();
    ASSERT_EQ(back.Compare(before), 0) << Text(date);
  }
  // 1899-12-25 .. 2030-01-01: 7 days, then 130 years with 32 leap days
  // (1904 .. 2028, without 1900).
  EXPECT_EQ(days, 7 + 130 * 365 + 32);
}

TEST(DateTest, StepsAcrossMonthAndYearEnds) {
  enum Step { kPrev, kNext, kAdd, kNextMonth };
  // From 2024-02-25, four days reach 02-29 and six more reach 03-06, ten in all. From 2024-01-01
  // it takes 366 days to reach the next New Year, as 2024 is a leap year. kNextMonth goes to the
  // first of the following month, so 01-31 becomes 02-01 and does not run into a missing 02-31.
  struct Case {
    CQDate from;
    Step step;
    // Read for kAdd alone; it may be negative.
    int n;
    const char* expected;
  } cases[] = {
      {MakeDate(2024, 3, 1), kPrev, 0, "2024-02-29"},
      {MakeDate(2000, 3, 1), kPrev, 0, "2000-02-29"},
      {MakeDate(1900, 3, 1), kPrev, 0, "1900-02-28"},
      {MakeDate(2024, 1, 1), kPrev, 0, "2023-12-31"},
      {MakeDate(2024, 5, 1), kPrev, 0, "2024-04-30"},
      {MakeDate(2023, 12, 31), kNext, 0, "2024-01-01"},
      {MakeDate(1900, 2, 28), kNext, 0, "1900-03-01"},
      {MakeDate(2000, 2, 28), kNext, 0, "2000-02-29"},
      {MakeDate(2024, 2, 29), kNext, 0, "2024-03-01"},
      {MakeDate(2024, 2, 25), kAdd, 10, "2024-03-06"},
      {MakeDate(2024, 3, 6), kAdd, -10, "2024-02-25"},
      {MakeDate(2023, 12, 25), kAdd, 10, "2024-01-04"},
      {MakeDate(2024, 1, 1), kAdd, 366, "2025-01-01"},
      {MakeDate(2024, 1, 1), kAdd, 0, "2024-01-01"},
      {MakeDate(2024, 12, 15), kNextMonth, 0, "2025-01-01"},
      {MakeDate(2024, 1, 31), kNextMonth, 0, "2024-02-01"},
      // An invalid date never moves.
      {MakeDate(2023, 2, 29), kPrev, 0, "2023-02-29"},
      {MakeDate(2023, 2, 29), kNext, 0, "2023-02-29"},
      {MakeDate(2023, 2, 29), kAdd, 10, "2023-02-29"},
      {MakeDate(2023, 13, 1), kNextMonth, 0, "2023-13-01"},
  };
  for (const Case& c : cases) {
    // The step changes a copy, so the failure message can still show the starting date.
    CQDate date = c.from;
    switch (c.step) {
      case kPrev:
        date.PrevDay();
        break;
      case kNext:
        date.NextDay();
        break;
      case kAdd:
        date.AddDays(c.n);
        break;
      case kNextMonth:
        date.NextMonth();
        break;
    }
    EXPECT_EQ(Text(date), c.expected) << Text(c.from) << " step " << c.step;
  }
}

TEST(DateTest, CompareOrdersFieldByField) {
  // The most significant field that differs decides: 2024-01-01 00:00:00 is above 2023-12-31
  // 23:59:59 although its later fields are all smaller. A new record, with -1 as its year, sorts
  // below year 0.
  struct Case {
    CQDateTime a, b;
    int sign;
  } cases[] = {
      {MakeDateTime(2024, 1, 1, 0, 0, 0),
       MakeDateTime(2023, 12, 31, 23, 59, 59), 1},
      {MakeDateTime(2024, 2, 1, 0, 0, 0), MakeDateTime(2024, 1, 31, 0, 0, 0),
       1},
      {MakeDateTime(2024, 2, 1, 0, 0, 0), MakeDateTime(2024, 2, 2, 0, 0, 0),
       -1},
      {MakeDateTime(2024, 2, 1, 9, 0, 0), MakeDateTime(2024, 2, 1, 10, 0, 0),
       -1},
      {MakeDateTime(2024, 2, 1, 9, 30, 0), MakeDateTime(2024, 2, 1, 9, 29, 59),
       1},
      {MakeDateTime(2024, 2, 1, 9, 30, 1), MakeDateTime(2024, 2, 1, 9, 30, 0),
       1},
      {MakeDateTime(2024, 2, 1, 9, 30, 1), MakeDateTime(2024, 2, 1, 9, 30, 1),
       0},
      {CQDateTime(), MakeDateTime(0, 1, 1, 0, 0, 0), -1},
  };
  // Reduces a result to -1, 0 or 1, so the test relies on the sign of Compare() and not on its
  // size.
  auto sign = [](int n) { return (n > 0) - (n < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(c.a.Compare(c.b)), c.sign)
        << Text(c.a) << " vs " << Text(c.b);
    EXPECT_EQ(sign(c.b.Compare(c.a)), -c.sign)
        << Text(c.b) << " vs " << Text(c.a);
    // The time may decide only between equal dates, so combining the two base comparisons in this
    // order must agree with the full one.
    int date_sign = sign(c.a.CQDate::Compare(c.b));
    int time_sign = sign(c.a.CQTime::Compare(c.b));
    EXPECT_EQ(date_sign != 0 ? date_sign : time_sign, c.sign) << Text(c.a);
  }
}

TEST(TimeTest, AddCarriesSecondsAndMinutesButNotHours) {
  // For 23:50:50 plus 0:20:20, 70 seconds leave 10 and carry 1, then 71 minutes leave 11 and carry
  // 1, and the hour becomes 24 without wrapping to 0. The last row carries more than one: 30 + 150
  // = 180 seconds make 3 minutes.
  struct Case {
    CQTime a, b;
    int hour, minute, second;
  } cases[] = {
      {MakeTime(23, 50, 50), MakeTime(0, 20, 20), 24, 11, 10},
      {MakeTime(0, 59, 59), MakeTime(0, 0, 1), 1, 0, 0},
      {MakeTime(10, 0, 0), MakeTime(2, 30, 0), 12, 30, 0},
      {MakeTime(0, 0, 30), MakeTime(0, 0, 150), 0, 3, 0},
  };
  for (const Case& c : cases) {
    CQTime sum = c.a;
    sum.Add(c.b);
    EXPECT_EQ(sum.hour, c.hour);
    EXPECT_EQ(sum.minute, c.minute);
    EXPECT_EQ(sum.second, c.second);
  }
}

TEST(TimeTest, IsValidBounds) {
  EXPECT_TRUE(MakeTime(0, 0, 0).IsValid());
  EXPECT_TRUE(MakeTime(23, 59, 59).IsValid());
  EXPECT_FALSE(MakeTime(24, 0, 0).IsValid());
  EXPECT_FALSE(MakeTime(0, 60, 0).IsValid());
  EXPECT_FALSE(MakeTime(0, 0, -1).IsValid());
  // Both halves must be valid: here the date is good and the hour is not, and in the next line it
  // is the other way round.
  EXPECT_FALSE(MakeDateTime(2024, 2, 29, 24, 0, 0).IsValid());
  EXPECT_FALSE(MakeDateTime(2023, 2, 29, 0, 0, 0).IsValid());
}

TEST(DateTest, ParseYmdText) {
  // The first eight characters must be digits that form a real date, and what follows them is
  // ignored. Null and short texts are refused.
  struct Case {
    const char* text;
    int result;
    const char* date;
  } cases[] = {
      {"20240131", 1, "2024-01-31"},
      {"20240131 and more", 1, "2024-01-31"},
      {"20000229", 1, "2000-02-29"},
      {"20240230", 0, nullptr},
      {"19000229", 0, nullptr},
      {"2024013", 0, nullptr},
      {"", 0, nullptr},
      {nullptr, 0, nullptr},
      {"2024a131", 0, nullptr},
      {"2024-1-31", 0, nullptr},
      {"20241301", 0, nullptr},
  };
  for (const Case& c : cases) {
    // A refused text must leave the target alone, which this unrelated date makes visible.
    CQDate out = MakeDate(1999, 9, 9);
    EXPECT_EQ(ParseYmdText(&out, c.text), c.result)
        << (c.text ? c.text : "null");
    EXPECT_EQ(Text(out), c.result ? c.date : "1999-09-09");
  }
}

// Runs a test in a fixed time zone and restores the process's zone after it.
class LocalTimeTest : public ::testing::Test {
 protected:
  // Relies on UseZone() having run, as that fills the saved values. TZ is removed again if it did
  // not exist before, and tzset() makes the C library take up the change.
  void TearDown() override {
    if (had_zone_)
      setenv("TZ", saved_zone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  void UseZone(const char* zone) {
    // The old value is copied before setenv(), which may make the pointer from getenv() invalid. A
    // test may switch zones several times, but the first call alone saves, so the process's own
    // zone is not replaced by a test zone.
    const char* old = getenv("TZ");
    if (!zone_saved_) {
      had_zone_ = old != nullptr;
      if (old != nullptr) saved_zone_ = old;
      zone_saved_ = true;
    }
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool zone_saved_ = false;
  // Tells a TZ that was not set from one that was set but empty.
  bool had_zone_ = false;
  std::string saved_zone_;
};

TEST_F(LocalTimeTest, ConvertsWithTheZoneOffset) {
  // POSIX zone strings count hours west of UTC as positive, so JST-9 lies nine hours east and
  // second 0 reads as 09:00.
  UseZone("JST-9");
  EXPECT_EQ(Text(CQDateTime(0)), "1970-01-01 09:00:00");
  EXPECT_EQ(Text(CQDateTime(951782400)), "2000-02-29 09:00:00");
  EXPECT_EQ(MakeDateTime(1970, 1, 1, 9, 0, 0).ToTime64(), 0);
  UseZone("UTC0");
  EXPECT_EQ(MakeDateTime(2000, 1, 1, 0, 0, 0).ToTime64(), 946684800);
  EXPECT_EQ(Text(CQDateTime(1709251199)), "2024-02-29 23:59:59");
}

// Each pair is one second apart across a day, month or year end; both
// convert to seconds and back unchanged.
TEST_F(LocalTimeTest, RoundTripsOverLeapDaysAndYearEnds) {
  UseZone("JST-9");
  // The 1900 pair lies before 1970 and so has negative seconds. The 2038 pair is 03:14:07 and
  // 03:14:08 UTC, where the count passes 2147483647, the largest signed 32-bit value.
  struct Pair {
    CQDateTime before, after;
  } pairs[] = {
      {MakeDateTime(1900, 2, 28, 23, 59, 59),
       MakeDateTime(1900, 3, 1, 0, 0, 0)},
      {MakeDateTime(2000, 2, 28, 23, 59, 59),
       MakeDateTime(2000, 2, 29, 0, 0, 0)},
      {MakeDateTime(2024, 2, 29, 23, 59, 59),
       MakeDateTime(2024, 3, 1, 0, 0, 0)},
      {MakeDateTime(2023, 12, 31, 23, 59, 59),
       MakeDateTime(2024, 1, 1, 0, 0, 0)},
      {MakeDateTime(2038, 1, 19, 12, 14, 7),
       MakeDateTime(2038, 1, 19, 12, 14, 8)},
  };
  for (const Pair& pair : pairs) {
    INT64 before = pair.before.ToTime64();
    INT64 after = pair.after.ToTime64();
    // -1 is the failure value of ToTime64(); none of these moments is the second before 1970 that
    // it would otherwise mean.
    ASSERT_NE(before, -1) << Text(pair.before);
    EXPECT_EQ(after - before, 1) << Text(pair.before);
    EXPECT_EQ(Text(CQDateTime(before)), Text(pair.before));
    EXPECT_EQ(Text(CQDateTime(after)), Text(pair.after));
  }
}

TEST_F(LocalTimeTest, DaylightSavingIsNotApplied) {
  // The zone is one hour ahead of UTC, with summer time from the last Sunday of March to the last
  // Sunday of October. If summer time were applied, the moment below would read 02:00. The way
  // back has to use the same fixed offset, or the two conversions would disagree by an hour.
  UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2024-07-01 00:00:00 UTC is one hour later by the standard offset alone.
  EXPECT_EQ(Text(CQDateTime(1719792000)), "2024-07-01 01:00:00");
  EXPECT_EQ(MakeDateTime(2024, 7, 1, 1, 0, 0).ToTime64(), 1719792000);
}

TEST_F(LocalTimeTest, InvalidRecordsAndMoments) {
  UseZone("JST-9");
  EXPECT_EQ(MakeDateTime(2024, 0, 1, 0, 0, 0).ToTime64(), -1);
  EXPECT_EQ(MakeDateTime(2024, 1, 1, 24, 0, 0).ToTime64(), -1);
  // So many seconds lead to a year that the int field of struct tm cannot hold, so the conversion
  // fails and the record stays null.
  EXPECT_EQ(Text(CQDateTime(INT64_MAX)), "-1--1--1 -1:-1:-1");
  struct tm fields;
  EXPECT_EQ(LocalTime64(INT64_MAX, &fields), 0);
}

TEST(DateTest, TodayIsInTheCurrentYear) {
  CQDate today;
  ASSERT_EQ(today.SetToday(), 1);
  EXPECT_TRUE(today.IsValid());
  EXPECT_TRUE(today.IsCurrentYear());
  today.year += 1;
  EXPECT_FALSE(today.IsCurrentYear());
}

}  // namespace
