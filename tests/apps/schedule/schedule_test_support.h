// Fixture of the schedule store tests: the product logic base's test site
// (users, site settings, project applications) with the application
// "Schedule" added, an empty schedule database and three users; helpers to
// build entry data and to read the member indexes directly.
#ifndef TOVI_TESTS_APPS_SCHEDULE_SCHEDULE_TEST_SUPPORT_H_
#define TOVI_TESTS_APPS_SCHEDULE_SCHEDULE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

#include "apps/schedule/schedule_logic.h"
#include "base/date.h"
#include "base/value.h"
#include "common/schedule_data.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"
#include "tests/common/applogic_test_support.h"
#include "tests/error_of.h"

namespace schedule_test {

class ScheduleTest : public applogic_test::AppLogicTest {
 protected:
  ScheduleTest() {
    schedule_app_ =
        new applogic_test::NamedApp<CQScheduleLogic>(&system_, "Schedule");
    system_.GetAppList().AddTail(schedule_app_);
    std::filesystem::create_directories(dir_.Path("schedule"));
    logic().CreateDatabase("schedule", "schedule", 1, kLogicUnitSize);
    ann_ = AddUser("Ann", "ann@example.com");
    bob_ = AddUser("Bob", "bob@example.com");
    cid_ = AddUser("Cid", "cid@example.com");
    Commit();
    Login(ann_);
  }

  CQScheduleLogic& logic() { return *schedule_app_->logic; }
  void Login(DWORD uid) { users().SetLoginUserID(uid); }

  // Entry data of `members` on 2024-05-<day>, timed when hour is not -1.
  static void Fill(CQScheduleData& data, int day, int hour, int minute,
                   int end_hour, int end_minute,
                   std::initializer_list<DWORD> members) {
    data.date.Set(2024, 5, day);
    data.hour = hour;
    data.minute = minute;
    data.end_hour = end_hour;
    data.end_minute = end_minute;
    data.subject = "Meeting";
    for (DWORD uid : members) data.member_ids.Add(uid);
  }
  DWORD Add(int day, int hour, int minute, int end_hour, int end_minute,
            std::initializer_list<DWORD> members) {
    CQScheduleData data;
    Fill(data, day, hour, minute, end_hour, end_minute, members);
    return logic().AddSchedule(data, 0, nullptr);
  }

  // The entry ids under a key of a map link of the member record ("DateIndex"
  // with a date key, "TimeIndex" with a date-time key).
  std::vector<DWORD> IndexIds(DWORD uid, const char* link, const CQValue& key) {
    std::vector<DWORD> ids;
    CQObject* member = logic().GetScheduleMember(uid, 0);
    CQObject* index =
        member != nullptr ? logic().GetLinked(member, link, -1) : nullptr;
    CQObject* found =
        index != nullptr ? logic().ToMap(index)->Find(key) : nullptr;
    CQIFList* list = found != nullptr ? logic().ToList(found) : nullptr;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
      ids.push_back(logic().GetObjectID(list->GetAt(i)));
    }
    return ids;
  }
  std::vector<DWORD> RootIds(const CQValue& key) {
    std::vector<DWORD> ids;
    CQObject* found = logic().ToMap(logic().GetSchedules(0))->Find(key);
    CQIFList* list = found != nullptr ? logic().ToList(found) : nullptr;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
      ids.push_back(logic().GetObjectID(list->GetAt(i)));
    }
    return ids;
  }
  static CQValue DayKey(int day) {
    CQDate date;
    date.Set(2024, 5, day);
    CQValue key;
    key.SetDate(date);
    return key;
  }
  static CQValue TimeKey(int day, int hour, int minute) {
    CQDateTime when;
    when.Set(2024, 5, day);
    when.hour = hour;
    when.minute = minute;
    when.second = 0;
    CQValue key;
    key.SetDateTime(when);
    return key;
  }

  applogic_test::NamedApp<CQScheduleLogic>* schedule_app_;
  DWORD ann_ = 0;
  DWORD bob_ = 0;
  DWORD cid_ = 0;
};

}  // namespace schedule_test

#endif  // TOVI_TESTS_APPS_SCHEDULE_SCHEDULE_TEST_SUPPORT_H_
