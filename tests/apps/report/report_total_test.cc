// Work-hour totals over a seeded month whose sums are worked out by hand:
// per project and member, filters, ties, paging and the viewer's reports.
#include <string>
#include <vector>

#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

// No report uses kNone, so choosing it shows what a project without any work yields in the totals.
constexpr DWORD kKiln = 101, kDam = 102, kRoad = 103, kNone = 104;

// May 2024 (June 1 lies outside):
//   5/1 Bob:   Kiln  Bob 8:00, Carol 7:30; a row without project Bob 1:00
//   5/2 Bob:   Dam   Bob 4:00, Carol 4:00, Admin 1:45, Erin (no time)
//              Kiln (as "Kiln-2") Bob 4:00
//   5/3 Carol: Kiln  Carol 6:00; Road Admin 5:00          (to Bob)
//   5/20 Admin: Road Admin 4:00, Bob 0:45
//   6/1 Bob:   Dam   Bob 5:00
// Totals of May: Kiln 25:30 (Carol 13:30, Bob 12:00); Road 9:45 (Admin
// 9:00, Bob 0:45); Dam 9:45 (Bob 4:00, Carol 4:00, Admin 1:45). Road's
// result record is made after Dam's, so of the equal totals it comes
// first.
class ReportTotalTest : public ReportTest {
 protected:
  // Each report is written under its author's login through WriteAs, which also commits it,
  // because the viewer tests depend on who wrote which report.
  ReportTotalTest() {
    erin_ = AddUser("Erin");
    Commit();
    CQReportData first;
    first.Date = Day(2024, 5, 1);
    CQReportWorkData* row = AddRow(first, "pour", kKiln, "Kiln");
    AddMember(*row, bob_, "day", Time(8, 0));
    AddMember(*row, carol_, "day", Time(7, 30));
    // This row has no project, and its hour appears in none of the expected totals.
    AddMember(*AddRow(first, "office"), bob_, "day", Time(1, 0));
    WriteAs(bob_, first);

    CQReportData second;
    second.Date = Day(2024, 5, 2);
    row = AddRow(second, "dig", kDam, "Dam");
    AddMember(*row, bob_, "day", Time(4, 0));
    AddMember(*row, carol_, "day", Time(4, 0));
    AddMember(*row, admin_, "day", Time(1, 45));
    // Erin's member has no time. She gets no entry in Dam's line, which stays at 4:00 + 4:00 +
    // 1:45 = 9:45.
    AddMember(*row, erin_, "day");
    // Same project id under another name: the hours join Kiln's, and the name shown depends on
    // which row is counted first. The month gives "Kiln", 5/2 alone gives "Kiln-2".
    AddMember(*AddRow(second, "cast", kKiln, "Kiln-2"), bob_, "day",
              Time(4, 0));
    WriteAs(bob_, second);

    CQReportData third;
    third.Date = Day(2024, 5, 3);
    AddMember(*AddRow(third, "fire", kKiln, "Kiln"), carol_, "day", Time(6, 0));
    AddMember(*AddRow(third, "pave", kRoad, "Road"), admin_, "day", Time(5, 0));
    // Being a recipient is what brings Carol's report into Bob's totals in the viewer test.
    AddRecipients(third, {bob_});
    WriteAs(carol_, third);

    CQReportData fourth;
    fourth.Date = Day(2024, 5, 20);
    row = AddRow(fourth, "mark", kRoad, "Road");
    AddMember(*row, admin_, "day", Time(4, 0));
    AddMember(*row, bob_, "day", Time(0, 45));
    WriteAs(admin_, fourth);

    CQReportData june;
    june.Date = Day(2024, 6, 1);
    AddMember(*AddRow(june, "dig", kDam, "Dam"), bob_, "day", Time(5, 0));
    WriteAs(bob_, june);
    // WriteAs leaves the last author logged in. Results are kept per logged-in user, so the tests
    // start from the admin.
    users().SetLoginUserID(admin_);
  }

  // Totals of the range by `viewer` as "name h:mm [uid h:mm ...]" lines.
  std::vector<std::string> Totals(const CQDate& from, const CQDate& to,
                                  DWORD viewer = CQReportLogic::kViewerAll,
                                  std::vector<DWORD> projects = {},
                                  std::vector<DWORD> uids = {}) {
    CQReportTotalData data;
    data.StartDate = from;
    data.EndDate = to;
    // The flag switches the project filter on; an empty list means every project counts. The user
    // filter below works the same way.
    data.Project = !projects.empty();
    for (DWORD pid : projects) {
      auto* line = new CQReportTotalProjectData();
      // Only the id is given, no name, so a chosen project without work comes back as " 0:00" with
      // an empty name.
      line->PID = pid;
      data.Projects.AddTail(line);
    }
    data.User = !uids.empty();
    for (DWORD uid : uids) data.UIDs.Add(uid);
    // TotalWorks stores its results for the logged-in user and Page reads them back, so the login
    // must not change between the two.
    logic().TotalWorks(data, viewer);
    Commit();
    return Page(0);
  }
  // `first` is the offset of a result, not a page number; `more`, when given, receives whether
  // further results follow.
  std::vector<std::string> Page(int first, int* more = nullptr) {
    CQReportTotalData data;
    int next = logic().ListTotalResults(data, first);
    if (more != nullptr) *more = next;
    Commit();
    std::vector<std::string> lines;
    for (CQPosition pos = data.Projects.GetHeadPosition(); pos != nullptr;) {
      const CQReportTotalProjectData* line = data.Projects.GetNext(pos);
      std::string text =
          std::string(line->Project.GetString()) + " " + Hours(line->Time);
      // Users are appended in the order they are listed, so comparing the text checks the sorting
      // as well as the sums.
      for (CQPosition u = line->Users.GetHeadPosition(); u != nullptr;) {
        const CQReportTotalUserData* user = line->Users.GetNext(u);
        text += " " + Name(user->UID) + " " + Hours(user->Time);
      }
      lines.push_back(text);
    }
    return lines;
  }
  std::string Name(DWORD uid) {
    // Erin, or any other user not expected in a total, shows as "?" and fails the comparison.
    return uid == admin_ ? "A" : uid == bob_ ? "B" : uid == carol_ ? "C" : "?";
  }
  static std::string Hours(const CQTime& time) {
    char text[32];
    // Hours run on past 24: Kiln's 8:00 + 7:30 + 4:00 + 6:00 prints as 25:30.
    snprintf(text, sizeof(text), "%d:%02d", time.hour, time.minute);
    return text;
  }

  DWORD erin_ = 0;
};

TEST_F(ReportTotalTest, TotalsPerProjectAndMember) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* what;
    // A null date leaves that end open. With both open, June's 5:00 lifts Dam from 9:45 to 14:45
    // and moves it ahead of Road.
    CQDate from, to;
    // A user filter drops the other members' hours: Carol alone leaves Kiln 7:30 + 6:00 = 13:30,
    // and Road vanishes. Chosen projects keep the order given, so the empty one stays ahead of
    // Road.
    std::vector<DWORD> projects, uids;
    Lines lines;
  } cases[] = {
      {"the month",
       Day(2024, 5, 1),
       Day(2024, 5, 31),
       {},
       {},
       {"Kiln 25:30 C 13:30 B 12:00", "Road 9:45 A 9:00 B 0:45",
        "Dam 9:45 B 4:00 C 4:00 A 1:45"}},
      {"open ends take every report",
       CQDate(),
       CQDate(),
       {},
       {},
       {"Kiln 25:30 C 13:30 B 12:00", "Dam 14:45 B 9:00 C 4:00 A 1:45",
        "Road 9:45 A 9:00 B 0:45"}},
      {"a day: the name of the first counted row",
       Day(2024, 5, 2),
       Day(2024, 5, 2),
       {},
       {},
       {"Dam 9:45 B 4:00 C 4:00 A 1:45", "Kiln-2 4:00 B 4:00"}},
      {"chosen users",
       Day(2024, 5, 1),
       Day(2024, 5, 31),
       {},
       {carol_},
       {"Kiln 13:30 C 13:30", "Dam 4:00 C 4:00"}},
      {"chosen projects, all at once, one without work",
       Day(2024, 5, 1),
       Day(2024, 5, 31),
       {kNone, kRoad},
       {},
       {" 0:00", "Road 9:45 A 9:00 B 0:45"}},
      {"an inverted range", Day(2024, 5, 31), Day(2024, 5, 1), {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Totals(c.from, c.to, CQReportLogic::kViewerAll, c.projects, c.uids),
        c.lines)
        << c.what;
  }
}

// A viewer's totals take in whole reports they wrote or received, other members' hours included.
// Being named in a row is not enough: Carol loses her hours of 5/1 and 5/2, and Erin gets nothing.
TEST_F(ReportTotalTest, OnlyTheViewersReportsCount) {
  logic().SetAccess(1, 1);
  Commit();
  struct Case {
    DWORD viewer;
    std::vector<std::string> lines;
  } cases[] = {
      // Bob's own reports and Carol's to him; not Admin's of 5/20.
      {bob_,
       {"Kiln 25:30 C 13:30 B 12:00", "Dam 9:45 B 4:00 C 4:00 A 1:45",
        "Road 5:00 A 5:00"}},
      {carol_, {"Kiln 6:00 C 6:00", "Road 5:00 A 5:00"}},
      {erin_, {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    // Viewer 0 is no user who could log in, so the admin runs that count; it must come out empty,
    // unlike kViewerAll.
    users().SetLoginUserID(c.viewer == 0 ? admin_ : c.viewer);
    EXPECT_EQ(Totals(Day(2024, 5, 1), Day(2024, 5, 31), c.viewer), c.lines)
        << c.viewer;
  }
}

TEST_F(ReportTotalTest, ConditionsAreKeptPerUser) {
  users().SetLoginUserID(bob_);
  Totals(Day(2024, 5, 1), CQDate(), CQReportLogic::kViewerAll, {kDam, kKiln},
         {carol_, bob_});
  users().SetLoginUserID(carol_);
  // Carol's count has the opposite open end and no filters, so it would show in Bob's condition
  // below if the two shared one record.
  Totals(CQDate(), Day(2024, 5, 31));

  users().SetLoginUserID(bob_);
  CQReportTotalData data;
  logic().GetTotalCondition(data);
  EXPECT_EQ(data.StartDate.Compare(Day(2024, 5, 1)), 0);
  EXPECT_TRUE(data.EndDate.IsNull());
  ASSERT_EQ(data.Project, 1);
  ASSERT_EQ(data.Projects.GetCount(), 2);
  // Projects and users come back in the order they were chosen, not sorted by id or by hours.
  EXPECT_EQ(data.Projects.GetHead()->PID, kDam);
  EXPECT_EQ(data.Projects.GetTail()->PID, kKiln);
  ASSERT_EQ(data.User, 1);
  ASSERT_EQ(data.UIDs.GetCount(), 2);
  EXPECT_EQ(data.UIDs.GetAt(0), carol_);
  // Bob's own results: Dam with June, Admin's and Erin's rows left out.
  EXPECT_EQ(Page(0), (std::vector<std::string>{"Dam 13:00 B 9:00 C 4:00",
                                               "Kiln 25:30 C 13:30 B 12:00"}));
  Commit();

  // A user who never counted: nothing set.
  users().SetLoginUserID(erin_);
  // `data` still holds Bob's condition here, so the checks also prove that the call resets the
  // dates and both flags.
  logic().GetTotalCondition(data);
  EXPECT_TRUE(data.StartDate.IsNull() && data.EndDate.IsNull());
  EXPECT_EQ(data.Project, 0);
  EXPECT_EQ(data.User, 0);
  EXPECT_TRUE(Page(0).empty());
}

TEST_F(ReportTotalTest, FortyOneResultsInPagesOfTwenty) {
  // One report with 41 projects of 1 to 41 minutes.
  CQReportData data;
  // No other report is dated in July, so the one-day range counts this report alone.
  data.Date = Day(2024, 7, 1);
  // Every project gets a different time, which leaves no ties: the longest comes first, and the
  // result at offset n has 41 - n minutes, such as 0:21 at offset 20.
  for (int i = 1; i <= 41; ++i) {
    AddMember(*AddRow(data, "r", 1000 + i, std::to_string(i).c_str()), bob_,
              "day", Time(0, i));
  }
  WriteAs(bob_, data);
  // Bob is still logged in from WriteAs, so these results and the pages read below are his.
  Totals(Day(2024, 7, 1), Day(2024, 7, 1));
  struct Case {
    int first;
    size_t count;
    std::string head;
    int more;
  } cases[] = {{0, 20, "41 0:41 B 0:41", 1},
               {20, 20, "21 0:21 B 0:21", 1},
               {40, 1, "1 0:01 B 0:01", 0}};
  for (const Case& c : cases) {
    int more = -1;
    std::vector<std::string> lines = Page(c.first, &more);
    // This must stop the test on a mismatch, since front() on an empty page would be undefined.
    ASSERT_EQ(lines.size(), c.count) << c.first;
    EXPECT_EQ(lines.front(), c.head) << c.first;
    EXPECT_EQ(more, c.more) << c.first;
  }
}

}  // namespace
}  // namespace report_test
