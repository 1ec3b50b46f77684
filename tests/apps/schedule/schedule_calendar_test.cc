// The month calendars of the administration application over schedule
// entries: the month of an entry's begin or end (a series' range), of a
// month asked for, else the current month; an entry the user may not read
// gives nothing of its dates away.
#include <gtest/gtest.h>

#include <string>

#include "tests/apps/schedule/schedule_page_support.h"

namespace schedule_page_test {
namespace {

class ScheduleCalendarTest : public SchedulePageTest {
 protected:
  ScheduleCalendarTest() {
    site().SetHolidays(1, 0, 0, 0, 0, 0, 0, 0);
    CQDate day;
    day.Set(2025, 5, 5);
    site().PutAnniversary(day, "Children");
    day.Set(2025, 3, 20);
    site().PutAnniversary(day, "Equinox");
    Run(ann_);
  }
  std::string Calendar(const char* operation, const std::string& args,
                       Viewer viewer) {
    PageResult page = Get(args, viewer, operation, "System");
    EXPECT_EQ(page.status, 1);
    return page.output;
  }
};

// The calendars of the months that the cases name.
const char kMarch[] =
    "{ anniversaries:[ '20' ], holidays:[ '2', '9', '16', '23', '30' ] }";
const char kApril[] =
    "{ anniversaries:[  ], holidays:[ '6', '13', '20', '27' ] }";
const char kMay[] =
    "{ anniversaries:[ '5' ], holidays:[ '4', '11', '18', '25' ] }";
const char kJune[] =
    "{ anniversaries:[  ], holidays:[ '1', '8', '15', '22', '29' ] }";

TEST_F(ScheduleCalendarTest, CalendarsOfAnEntryOrAMonth) {
  DWORD may = AddEntry(14, 9, {bob_}, "Private", 1, 5);
  CQScheduleData series;
  series.subject = "Daily";
  series.repeat = 1;
  series.repeat_begin.Set(2025, 4, 28);
  series.repeat_end.Set(2025, 6, 2);
  series.member_ids.Add(ann_);
  schedule().AddRepeatSchedule(series, 0, nullptr);
  Run(ann_);
  // An occurrence in the middle of the series, of 2025-05-12.
  CQDate day;
  day.Set(2025, 5, 12);
  CQPtrList<CQScheduleData> list;
  list.SetAutoDelete(1);
  schedule().GetDateSchedules(ann_, day, list, 0, ann_);
  ASSERT_EQ(list.GetCount(), 1);
  const std::string occurrence = "sid=" + Id(list.GetHead()->sid);
  const std::string private_entry = "sid=" + Id(may);
  const struct {
    const char* operation;
    std::string args;
    Viewer viewer;
    const char* calendar;
  } cases[] = {
      // A single entry: its date; it has no end date, so its end calendar
      // is the current month.
      {"ViewScheduleMonthCalendar", private_entry, {bob_}, kMay},
      {"ViewScheduleEndMonthCalendar", private_entry, {bob_}, kMarch},
      // Its creator may read it; a user of another group, or the
      // administrator who is no user, may not.
      {"ViewScheduleMonthCalendar", private_entry, {ann_}, kMay},
      {"ViewScheduleMonthCalendar", private_entry, {dan_}, kMarch},
      {"ViewScheduleMonthCalendar", private_entry, {0, 1}, kMarch},
      // Any occurrence of a series: the first and last day of its range.
      {"ViewScheduleMonthCalendar", occurrence, {ann_}, kApril},
      {"ViewScheduleEndMonthCalendar", occurrence, {ann_}, kJune},
      {"ViewScheduleMonthCalendar", occurrence, {0, 1}, kApril},
      // No entry: the month asked for, else the current one.
      {"ViewScheduleMonthCalendar",
       "sid=99999&year=2025&month=6",
       {ann_},
       kMarch},
      {"ViewScheduleMonthCalendar", "year=2025&month=6", {ann_}, kJune},
      {"ViewScheduleEndMonthCalendar", "year=2025&month=4", {0, 1}, kApril},
      {"ViewScheduleMonthCalendar", "year=2025&month=13", {ann_}, kMarch},
      {"ViewScheduleMonthCalendar", "", {0, 1}, kMarch},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Calendar(c.operation, c.args, c.viewer), c.calendar)
        << c.operation << " " << c.args << " viewer " << c.viewer.uid;
  }
}

}  // namespace
}  // namespace schedule_page_test
