// The schedule store: field validation, round trip through a reopen, index
// placement, settings and subject prefixes, a missing database.
#include <string>

#include "tests/apps/schedule/schedule_test_support.h"

namespace schedule_test {
namespace {

using ScheduleStoreTest = ScheduleTest;

// Walks a table of inputs through AddSchedule, one call per row, and compares the error raised. A
// field of -1 counts as not given, and an expected error of 0 means the add goes through. The rows
// pin both sides of two limits: an end equal to the start (9:30 to 9:30) passes while 9:00 fails,
// and a memo of 4096 bytes passes while 4097 gives 406.
TEST_F(ScheduleStoreTest, FieldValidation) {
  struct Case {
    const char* name;
    int day, hour, minute, end_hour, end_minute;
    int memo_length;
    bool members;
    int error;
  } cases[] = {
      {"minute without hour", 2, -1, 30, -1, -1, 0, true, 405},
      {"end without start", 2, -1, -1, 10, 0, 0, true, 405},
      {"end minute without end hour", 2, 9, 0, -1, 15, 0, true, 405},
      {"end before start", 2, 9, 30, 9, 0, 0, true, 405},
      {"end equal to start", 2, 9, 30, 9, 30, 0, true, 0},
      {"hour 24", 2, 24, 0, -1, -1, 0, true, 405},
      {"no such day", 32, -1, -1, -1, -1, 0, true, 405},
      {"memo of 4096 bytes", 2, -1, -1, -1, -1, 4096, true, 0},
      {"memo of 4097 bytes", 2, -1, -1, -1, -1, 4097, true, 406},
      {"no members", 2, -1, -1, -1, -1, 0, false, 404},
  };
  for (const Case& c : cases) {
    CQScheduleData data;
    // The member list passed here is empty so that the row's own flag decides whether the entry
    // has a member; otherwise the "no members" row could not reach its 404.
    Fill(data, c.day, c.hour, c.minute, c.end_hour, c.end_minute, {});
    if (c.members) data.member_ids.Add(ann_);
    // The memo is built from a one-byte letter, so memo_length is also the byte count the limit is
    // checked against. A length of 0 gives an empty memo.
    data.memo = std::string(c.memo_length, 'm').c_str();
    EXPECT_EQ(ErrorOf([&] { logic().AddSchedule(data, 0, nullptr); }), c.error)
        << c.name;
    // This runs after the accepted rows too, and the loop has no Commit, so no row builds on an
    // entry left by an earlier one.
    system_.CloseAllDatabases();  // a failed run is not committed
  }
}

// Writes an entry with nearly all optional fields set, commits, and reads it into a fresh
// CQScheduleData, so a field that was not stored shows up as a default value.
TEST_F(ScheduleStoreTest, EntrySurvivesReopen) {
  CQScheduleData data;
  Fill(data, 7, 9, 15, 10, -1, {bob_, ann_});
  data.subject_prefix = "[A]";
  data.pid = 12;
  data.project = "Bridge";
  data.memo = "bring plans";
  data.closed = 1;
  DWORD id = logic().AddSchedule(data, 0, nullptr);
  // The new id comes back twice, as the return value and in data.sid, and the two must agree.
  EXPECT_EQ(data.sid, id);
  Commit();

  CQScheduleData read;
  read.sid = id;
  // GetScheduleData takes the id of the entry from read.sid, which therefore has to be set before
  // the call.
  ASSERT_TRUE(logic().GetScheduleData(read, 0, 1));
  EXPECT_EQ(read.date.day, 7);
  EXPECT_EQ(read.hour, 9);
  EXPECT_EQ(read.minute, 15);
  EXPECT_EQ(read.end_hour, 10);
  // The end was given as hour 10 with minute -1; an end hour without a minute is stored as the
  // full hour, so it reads back as 10:00.
  EXPECT_EQ(read.end_minute, 0);
  EXPECT_STREQ(read.subject_prefix.GetString(), "[A]");
  EXPECT_STREQ(read.subject.GetString(), "Meeting");
  EXPECT_EQ(read.pid, 12u);
  EXPECT_STREQ(read.project.GetString(), "Bridge");
  EXPECT_STREQ(read.memo.GetString(), "bring plans");
  EXPECT_EQ(read.closed, 1);
  EXPECT_EQ(read.repeat, 0);
  ASSERT_EQ(read.member_ids.GetCount(), 2);
  // The members keep the order in which they were given: Bob first, although Ann made the entry.
  EXPECT_EQ(read.member_ids.GetAt(0), bob_);
  // The creator and the last modifier come from the logged-in user, which the fixture sets to Ann,
  // and not from the member list.
  EXPECT_EQ(read.cuid, ann_);
  EXPECT_EQ(read.muid, ann_);
  EXPECT_TRUE(read.cdt.IsValid());
  // The project index holds it under its start.
  CQObject* project = logic().GetProjectSchedules(12, 0);
  ASSERT_NE(project, nullptr);
  EXPECT_NE(logic().ToMap(project)->Find(TimeKey(7, 9, 15)), nullptr);
}

// An entry without an hour goes into the DateIndex of its members, one with an hour into their
// TimeIndex. The root index has a single kind of key, a date with time, and so holds both.
TEST_F(ScheduleStoreTest, AllDayAndTimedEntriesInTheirIndexes) {
  DWORD all_day = Add(3, -1, -1, -1, -1, {ann_, bob_});
  DWORD timed = Add(3, 14, 0, -1, -1, {ann_});
  Commit();
  for (DWORD uid : {ann_, bob_}) {
    EXPECT_EQ(IndexIds(uid, "DateIndex", DayKey(3)),
              std::vector<DWORD>{all_day});
  }
  EXPECT_EQ(IndexIds(ann_, "TimeIndex", TimeKey(3, 14, 0)),
            std::vector<DWORD>{timed});
  // The all-day entry must not turn up as a meeting at midnight in a member's TimeIndex, even
  // though the root index below files it under exactly that key, 3 May 0:00.
  EXPECT_TRUE(IndexIds(ann_, "TimeIndex", TimeKey(3, 0, 0)).empty());
  EXPECT_TRUE(IndexIds(bob_, "TimeIndex", TimeKey(3, 14, 0)).empty());
  EXPECT_EQ(RootIds(TimeKey(3, 0, 0)), std::vector<DWORD>{all_day});
  EXPECT_EQ(RootIds(TimeKey(3, 14, 0)), std::vector<DWORD>{timed});
}

// Changes the end date of a stored entry by hand. The entry is taken out of the indexes while it
// still has its old dates and filed again once EndDate is set, so that removal and filing each
// work with matching dates. The end day is inclusive: 10 to 12 May gives three keys, and the 13th
// stays empty.
TEST_F(ScheduleStoreTest, EndDateFilesEveryDayOfTheSpan) {
  DWORD id = Add(10, -1, -1, -1, -1, {bob_});
  CQObject* entry = logic().FindScheduleById(id, 1);
  logic().RemoveFromIndexes(entry);
  CQDate end;
  end.Set(2024, 5, 12);
  logic().SetDateProperty(entry, "EndDate", end);
  logic().AddToIndexes(entry, 0);
  Commit();
  for (int day : {10, 11, 12}) {
    EXPECT_EQ(IndexIds(bob_, "DateIndex", DayKey(day)), std::vector<DWORD>{id})
        << day;
  }
  EXPECT_TRUE(IndexIds(bob_, "DateIndex", DayKey(13)).empty());
}

// Adds a repeating entry, then writes plain data without any repeat settings over it through
// WriteScheduleFields. Repeat, RepeatWDay and RepeatEnd must stay as AddSchedule stored them, so
// writing one entry's fields does not end its series.
TEST_F(ScheduleStoreTest, SingleEntryWriteKeepsRepeatProperties) {
  CQScheduleData data;
  Fill(data, 6, -1, -1, -1, -1, {ann_});
  data.repeat = 2;
  data.repeat_wday = 1;
  data.repeat_begin.Set(2024, 5, 1);
  data.repeat_end.Set(2024, 5, 31);
  DWORD id = logic().AddSchedule(data, 0, nullptr);
  CQObject* entry = logic().FindScheduleById(id, 1);
  CQScheduleData single;
  Fill(single, 6, -1, -1, -1, -1, {ann_});
  single.sid = id;
  logic().WriteScheduleFields(entry, single);
  Commit();
  // The entry is looked up again after the commit, so the checks read the stored record and not
  // the object that was just written.
  entry = logic().FindScheduleById(id, 0);
  EXPECT_EQ(logic().GetLongProperty(entry, "Repeat", 0), 2);
  EXPECT_EQ(logic().GetLongProperty(entry, "RepeatWDay", -1), 1);
  EXPECT_NE(logic().GetDateProperty(entry, "RepeatEnd"), nullptr);
}

// With the database directory gone, reads with either flag value, the settings and an add all fail
// with 401. The last check makes sure that none of these calls, the add included, quietly created
// the directory anew.
TEST_F(ScheduleStoreTest, MissingDatabaseFailsWith401) {
  Commit();
  std::filesystem::remove_all(dir_.Path("schedule"));
  EXPECT_EQ(ErrorOf([&] { logic().GetSchedules(0); }), 401);
  EXPECT_EQ(ErrorOf([&] { logic().GetSchedules(1); }), 401);
  EXPECT_EQ(ErrorOf([&] { logic().GetScheduleConfig(0); }), 401);
  EXPECT_EQ(ErrorOf([&] { Add(1, -1, -1, -1, -1, {ann_}); }), 401);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("schedule")));
}

TEST_F(ScheduleStoreTest, SettingsAndNoticeOptionsSurviveReopen) {
  // A setting that was never stored is a null pointer, not a zero value, so callers have to test
  // for null before GetLong.
  EXPECT_EQ(logic().GetBeginHour(0), nullptr);
  logic().SetScheduleConfig(8, 19, 5, 3, "#ffeecc");
  CQScheduleMailContents notify;
  notify.memo = 1;  // include the memo, leave the rest out
  logic().SetNotifyConfig(notify);
  Commit();
  EXPECT_EQ(logic().GetBeginHour(0)->GetLong(), 8);
  EXPECT_EQ(logic().GetEndHour(0)->GetLong(), 19);
  EXPECT_EQ(logic().GetUserRows(0)->GetLong(), 5);
  EXPECT_EQ(logic().GetWeekRows(0)->GetLong(), 3);
  EXPECT_STREQ(logic().GetScheduleColor(0)->GetString(), "#ffeecc");
  CQScheduleMailContents read;
  logic().GetNotifyConfig(read, 0);
  // The options change sense on the way through the store: the memo, written as 1 to include it,
  // reads back as 0, and the parts not asked for read back as 1. Data that was read must not be
  // passed on as if it were data to write.
  EXPECT_EQ(read.memo, 0);
  EXPECT_EQ(read.member, 1);
  EXPECT_EQ(read.url, 1);
}

// Covers the life of subject prefixes: add, refuse, modify, reorder, read and delete. Twenty
// characters are accepted and twenty-one give 406; an empty text gives 404 and an unknown id 403.
TEST_F(ScheduleStoreTest, SubjectPrefixes) {
  const std::string twenty(20, 'p');
  DWORD first = logic().AddSubjectPrefix(twenty.c_str(), "red", "");
  DWORD second = logic().AddSubjectPrefix("Visit", "", "car.gif");
  EXPECT_EQ(ErrorOf([&] {
              logic().AddSubjectPrefix((twenty + "p").c_str(), "", "");
            }),
            406);
  EXPECT_EQ(ErrorOf([&] { logic().AddSubjectPrefix("", "", ""); }), 404);
  EXPECT_EQ(ErrorOf([&] { logic().ModifySubjectPrefix(9999, "x", "", ""); }),
            403);
  // Modifying replaces all three parts. The empty colour clears the stored "red", and the getter
  // below then returns null and not an empty string.
  logic().ModifySubjectPrefix(first, "Call", "", "phone.gif");
  CQValues order;
  CQValue value;
  value.SetDWord(second);
  // The order names just the second prefix. The first one is left out, yet it is not dropped: it
  // follows the named one, giving second, first.
  order.Add(value);
  logic().OrderSubjectPrefix(order);
  Commit();

  CQDWordArray ids;
  logic().GetSubjectPrefixIDs(ids, 0);
  ASSERT_EQ(ids.GetCount(), 2);
  EXPECT_EQ(ids.GetAt(0), second);
  EXPECT_EQ(ids.GetAt(1), first);
  EXPECT_STREQ(logic().GetSubjectPrefixText(first, 0), "Call");
  EXPECT_EQ(logic().GetSubjectPrefixColor(first, 0), nullptr);
  EXPECT_STREQ(logic().GetSubjectPrefixIcon(first, 0), "phone.gif");
  EXPECT_EQ(logic().GetSubjectPrefixText(9999, 0), nullptr);

  logic().DeleteSubjectPrefix(second);
  Commit();
  // The array still holds two ids from the earlier call; a count of 1 afterwards shows that
  // GetSubjectPrefixIDs replaces its contents and does not append.
  logic().GetSubjectPrefixIDs(ids, 0);
  EXPECT_EQ(ids.GetCount(), 1);
  EXPECT_EQ(logic().GetSubjectPrefixText(second, 0), nullptr);
}

}  // namespace
}  // namespace schedule_test
