// The minutes file of the periodic task: which minutes a run works after
// what an earlier run left, the lock between two runs, and the line kept.
#include "product/task_minutes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "base/date.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace {

// Seconds of a local minute on 2024-02-28.
INT64 At(int hour, int minute, int second = 0) {
  CQDateTime when;
  when.Set(2024, 2, 28);
  when.hour = hour;
  when.minute = minute;
  when.second = second;
  return when.ToTime64();
}

class TaskMinutesTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.Path("file/task_last.txt"); }

  TempDir dir_{"tovi_minutes_"};
};

TEST_F(TaskMinutesTest, PlansTheMinutesSinceTheLastWorkedOne) {
  struct Case {
    const char* name;
    std::string stored;  // the file's line; "-" for no file
    INT64 first, last;   // expected; first > last for nothing
  };
  const std::string ten = std::to_string(At(10, 0));
  const Case cases[] = {
      {"first run", "-", At(10, 0), At(10, 0)},
      {"unreadable line", "soon\n", At(10, 0), At(10, 0)},
      {"not a minute", std::to_string(At(9, 58) + 7) + "\n", At(10, 0),
       At(10, 0)},
      {"next minute", std::to_string(At(9, 59)) + " 2024/2/28 9:59\n",
       At(10, 0), At(10, 0)},
      {"missed minutes", std::to_string(At(9, 55)) + "\n", At(9, 56),
       At(10, 0)},
      {"same minute again", ten + "\n", At(10, 1), At(10, 0)},
      {"an hour at most", std::to_string(At(7, 30)) + "\n", At(9, 1),
       At(10, 0)},
      {"clock set back a little", std::to_string(At(10, 40)) + "\n", At(10, 41),
       At(10, 0)},
      {"clock set back far", std::to_string(At(13, 0)) + "\n", At(10, 0),
       At(10, 0)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Path());
    if (c.stored != "-") WriteFileBytes(Path(), c.stored);
    CQTaskMinutes minutes;
    ASSERT_EQ(minutes.Lock(Path().c_str()), 1) << c.name;
    INT64 first = 0, last = 0;
    minutes.Plan(At(10, 0, 42), first, last);
    if (c.first > c.last) {
      EXPECT_GT(first, last) << c.name;
    } else {
      EXPECT_EQ(first, c.first) << c.name;
      EXPECT_EQ(last, c.last) << c.name;
    }
  }
}

TEST_F(TaskMinutesTest, OneRunHoldsTheFileAtATime) {
  auto held = std::make_unique<CQTaskMinutes>();
  ASSERT_EQ(held->Lock(Path().c_str()), 1);
  CQTaskMinutes second;
  EXPECT_EQ(second.Lock(Path().c_str()), 0);
  held.reset();
  CQTaskMinutes third;
  EXPECT_EQ(third.Lock(Path().c_str()), 1);
}

TEST_F(TaskMinutesTest, MarkDoneKeepsTheMinuteForTheNextRun) {
  {
    CQTaskMinutes minutes;
    ASSERT_EQ(minutes.Lock(Path().c_str()), 1);
    EXPECT_EQ(minutes.GetLastDone(), -1);
    minutes.MarkDone(At(23, 59));
    minutes.MarkDone(At(9, 5));
  }
  EXPECT_EQ(ReadFileBytes(Path()),
            std::to_string(At(9, 5)) + " 2024/2/28 9:05\r\n");
  CQTaskMinutes next;
  ASSERT_EQ(next.Lock(Path().c_str()), 1);
  EXPECT_EQ(next.GetLastDone(), At(9, 5));
}

TEST_F(TaskMinutesTest, AFileThatCannotBeMadeIsAnError) {
  WriteFileBytes(dir_.Path("file"), "a file, not a directory");
  CQTaskMinutes minutes;
  EXPECT_THROW(minutes.Lock(Path().c_str()), CQException);
  EXPECT_EQ(g_Error.GetCode(), kErrFileOpen);
}

// The task counts minutes on the system clock, which keeps a zone's
// standard time all year: over both changes of daylight saving time in
// Berlin in 2024, one minute after another on the clock is one minute
// after another of real time, none left out and none twice.
TEST(TaskClockTest, DaylightSavingChangesNeitherSkipNorRepeatAMinute) {
  const char* old = getenv("TZ");
  std::string saved = old != nullptr ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // 2024-03-31 01:00 UTC and 2024-10-27 01:00 UTC, the two changes.
  for (INT64 change : {INT64{1711846800}, INT64{1729990800}}) {
    CQDateTime before(change - 3600);
    for (INT64 t = change - 3600 + 60; t <= change + 3600; t += 60) {
      CQDateTime now(t);
      EXPECT_EQ(now.ToTime64() - before.ToTime64(), 60) << t;
      EXPECT_EQ(
          (now.hour * 60 + now.minute) - (before.hour * 60 + before.minute), 1)
          << t;
      before.Assign(now);
    }
  }
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
