// The schedule page actions: a POST and (for entries) a login before any
// change, the entry form's ways (single, series, tentative) and scopes, the
// redirects with their pairs, notices that fail without failing the change,
// the settings, the member-check view and the purge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apps/schedule/schedule_page_support.h"

namespace schedule_page_test {
namespace {

using IdList = std::vector<DWORD>;

class SchedulePageActionTest : public SchedulePageTest {
 protected:
  // Mail on, through a server that cannot be reached (every send fails).
  void UnreachableMailServer() {
    CQObject* record = site().GetSMTPRecord(1);
    site().SetStringProperty(record, "Name", "127.0.0.1");
    site().SetDWordProperty(record, "Port", 1);
    site().SetLongProperty(record, "Timeout", 2);
    Run(ann_);
  }
  // The ids of the member's entries of 2025-03-<day>, all-day then timed,
  // as the member sees them.
  IdList DayIds(DWORD uid, int day, int month = 3) {
    CQDate date;
    date.Set(2025, month, day);
    CQPtrList<CQScheduleData> list;
    list.SetAutoDelete(1);
    schedule().GetDateSchedules(uid, date, list, 0, uid);
    schedule().GetDaySchedules(uid, date, list, 0, uid);
    IdList ids;
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      ids.push_back(list.GetNext(pos)->sid);
    }
    return ids;
  }
  // The value of "&<name>=" in a redirect, "" when it has none.
  static std::string Pair(const std::string& location,
                          const std::string& name) {
    size_t at = location.find("&" + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return location.substr(at, location.find('&', at) - at);
  }
  std::string Members() { return "&uids=" + Id(ann_) + "&uids=" + Id(bob_); }
};

TEST_F(SchedulePageActionTest, ActionsChangeNothingWithoutAPost) {
  DWORD id = AddEntry(12, 9, {ann_, bob_});
  Run(ann_);
  const std::string sid = "sid=" + Id(id);
  const struct {
    const char* operation;
    std::string args;
  } cases[] = {
      {"AddSchedule", "year=2025&month=3&day=13&subject=New" + Members()},
      {"ModifySchedule",
       sid + "&year=2025&month=3&day=14&subject=X&uids=" + Id(ann_)},
      {"DeleteSchedule", sid},
      {"SendSchedule", "to=" + Id(bob_) + "&uid=" + Id(ann_)},
      {"FixSchedule", sid + "&year=2025&month=3&day=20"},
      {"SetConfig", "beginhour=7&week_rows=3"},
      {"AddSubjectPrefix", "text=Visit"},
      {"ModifySubjectPrefix", "iid=1&text=Visit"},
      {"DeleteSubjectPrefix", "iid=1"},
      {"OrderSubjectPrefix", "iid=1"},
      {"SetNotifyConfig", "memo=0&member=0&url=0"},
      {"SetCheck", "view=day&uids=" + Id(bob_)},
      {"DeleteAll", "year=2025&month=12&day=31"},
      {"ImportSchedule", "item=1"},
  };
  for (const auto& c : cases) {
    PageResult page = Get(c.args, {ann_, 1}, c.operation);
    EXPECT_EQ(page.status, 1) << c.operation;
    EXPECT_EQ(page.location, "") << c.operation;
  }
  CQScheduleData data;
  ASSERT_TRUE(Load(id, data));
  EXPECT_STREQ(data.subject.GetString(), "Meeting");
  EXPECT_EQ(data.date.day, 12);
  EXPECT_EQ(DayIds(ann_, 13), IdList{});
  EXPECT_EQ(schedule().GetWeekRows(0), nullptr);
  CQDWordArray prefixes;
  schedule().GetSubjectPrefixIDs(prefixes, 0);
  EXPECT_EQ(prefixes.GetCount(), 0);
  CQScheduleMailContents notify;
  schedule().GetNotifyConfig(notify, 0);
  EXPECT_EQ(notify.memo, 0);
  EXPECT_EQ(schedule().GetCheckView(), nullptr);
}

TEST_F(SchedulePageActionTest, EntryActionsNeedALogin) {
  DWORD id = AddEntry(12, 9, {ann_, bob_});
  Run(ann_);
  const std::string sid = "sid=" + Id(id);
  const struct {
    const char* operation;
    std::string args;
  } cases[] = {
      {"AddSchedule", "year=2025&month=3&day=13&subject=New" + Members()},
      {"ModifySchedule", sid + "&year=2025&month=3&day=14&uids=" + Id(ann_)},
      {"DeleteSchedule", sid},
      {"SendSchedule", "to=" + Id(bob_) + "&uid=" + Id(ann_)},
      {"FixSchedule", sid + "&year=2025&month=3&day=20"},
      {"SetCheck", "view=day&uids=" + Id(bob_)},
  };
  // Nobody logged in (the administrator test passed or not) would be an
  // ordinary viewer of public entries to the logic: refused before that.
  for (int admin : {0, 1}) {
    for (const auto& c : cases) {
      EXPECT_EQ(ErrorOfPost(c.args, {0, admin}, c.operation), 303)
          << c.operation;
    }
  }
  CQScheduleData data;
  ASSERT_TRUE(Load(id, data));
  EXPECT_EQ(data.date.day, 12);
  EXPECT_EQ(DayIds(ann_, 13), IdList{});
}

TEST_F(SchedulePageActionTest, AddScheduleTakesTheWayTheMethodNames) {
  // No method: one entry with every field of the form.
  PageResult page = Post(
      "year=2025&month=3&day=13&subject=Site+visit&pid=0&memo=Bring+boots"
      "&subject_prefix=Out&closed=1&hour=9&minute=30&endhour=11&endminute=0" +
          Members(),
      {ann_}, "AddSchedule");
  EXPECT_EQ(page.status, 0);
  DWORD single = std::stoul(Pair(page.location, "sid"));
  EXPECT_EQ(Pair(page.location, "_me"), "");
  CQScheduleData data;
  ASSERT_TRUE(Load(single, data));
  EXPECT_EQ(data.date.day, 13);
  EXPECT_EQ(data.hour, 9);
  EXPECT_EQ(data.minute, 30);
  EXPECT_EQ(data.end_hour, 11);
  EXPECT_EQ(data.end_minute, 0);
  EXPECT_STREQ(data.subject.GetString(), "Site visit");
  EXPECT_STREQ(data.subject_prefix.GetString(), "Out");
  EXPECT_STREQ(data.memo.GetString(), "Bring boots");
  EXPECT_EQ(data.closed, 1);
  EXPECT_EQ(data.cuid, ann_);
  EXPECT_EQ(data.member_ids.GetCount(), 2);
  EXPECT_EQ(data.repeat, 0);

  // "REPEAT" in capitals: a weekly series on Mondays over March, the form's
  // date as its first day.
  page = Post(
      "method=REPEAT&repeat_cycle=2&repeat_wday=1&year=2025&month=3&day=1"
      "&endyear=2025&endmonth=3&endday=31&subject=Weekly" +
          Members(),
      {ann_}, "AddSchedule");
  DWORD series = std::stoul(Pair(page.location, "sid"));
  ASSERT_TRUE(Load(series, data));
  EXPECT_EQ(data.repeat, 2);
  EXPECT_EQ(data.date.day, 3);
  for (int day : {3, 10, 17, 24, 31}) {
    EXPECT_EQ(DayIds(bob_, day).size(), 1u) << day;
  }

  // Three candidates: index 3 is not read.
  page = Post(
      "method=reserve&reserve=3&subject=Kickoff"
      "&year0=2025&month0=4&day0=1&hour0=9&minute0=0"
      "&year1=2025&month1=4&day1=2&hour1=10&minute1=0&endhour1=11&endminute1=0"
      "&year2=2025&month2=4&day2=3"
      "&year3=2025&month3=4&day3=4" +
          Members(),
      {ann_}, "AddSchedule");
  DWORD first = std::stoul(Pair(page.location, "sid"));
  ASSERT_TRUE(Load(first, data));
  EXPECT_EQ(data.reserve, 1);
  EXPECT_EQ(data.candidates.GetCount(), 3);
  for (int day : {1, 2, 3}) EXPECT_EQ(DayIds(ann_, day, 4).size(), 1u) << day;
  EXPECT_EQ(DayIds(ann_, 4, 4), IdList{});
  EXPECT_EQ(DayIds(ann_, 2, 4).size(), 1u);

  // A tentative entry without candidates, a form without members, and a
  // series without a date are refused.
  EXPECT_EQ(ErrorOfPost(
                "method=reserve&reserve=0&year=2025&month=4&day=9" + Members(),
                {ann_}, "AddSchedule"),
            7);
  EXPECT_EQ(ErrorOfPost("year=2025&month=4&day=9&subject=Alone", {ann_},
                        "AddSchedule"),
            404);
  EXPECT_EQ(ErrorOfPost("method=repeat&repeat_cycle=3&repeat_day=31&year=2025"
                        "&month=4&day=1&endyear=2025&endmonth=4&endday=30" +
                            Members(),
                        {ann_}, "AddSchedule"),
            1102);
  EXPECT_EQ(DayIds(ann_, 9, 4), IdList{});
}

TEST_F(SchedulePageActionTest, ModifyScheduleChangesByScope) {
  Run(ann_);
  CQScheduleData form;
  form.subject = "Weekly";
  form.repeat = 2;
  form.repeat_wday = 1;
  form.repeat_begin.Set(2025, 3, 1);
  form.repeat_end.Set(2025, 3, 31);
  form.member_ids.Add(ann_);
  form.member_ids.Add(bob_);
  DWORD first = schedule().AddRepeatSchedule(form, 0, nullptr);
  Run(ann_);
  auto id_on = [&](int day) {
    IdList ids = DayIds(ann_, day);
    return ids.empty() ? 0 : ids[0];
  };
  DWORD third = id_on(17);

  // This occurrence only: its own date and no rule; it leaves the series.
  PageResult page = Post("sid=" + Id(third) +
                             "&method=repeat&target=0&year=2025&month=3&day=18"
                             "&subject=Moved&repeat_cycle=1" +
                             Members(),
                         {ann_}, "ModifySchedule");
  EXPECT_EQ(Pair(page.location, "sid"), Id(third));
  CQScheduleData data;
  ASSERT_TRUE(Load(third, data));
  EXPECT_EQ(data.repeat, 0);
  EXPECT_EQ(data.date.day, 18);
  EXPECT_STREQ(data.subject.GetString(), "Moved");
  ASSERT_TRUE(Load(first, data));
  EXPECT_EQ(data.repeat, 2);

  // This and the later ones: from the fourth Monday a daily series to the
  // end of the month; the earlier part ends the day before.
  DWORD fourth = id_on(24);
  page = Post("sid=" + Id(fourth) +
                  "&method=repeat&target=1&repeat_cycle=1&year=2025&month=3"
                  "&day=24&endyear=2025&endmonth=3&endday=28&subject=Daily" +
                  Members(),
              {ann_}, "ModifySchedule");
  DWORD moved = std::stoul(Pair(page.location, "sid"));
  ASSERT_TRUE(Load(moved, data));
  EXPECT_EQ(data.repeat, 1);
  for (int day = 24; day <= 28; ++day) {
    EXPECT_EQ(DayIds(bob_, day).size(), 1u) << day;
  }
  EXPECT_EQ(DayIds(bob_, 31), IdList{});
  ASSERT_TRUE(Load(first, data));
  EXPECT_EQ(data.repeat_end.day, 23);

  // The whole series: a new subject on every occurrence of the first part.
  page = Post("sid=" + Id(first) +
                  "&method=repeat&target=2&repeat_cycle=2&repeat_wday=1"
                  "&year=2025&month=3&day=1&endyear=2025&endmonth=3&endday=23"
                  "&subject=Renamed" +
                  Members(),
              {ann_}, "ModifySchedule");
  EXPECT_EQ(Pair(page.location, "sid"), Id(first));
  for (int day : {3, 10}) {
    IdList ids = DayIds(ann_, day);
    ASSERT_EQ(ids.size(), 1u) << day;
    ASSERT_TRUE(Load(ids[0], data));
    EXPECT_STREQ(data.subject.GetString(), "Renamed") << day;
  }

  // A shorter series, asked from its last occurrence: that occurrence goes,
  // and the page goes on with one that is left, not with the one it came
  // from.
  DWORD last = id_on(10);
  page = Post("sid=" + Id(last) +
                  "&method=repeat&target=2&repeat_cycle=2&repeat_wday=1"
                  "&year=2025&month=3&day=1&endyear=2025&endmonth=3&endday=5"
                  "&subject=Short" +
                  Members(),
              {ann_}, "ModifySchedule");
  EXPECT_FALSE(Load(last, data));
  EXPECT_EQ(Pair(page.location, "sid"), Id(first));
  ASSERT_TRUE(Load(first, data));
  EXPECT_STREQ(data.subject.GetString(), "Short");
}

TEST_F(SchedulePageActionTest, ModifyScheduleOfATentativeEntry) {
  DWORD id = AddEntry(12, 9, {ann_, bob_});
  Run(ann_);
  // A plain entry made tentative: the redirect names the first candidate's
  // entry, and the original is not left behind.
  PageResult page =
      Post("sid=" + Id(id) +
               "&method=reserve&reserve=2&year0=2025&month0=3&day0=20&hour0=9"
               "&year1=2025&month1=3&day1=21&hour1=9&subject=Maybe" +
               Members(),
           {ann_}, "ModifySchedule");
  DWORD head = std::stoul(Pair(page.location, "sid"));
  CQScheduleData data;
  ASSERT_TRUE(Load(head, data));
  EXPECT_EQ(data.reserve, 1);
  EXPECT_EQ(data.date.day, 20);
  EXPECT_EQ(DayIds(ann_, 12), IdList{});
  EXPECT_EQ(DayIds(ann_, 21).size(), 1u);

  // Without candidates the change is refused before anything changes,
  // even with a notice asked for.
  EXPECT_EQ(ErrorOfPost("sid=" + Id(head) +
                            "&method=reserve&reserve=0&notify=1&year=2025"
                            "&month=3&day=25&subject=Gone" +
                            Members(),
                        {ann_}, "ModifySchedule"),
            7);
  ASSERT_TRUE(Load(head, data));
  EXPECT_STREQ(data.subject.GetString(), "Maybe");
  EXPECT_EQ(data.reserve, 1);
}

TEST_F(SchedulePageActionTest, DeleteScheduleDeletesOrLeaves) {
  DWORD kept = AddEntry(12, 9, {ann_, bob_});
  DWORD gone = AddEntry(13, 9, {ann_, bob_});
  Run(ann_);
  PageResult page =
      Post("sid=" + Id(kept) + "&member=1", {ann_}, "DeleteSchedule");
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(Pair(page.location, "_me"), "");
  EXPECT_EQ(DayIds(ann_, 12), IdList{});
  EXPECT_EQ(DayIds(bob_, 12), IdList{kept});

  Post("sid=" + Id(gone), {bob_}, "DeleteSchedule");
  CQScheduleData data;
  EXPECT_FALSE(Load(gone, data));
  // A private entry of others is out of reach.
  DWORD hidden = AddEntry(14, 9, {ann_}, "Private", 1);
  Run(ann_);
  EXPECT_EQ(ErrorOfPost("sid=" + Id(hidden), {dan_}, "DeleteSchedule"), 403);
  EXPECT_TRUE(Load(hidden, data));
}

TEST_F(SchedulePageActionTest, FailedNoticesKeepTheChangeAndReachTheNextPage) {
  UnreachableMailServer();
  // Only the actor as member: no one to tell, so nothing is reported.
  PageResult page =
      Post("year=2025&month=3&day=13&notify=1&subject=Own&uids=" + Id(ann_),
           {ann_}, "AddSchedule");
  EXPECT_EQ(Pair(page.location, "_me"), "");

  // Bob is told: the send fails after the entry is stored.
  page = Post("year=2025&month=3&day=14&notify=1&subject=Shared" + Members(),
              {ann_}, "AddSchedule");
  DWORD id = std::stoul(Pair(page.location, "sid"));
  EXPECT_EQ(Pair(page.location, "_me"), "1016");
  EXPECT_LT(page.location.find("&sid="), page.location.find("&_me="));
  EXPECT_EQ(DayIds(bob_, 14), IdList{id});

  page =
      Post("sid=" + Id(id) +
               "&notify=1&year=2025&month=3&day=15&subject=Later" + Members(),
           {ann_}, "ModifySchedule");
  EXPECT_EQ(Pair(page.location, "sid"), Id(id));
  EXPECT_EQ(Pair(page.location, "_me"), "1016");
  EXPECT_EQ(DayIds(bob_, 15), IdList{id});

  // An actor without an address (stored before addresses were required)
  // cannot compose a notice at all.
  users().DeleteProperty(users().FindUserRecord(ann_, 1), "EMail");
  Run(ann_);
  page = Post("sid=" + Id(id) + "&notify=1&member=1", {ann_}, "DeleteSchedule");
  EXPECT_EQ(page.location.find("&sid="), std::string::npos);
  EXPECT_EQ(Pair(page.location, "_me"), "1013");
  EXPECT_EQ(DayIds(ann_, 15), IdList{});
  EXPECT_EQ(DayIds(bob_, 15), IdList{id});
}

TEST_F(SchedulePageActionTest, FixScheduleFixesTheChosenCandidate) {
  UnreachableMailServer();
  PageResult page = Post(
      "method=reserve&reserve=3&subject=Kickoff"
      "&year0=2025&month0=4&day0=1&hour0=9&minute0=0"
      "&year1=2025&month1=4&day1=2&hour1=10&minute1=0"
      "&year2=2025&month2=4&day2=3&hour2=11&minute2=0" +
          Members(),
      {ann_}, "AddSchedule");
  DWORD middle = DayIds(ann_, 2, 4).at(0);
  page = Post("sid=" + Id(middle) +
                  "&year=2025&month=4&day=2&hour=10&minute=30&endhour=12"
                  "&endminute=0&notify=1",
              {bob_}, "FixSchedule");
  EXPECT_EQ(Pair(page.location, "sid"), Id(middle));
  EXPECT_EQ(Pair(page.location, "_me"), "1016");
  CQScheduleData data;
  ASSERT_TRUE(Load(middle, data));
  EXPECT_EQ(data.reserve, 0);
  EXPECT_EQ(data.hour, 10);
  EXPECT_EQ(data.minute, 30);
  EXPECT_EQ(data.end_hour, 12);
  EXPECT_EQ(DayIds(ann_, 1, 4), IdList{});
  EXPECT_EQ(DayIds(ann_, 3, 4), IdList{});
}

TEST_F(SchedulePageActionTest, SettingsAndPrefixes) {
  Post("beginhour=8&endhour=19&user_rows=5&week_rows=10&color=blue", {ann_},
       "SetConfig");
  EXPECT_EQ(Get("", {ann_}, "ViewConfig").output,
            "{ beginhour:'8', endhour:'19', user_rows:'5', week_rows:'10', "
            "color:'blue' }");

  PageResult page =
      Post("text=Visit&color=red&icon=car", {ann_}, "AddSubjectPrefix");
  DWORD visit = std::stoul(Pair(page.location, "iid"));
  page = Post("text=Call", {ann_}, "AddSubjectPrefix");
  DWORD call = std::stoul(Pair(page.location, "iid"));
  page = Post("iid=" + Id(visit) + "&text=Site&color=green", {ann_},
              "ModifySubjectPrefix");
  EXPECT_EQ(Pair(page.location, "iid"), Id(visit));
  Post("iid=" + Id(call) + "&iid=" + Id(visit), {ann_}, "OrderSubjectPrefix");
  EXPECT_EQ(Get("", {ann_}, "ViewSubjectPrefixes").output,
            "[ { id:'" + Id(call) +
                "', text:'Call', color:'', icon:'' }, "
                "{ id:'" +
                Id(visit) + "', text:'Site', color:'green', icon:'' } ]");
  Post("iid=" + Id(call), {ann_}, "DeleteSubjectPrefix");
  EXPECT_EQ(Get("iid=" + Id(visit), {ann_}, "ViewSubjectPrefix").output,
            "{ id:'" + Id(visit) + "', text:'Site', color:'green', icon:'' }");
  EXPECT_TRUE(
      Has(Get("", {ann_}, "ViewSubjectPrefixes").output, "text:'Site'"));
  EXPECT_FALSE(Has(Get("", {ann_}, "ViewSubjectPrefixes").output, "Call"));

  // A part posted 0 is left out of the notices.
  Post("memo=0&member=1&url=0", {ann_}, "SetNotifyConfig");
  EXPECT_EQ(Get("", {ann_}, "ViewNotifyConfig").output,
            "{ memo:'true', url:'true' }");
}

TEST_F(SchedulePageActionTest, SetCheckKeepsTheViewAndPassesTheGroupOn) {
  PageResult page = Post("view=day&year=2025&month=3&day=20&uids=" + Id(bob_) +
                             "&uids=" + Id(cid_),
                         {ann_}, "SetCheck");
  EXPECT_EQ(Pair(page.location, "gid"), "");
  page = Post("view=week&year=2025&month=3&day=21&gid=-1", {ann_}, "SetCheck");
  EXPECT_EQ(Pair(page.location, "gid"), "-1");
  page = Get("", {ann_}, "ViewCheck");
  EXPECT_EQ(page.output,
            "{ uids:[  ], view:'week', year:'2025', month:'3', day:'21' }");
  EXPECT_EQ(page.Arg("day"), "21");
}

TEST_F(SchedulePageActionTest, DeleteAllIsTheAdministrators) {
  DWORD old = AddEntry(10, 9, {ann_});
  DWORD last = AddEntry(31, 9, {bob_}, "Private", 1);
  DWORD later = AddEntry(1, 9, {ann_}, "Meeting", 0, 4);
  Run(ann_);
  EXPECT_EQ(ErrorOfPost("year=2025&month=3&day=31", {ann_}, "DeleteAll"), 302);
  CQScheduleData data;
  EXPECT_TRUE(Load(old, data));
  // Without a date nothing is purged.
  Post("", {0, 1}, "DeleteAll");
  EXPECT_TRUE(Load(old, data));
  PageResult page = Post("year=2025&month=3&day=31", {0, 1}, "DeleteAll");
  EXPECT_EQ(page.status, 0);
  EXPECT_FALSE(Load(old, data));
  EXPECT_FALSE(Load(last, data));
  EXPECT_TRUE(Load(later, data));
}

}  // namespace
}  // namespace schedule_page_test
