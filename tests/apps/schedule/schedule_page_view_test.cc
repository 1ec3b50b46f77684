// The schedule views: which entries each viewer sees in every view, the
// page date and user they settle, the month grid, the paging of group
// weeks, the entry items, the top page's members and the check view.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/apps/schedule/schedule_page_support.h"

namespace schedule_page_test {
namespace {

using IdList = std::vector<DWORD>;

// The numbers of every "<name>:'<n>'" of a view, in order.
IdList Numbers(const std::string& view, const std::string& name) {
  IdList out;
  std::regex pattern("(^|[ {])" + name + ":'(\\d+)'");
  for (std::sregex_iterator it(view.begin(), view.end(), pattern), end;
       it != end; ++it) {
    out.push_back(std::stoul((*it)[2]));
  }
  return out;
}

class SchedulePageViewTest : public SchedulePageTest {};

// Ann's three entries of Wednesday 2025-03-12 seen by five viewers: a
// public one of Ann and Bob, a private one of Ann and Bob, and a private
// one that Ann made for Bob alone. Cid shares the group "Works" with them
// and Dan shares none; both may see only their own groups' schedules. The
// administrator is logged in as no user.
TEST_F(SchedulePageViewTest, EachViewShowsWhatTheViewerMaySee) {
  DWORD open = AddEntry(12, 9, {ann_, bob_}, "Open");
  DWORD closed = AddEntry(12, -1, {ann_, bob_}, "Closed", 1);
  DWORD for_bob = AddEntry(12, 14, {bob_}, "ForBob", 1);
  CQDWordArray none;
  users().SetScheduleAccessGroups(cid_, 1, none);
  users().SetScheduleAccessGroups(dan_, 1, none);
  Run(ann_);

  const struct {
    const char* name;
    Viewer viewer;
    IdList sees;
  } viewers[] = {
      {"creator", {ann_}, {open, closed, for_bob}},
      {"member", {bob_}, {open, closed, for_bob}},
      {"shares a group", {cid_}, {open}},
      {"shares none", {dan_}, {}},
      {"administrator", {0, 1}, {open}},
  };
  const std::string bob = Id(bob_);
  const struct {
    const char* operation;
    std::string args;
  } views[] = {
      {"ViewMonth", "uid=" + bob + "&year=2025&month=3"},
      {"ViewWeek", "uid=" + bob + "&year=2025&month=3&day=10"},
      {"ViewDay", "uid=" + bob + "&year=2025&month=3&day=12&memo=true"},
      {"ViewGroupWeek", "gid=" + Id(works_) + "&year=2025&month=3&day=10"},
      {"ViewGroupDay", "gid=" + Id(works_) + "&year=2025&month=3&day=12"},
      {"ViewUsersWeek", "uids=" + bob + "&year=2025&month=3&day=9"},
      {"ViewUsersDay", "uids=" + bob + "&year=2025&month=3&day=12"},
      {"ViewScheduleDay", "sid=" + Id(open) + "&uid=" + bob},
  };
  for (const auto& v : viewers) {
    std::set<DWORD> expected(v.sees.begin(), v.sees.end());
    for (const auto& view : views) {
      PageResult page = Get(view.args, v.viewer, view.operation);
      EXPECT_EQ(page.status, 1);
      IdList ids = Numbers(page.output, "id");
      std::set<DWORD> seen(ids.begin(), ids.end());
      EXPECT_EQ(seen, expected) << v.name << " in " << view.operation;
      // The views over several users show an entry once per member
      // shown; a member view shows it once.
      if (std::string(view.operation) != "ViewGroupWeek" &&
          std::string(view.operation) != "ViewGroupDay") {
        EXPECT_EQ(ids.size(), seen.size())
            << v.name << " in " << view.operation;
      }
    }
    for (DWORD id : {open, closed, for_bob}) {
      tovi_test::HttpRequest http =
          tovi_test::HttpRequest::Form("GET", "sid=" + Id(id));
      int code = ErrorOfPage(http, v.viewer, "ViewSchedule");
      EXPECT_EQ(code, expected.count(id) ? 0 : 403) << v.name << " " << id;
      EXPECT_EQ(ErrorOfPage(http, v.viewer, "ViewScheduleMembers"), code);
    }
  }
  // The group views leave out the users the viewer may not see.
  EXPECT_EQ(
      Numbers(Get("gid=" + Id(works_), {dan_}, "ViewGroupWeek").output, "uid"),
      IdList{});
  EXPECT_EQ(
      Numbers(Get("gid=" + Id(works_), {cid_}, "ViewGroupDay").output, "uid"),
      (IdList{cid_, ann_, bob_}));
}

TEST_F(SchedulePageViewTest, ViewMonthCoversWholeWeeks) {
  const struct {
    int year, month;
    int first_year, first_month, first_day;
    size_t days;
  } cases[] = {
      {2026, 2, 2026, 2, 1, 28},    // begins on a Sunday, four weeks
      {2025, 1, 2024, 12, 29, 35},  // begins on a Wednesday
      {2025, 3, 2025, 2, 23, 42},   // six weeks
  };
  for (const auto& c : cases) {
    PageResult page =
        Get("uid=" + Id(bob_) + "&year=" + std::to_string(c.year) +
                "&month=" + std::to_string(c.month),
            {ann_}, "ViewMonth");
    IdList wdays = Numbers(page.output, "wday");
    ASSERT_EQ(wdays.size(), c.days) << c.year << "/" << c.month;
    EXPECT_EQ(wdays.front(), 0u);
    EXPECT_EQ(wdays.back(), 6u);
    std::string first = "{ year:'" + std::to_string(c.first_year) +
                        "', month:'" + std::to_string(c.first_month) +
                        "', day:'" + std::to_string(c.first_day) + "'";
    EXPECT_EQ(page.output.rfind("[ " + first, 0), 0u) << page.output;
  }
  // Without a user and a month: the logged-in user's current month.
  PageResult page = Get("", {bob_}, "ViewMonth");
  EXPECT_EQ(page.Arg("uid"), Id(bob_));
  EXPECT_EQ(page.Arg("year"), "2025");
  EXPECT_EQ(page.Arg("month"), "3");
}

TEST_F(SchedulePageViewTest, ViewsSettleThePageDateAndUser) {
  // No arguments: today for the logged-in user, all set back.
  PageResult page = Get("", {bob_}, "ViewDay");
  EXPECT_TRUE(Has(page.output, "{ year:'2025', month:'3', day:'12', wday:'3'"))
      << page.output;
  EXPECT_TRUE(Has(page.output, "today:'true'"));
  EXPECT_EQ(page.Arg("uid"), Id(bob_));
  EXPECT_EQ(page.Arg("year"), "2025");
  EXPECT_EQ(page.Arg("day"), "12");
  // An unknown user is the logged-in one.
  EXPECT_EQ(Get("uid=999", {bob_}, "ViewDay").Arg("uid"), Id(bob_));

  // A day past the end of the month asked for: today's day, but not past
  // the month's end.
  page = Get("year=2025&month=2&day=30", {bob_}, "ViewDay", "Schedule",
             LocalTime(2025, 3, 31, 9));
  EXPECT_EQ(page.Arg("day"), "28");
  EXPECT_TRUE(Has(page.output, "{ year:'2025', month:'2', day:'28'"));

  // ViewWeek with month 13: the week from today, every part set.
  page = Get("year=2030&month=13&day=40", {bob_}, "ViewWeek");
  EXPECT_EQ(Numbers(page.output, "day"), (IdList{12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(page.Arg("year"), "2025");
  EXPECT_EQ(page.Arg("month"), "3");
  EXPECT_EQ(page.Arg("day"), "12");

  // The group views take the user's own group when "gid" is absent.
  CQUserData data;
  users().GetUserData(cid_, 1, data);
  data.fgid = static_cast<int>(works_);
  users().ModifyUser(data);
  Run(ann_);
  page = Get("", {cid_}, "ViewGroupDay");
  EXPECT_EQ(page.Arg("gid"), Id(works_));
  EXPECT_EQ(Numbers(page.output, "uid"), (IdList{cid_, ann_, bob_}));
  EXPECT_EQ(Get("gid=0", {cid_}, "ViewGroupDay").Arg("gid"), "0");
  EXPECT_EQ(Numbers(Get("gid=0", {cid_}, "ViewGroupDay").output, "uid").size(),
            5u);
}

TEST_F(SchedulePageViewTest, RowViewsKeepTheViewModelsForm) {
  const std::string day =
      "schedules:{ year:'2025', month:'3', day:'12', wday:'3', "
      "today:'true', date:[  ], time:[  ] } }";
  EXPECT_EQ(Get("uids=" + Id(bob_) + "&uids=999&uids=" + Id(cid_), {ann_},
                "ViewUsersDay")
                .output,
            "[ { uid:'" + Id(bob_) + "', " + day + ", { uid:'" + Id(cid_) +
                "', " + day + " ]");
  EXPECT_EQ(Get("uids=999", {ann_}, "ViewUsersDay").output, "[  ]");
  EXPECT_EQ(
      Get("gid=" + Id(office_), {ann_}, "ViewGroupWeek")
          .output.rfind("{ users:[ { uid:'" + Id(dan_) +
                            "', schedules:[ { year:'2025', month:'3', "
                            "day:'12', wday:'3', today:'true', date:[  ], "
                            "time:[  ] }, { year:'2025', month:'3', day:'13'",
                        0),
      0u);
  schedule().SetScheduleConfig(0, 0, 0, 1, "");
  Run(ann_);
  EXPECT_EQ(Get("gid=" + Id(works_) + "&head=2", {ann_}, "ViewGroupWeek")
                .output.rfind("{ users:[ { uid:'" + Id(cid_) + "'", 0),
            0u);
  EXPECT_EQ(
      Get("gid=" + Id(works_) + "&head=5", {ann_}, "ViewGroupWeek").output,
      "{ users:[  ] }");
  EXPECT_EQ(
      Get("gid=" + Id(works_), {ann_}, "ViewGroupWeek")
          .output.rfind("{ next:'1', users:[ { uid:'" + Id(ann_) + "'", 0),
      0u);
}

TEST_F(SchedulePageViewTest, GroupWeekPagesShowEveryUserOnce) {
  for (int i = 0; i < 20; ++i) {
    AddUser(("User" + std::to_string(i)).c_str());
  }
  schedule().SetScheduleConfig(0, 0, 0, 10, "");
  Run(ann_);
  std::vector<DWORD> shown;
  std::vector<std::string> nexts;
  for (const char* head : {"0", "10", "20"}) {
    PageResult page =
        Get(std::string("gid=0&head=") + head, {cid_}, "ViewGroupWeek");
    IdList rows = Numbers(page.output, "uid");
    if (std::string(head) == "0") {
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.front(), cid_);
    }
    EXPECT_EQ(rows.size(), std::string(head) == "20" ? 5u : 10u) << head;
    shown.insert(shown.end(), rows.begin(), rows.end());
    IdList next = Numbers(page.output, "next");
    nexts.push_back(next.empty() ? "" : std::to_string(next[0]));
    // Seven days per row.
    EXPECT_EQ(Numbers(page.output, "wday").size(), rows.size() * 7);
  }
  EXPECT_EQ(nexts, (std::vector<std::string>{"10", "20", ""}));
  std::set<DWORD> unique(shown.begin(), shown.end());
  EXPECT_EQ(shown.size(), 25u);
  EXPECT_EQ(unique.size(), 25u);
}

TEST_F(SchedulePageViewTest, EntryItems) {
  CQScheduleData data;
  data.date.Set(2025, 3, 12);
  data.hour = 9;
  data.minute = 5;
  data.end_hour = 10;
  data.end_minute = 0;
  data.subject = "It's <b>";
  data.subject_prefix = "Out";
  data.memo = "Line 1\r\nhttp://example.com/";
  data.member_ids.Add(ann_);
  data.member_ids.Add(bob_);
  DWORD id = schedule().AddSchedule(data, 0, nullptr);
  Run(ann_);
  PageResult page = Get("sid=" + Id(id), {bob_}, "ViewSchedule");
  const std::string& item = page.output;
  EXPECT_EQ(
      item.rfind("{ id:'" + Id(id) +
                     "', year:'2025', month:'3', day:'12', hour:'9', "
                     "minute:'05', endhour:'10', endminute:'00', "
                     "subject_prefix:'Out', subject:'It&#39;s &lt;b&gt;', "
                     "memo:'Line 1\\n",
                 0),
      0u)
      << item;
  EXPECT_TRUE(Has(item, "uids:[ '" + Id(ann_) + "', '" + Id(bob_) + "' ]"));
  EXPECT_TRUE(Has(item, "CUID:'" + Id(ann_) + "', CName:'Ann', CDT:'"));
  EXPECT_FALSE(Has(item, "MUID"));
  EXPECT_FALSE(Has(item, "dup:"));
  // The tag view turns the memo's link and line end into tags.
  EXPECT_TRUE(Has(Get("sid=" + Id(id), {bob_}, "ViewScheduleTag").output,
                  "\\x3ca href="));
  EXPECT_EQ(Get("sid=0", {bob_}, "ViewSchedule").output, "{  }");

  // A change by Bob, a minute later, adds the last change.
  Page(tovi_test::HttpRequest::Form(
           "POST", "sid=" + Id(id) +
                       "&year=2025&month=3&day=12&hour=9&minute=5&subject=X"
                       "&uids=" +
                       Id(ann_) + "&uids=" + Id(bob_)),
       {bob_}, "ModifySchedule", "Schedule", LocalTime(2025, 3, 12, 10, 1));
  page = Get("sid=" + Id(id), {ann_}, "ViewSchedule");
  EXPECT_TRUE(Has(page.output, "MUID:'" + Id(bob_) + "', MName:'Bob', MDT:'"))
      << page.output;

  // Nine entries at the same time: overlap levels 0 to 8, written as at
  // most 5.
  for (int i = 0; i < 9; ++i) AddEntry(13, 9, {cid_});
  Run(ann_);
  IdList dups = Numbers(
      Get("uid=" + Id(cid_) + "&year=2025&month=3&day=13", {cid_}, "ViewDay")
          .output,
      "dup");
  EXPECT_EQ(dups, (IdList{1, 2, 3, 4, 5, 5, 5, 5}));
}

TEST_F(SchedulePageViewTest, SeriesAndTentativeItems) {
  CQScheduleData series;
  series.subject = "Monthly";
  series.repeat = 4;
  series.repeat_week = 2;
  series.repeat_wday = 2;
  series.except_holiday = 1;
  series.repeat_begin.Set(2025, 3, 1);
  series.repeat_end.Set(2025, 5, 31);
  series.member_ids.Add(ann_);
  DWORD first = schedule().AddRepeatSchedule(series, 0, nullptr);
  CQScheduleData tentative;
  tentative.subject = "Maybe";
  tentative.member_ids.Add(ann_);
  for (int day : {20, 21}) {
    auto* candidate = new CQScheduleCandidate();
    candidate->date.Set(2025, 3, day);
    candidate->hour = 9;
    candidate->minute = 0;
    tentative.candidates.AddTail(candidate);
  }
  tentative.reserve = 1;
  DWORD head = schedule().AddTentativeSchedule(tentative, 0, nullptr);
  Run(ann_);
  std::string item = Get("sid=" + Id(first), {ann_}, "ViewSchedule").output;
  EXPECT_TRUE(Has(item,
                  "repeat:'4', repeat_week:'2', repeat_wday:'2', "
                  "except_holiday:'true', repeat_beginyear:'2025', "
                  "repeat_beginmonth:'3', repeat_beginday:'1', "
                  "repeat_endyear:'2025', repeat_endmonth:'5', "
                  "repeat_endday:'31'"))
      << item;
  item = Get("sid=" + Id(head), {ann_}, "ViewSchedule").output;
  EXPECT_TRUE(Has(item, "reserve:'true'"));
  EXPECT_TRUE(Has(item, "candidates:[ { id:'" + Id(head) +
                            "', year:'2025', month:'3', day:'20', hour:'9', "
                            "minute:'00' }, { id:'"))
      << item;
  EXPECT_EQ(Numbers(item, "day"), (IdList{20, 20, 21}));
}

TEST_F(SchedulePageViewTest, TopMembersAtTheEdgesOfTheirEntries) {
  DWORD early = AddEntry(12, 8, {bob_}, "Early");  // 8:00 - 9:30
  CQScheduleData data;
  data.date.Set(2025, 3, 12);
  data.hour = 9;
  data.minute = 0;
  data.end_hour = 10;
  data.end_minute = 0;
  data.subject = "Ends at ten";
  data.member_ids.Add(bob_);
  DWORD ten = schedule().AddSchedule(data, 0, nullptr);
  data.hour = 10;
  data.end_hour = -1;
  data.end_minute = -1;
  data.subject = "Call at ten";
  DWORD call = schedule().AddSchedule(data, 0, nullptr);
  DWORD noon = AddEntry(12, 12, {bob_}, "Noon");
  DWORD late = AddEntry(12, 15, {bob_}, "Late");
  CQDWordArray top;
  top.Add(bob_);
  top.Add(ann_);
  users().SetTopPage(-2, top, 0);
  Run(ann_);
  auto at = [&](int minute, int second) {
    return Page(tovi_test::HttpRequest::Form("GET", ""), {ann_},
                "ViewTopMembers", "Schedule",
                LocalTime(2025, 3, 12, 10, minute, second))
        .output;
  };
  std::string view = at(0, 59);
  // Ann first, then Bob; Bob's ten o'clock entries go on, the early one is
  // over and the one at noon is next.
  EXPECT_EQ(Numbers(view, "uid"), (IdList{ann_, bob_}));
  std::string bob = view.substr(view.find("uid:'" + Id(bob_)));
  EXPECT_TRUE(Has(bob, "name:'Bob', prev:{ id:'" + Id(early) + "'")) << bob;
  EXPECT_TRUE(Has(bob, "next:{ id:'" + Id(noon) + "'")) << bob;
  EXPECT_TRUE(Has(bob, "schedules:[ { id:'" + Id(ten) + "'")) << bob;
  EXPECT_TRUE(Has(bob, "{ id:'" + Id(call) + "'")) << bob;
  view = at(1, 0);
  bob = view.substr(view.find("uid:'" + Id(bob_)));
  // From 10:01:00 both are over; of equal ends the last one is "prev".
  EXPECT_TRUE(Has(bob, "prev:{ id:'" + Id(call) + "'")) << bob;
  EXPECT_TRUE(Has(bob, "schedules:[  ]")) << bob;
  EXPECT_FALSE(Has(view, "id:'" + Id(late) + "'"));

  // With "Myself" the logged-in user is left out.
  users().SetTopPage(static_cast<int>(works_), top, 1);
  Run(ann_);
  EXPECT_EQ(Numbers(at(0, 0), "uid"), (IdList{bob_, cid_}));
}

TEST_F(SchedulePageViewTest, ScheduleDayChoosesAMemberOfTheEntry) {
  DWORD id = AddEntry(20, 9, {bob_, cid_});
  Run(ann_);
  const struct {
    Viewer viewer;
    std::string uid;
    DWORD chosen;
  } cases[] = {
      {{ann_}, "", bob_},        // not a member: the first member
      {{cid_}, "", cid_},        // a member: the user itself
      {{ann_}, Id(dan_), dan_},  // a user asked for
      {{ann_}, "999", bob_},     // no such user
  };
  for (const auto& c : cases) {
    PageResult page =
        Get("sid=" + Id(id) + "&uid=" + c.uid, c.viewer, "ViewScheduleDay");
    EXPECT_EQ(page.Arg("uid"), Id(c.chosen)) << c.uid;
    EXPECT_TRUE(Has(page.output, "{ year:'2025', month:'3', day:'20'"));
  }
  // An entry that cannot be read: the day view.
  PageResult page = Get("sid=999&uid=" + Id(bob_), {ann_}, "ViewScheduleDay");
  EXPECT_TRUE(Has(page.output, "{ year:'2025', month:'3', day:'12'"));
}

TEST_F(SchedulePageViewTest, CheckViewAndMembersWithOverlaps) {
  DWORD meeting = AddEntry(20, 9, {bob_, cid_});  // 9:00 - 10:30
  AddEntry(20, 10, {cid_});                       // 10:00 - 11:30
  CQDate date;
  date.Set(2025, 3, 20);
  CQDWordArray checked;
  for (DWORD uid : {cid_, DWORD{999}, bob_}) checked.Add(uid);
  schedule().SetCheck("day", date, checked);
  Run(ann_);
  PageResult page = Get("", {ann_}, "ViewCheck");
  EXPECT_EQ(page.output, "{ uids:[ '" + Id(cid_) + "', '999', '" + Id(bob_) +
                             "' ], view:'day', year:'2025', month:'3', "
                             "day:'20' }");
  page = Get("_init=1", {ann_}, "ViewCheck");
  EXPECT_EQ(page.output,
            "{ uids:[  ], view:'week', year:'2025', month:'3', day:'12' }");
  // Day rows of the users that exist, in the stored order.
  page = Get("", {ann_}, "ViewCheckedSchedules");
  EXPECT_EQ(Numbers(page.output, "uid"), (IdList{cid_, bob_}));
  EXPECT_EQ(Numbers(page.output, "wday").size(), 2u);

  EXPECT_EQ(
      Get("sid=" + Id(meeting), {ann_}, "ViewScheduleMembers").output,
      "[ { id:'" + Id(bob_) + "' }, { id:'" + Id(cid_) + "', dup:'true' } ]");
}

TEST_F(SchedulePageViewTest, TemplateValuesOfTheDisplaySettings) {
  PageResult page = Get("", {ann_}, "ViewConfig");
  EXPECT_EQ(page.output, "{ user_rows:'7', week_rows:'0' }");
  schedule().SetScheduleConfig(8, 18, 0, 0, "");
  Run(ann_);
  CQValue* begin = system_->schedule_app->GetValue("beginhour");
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->GetLong(), 8);
  EXPECT_EQ(system_->schedule_app->GetValue("endhour")->GetLong(), 18);
  EXPECT_EQ(system_->schedule_app->GetValue("user_rows"), nullptr);
}

}  // namespace
}  // namespace schedule_page_test
