// The total index against the reports themselves: after each kind of
// change the totals counted through the index equal those counted from
// the reports (every range, filter, viewer and access setting), and the
// index the writes kept equals one rebuilt from the reports. A store
// without the index keeps counting from the reports until the repair
// builds it.
#include "apps/report/report_total_index.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/apps/report/report_test_support.h"
#include "tests/framework/memory_streams.h"

namespace report_test {
namespace {

constexpr DWORD kKiln = 11, kDam = 12, kRoad = 13;

// May 2024, with Dave Bob's superior and Bob and Erin in one group:
//   r1 5/1 Bob:   Kiln Bob 8:00, Carol 7:30:15; no project Bob 1:00;
//                 Dam Erin (no time)
//   r2 5/1 Carol: Dam ("Dam-x") Carol 20:00, Dam Bob 10:00   (to Frank)
//   r3 5/2 Dave:  Road Dave 4:00, Bob 0:45                   (to Carol)
//   r4 5/3 Erin:  Kiln Erin 2:00
//   r5 6/1 Frank: Road Frank 1:00
class ReportTotalIndexTest : public ReportTest {
 protected:
  ReportTotalIndexTest() {
    dave_ = AddUser("Dave");
    erin_ = AddUser("Erin");
    frank_ = AddUser("Frank");
    CQDWordArray staff;
    staff.Add(bob_);
    users().SetSuperior(dave_, 0, staff);
    CQGroupData group;
    group.name = "Kiln";
    group.member_ids.Add(bob_);
    group.member_ids.Add(erin_);
    users().AddGroup(group);
    Commit();
    system_.GetController().SetStreams(nullptr, output_.out());

    CQReportData first;
    first.Date = Day(2024, 5, 1);
    CQReportWorkData* row = AddRow(first, "pour", kKiln, "Kiln");
    AddMember(*row, bob_, "day", Time(8, 0));
    AddMember(*row, carol_, "day", Time(7, 30, 15));
    AddMember(*AddRow(first, "office"), bob_, "day", Time(1, 0));
    AddMember(*AddRow(first, "dig", kDam, "Dam"), erin_, "day");
    r1_ = WriteAs(bob_, first);
    made_with_first_report_ = CQReportTotalIndex(logic()).Exists();
    Commit();

    CQReportData second;
    second.Date = Day(2024, 5, 1);
    AddMember(*AddRow(second, "dig", kDam, "Dam-x"), carol_, "day",
              Time(20, 0));
    AddMember(*AddRow(second, "haul", kDam, "Dam"), bob_, "day", Time(10, 0));
    AddRecipients(second, {frank_});
    r2_ = WriteAs(carol_, second);

    CQReportData third;
    third.Date = Day(2024, 5, 2);
    row = AddRow(third, "pave", kRoad, "Road");
    AddMember(*row, dave_, "day", Time(4, 0));
    AddMember(*row, bob_, "day", Time(0, 45));
    AddRecipients(third, {carol_});
    r3_ = WriteAs(dave_, third);

    CQReportData fourth;
    fourth.Date = Day(2024, 5, 3);
    AddMember(*AddRow(fourth, "fire", kKiln, "Kiln"), erin_, "day", Time(2, 0));
    r4_ = WriteAs(erin_, fourth);

    CQReportData june;
    june.Date = Day(2024, 6, 1);
    AddMember(*AddRow(june, "mark", kRoad, "Road"), frank_, "day", Time(1, 0));
    r5_ = WriteAs(frank_, june);
    users().SetLoginUserID(admin_);
  }

  // Every result line of the totals of each range and filter, by each
  // viewer under each access setting: counted through the index when the
  // store has one, else from the reports.
  std::vector<std::string> AllTotals() {
    struct Condition {
      CQDate from, to;
      std::vector<DWORD> projects, uids;
    };
    const Condition conditions[] = {
        {CQDate(), CQDate(), {}, {}},
        {Day(2024, 5, 1), Day(2024, 5, 31), {}, {}},
        {Day(2024, 5, 2), Day(2024, 5, 2), {}, {}},
        {Day(2024, 5, 31), Day(2024, 5, 1), {}, {}},
        {CQDate(), CQDate(), {kDam, 99}, {}},
        {Day(2024, 5, 1), CQDate(), {}, {bob_, erin_}},
    };
    const DWORD viewers[] = {
        CQReportLogic::kViewerAll, 0, bob_, carol_, dave_, erin_, frank_};
    std::vector<std::string> lines;
    auto count = [&](int access, size_t c, DWORD viewer) {
      lines.push_back("access " + std::to_string(access) + " condition " +
                      std::to_string(c) + " viewer " + std::to_string(viewer) +
                      ":");
      Count(conditions[c], viewer, lines);
    };
    // Every range and filter over all reports; the rights over all dates.
    for (size_t c = 0; c < std::size(conditions); ++c) {
      count(1, c, CQReportLogic::kViewerAll);
    }
    for (int access : {0, 1, 2, 4}) {
      logic().SetAccess(access, 1);
      Commit();
      for (DWORD viewer : viewers) count(access, 1, viewer);
    }
    return lines;
  }

  template <typename Condition>
  void Count(const Condition& condition, DWORD viewer,
             std::vector<std::string>& lines) {
    CQReportTotalData data;
    data.StartDate = condition.from;
    data.EndDate = condition.to;
    data.Project = !condition.projects.empty();
    for (DWORD pid : condition.projects) {
      auto* line = new CQReportTotalProjectData();
      line->PID = pid;
      data.Projects.AddTail(line);
    }
    data.User = !condition.uids.empty();
    for (DWORD uid : condition.uids) data.UIDs.Add(uid);
    logic().TotalWorks(data, viewer);
    Commit();
    for (int first = 0, more = 1; more; first += 20) {
      CQReportTotalData page;
      more = logic().ListTotalResults(page, first);
      Commit();
      for (CQPosition pos = page.Projects.GetHeadPosition(); pos != nullptr;) {
        const CQReportTotalProjectData* line = page.Projects.GetNext(pos);
        std::string text = std::to_string(line->PID) + " " +
                           line->Project.GetString() + " " + Hours(line->Time);
        for (CQPosition u = line->Users.GetHeadPosition(); u != nullptr;) {
          const CQReportTotalUserData* user = line->Users.GetNext(u);
          text += " " + std::to_string(user->UID) + " " + Hours(user->Time);
        }
        lines.push_back(text);
      }
    }
  }

  static std::string Hours(const CQTime& time) {
    char text[32];
    snprintf(text, sizeof(text), "%d:%02d:%02d", time.hour, time.minute,
             time.second);
    return text;
  }

  // The index's entries as "key=value" lines; "<none>" without it.
  std::string Entries() {
    CQObject* index = logic().OpenLinked(logic().GetReportFolder(),
                                         logic().GetReportDatabaseName(),
                                         "TotalIndex", 0, -1, 0, 0x40000);
    std::string text = "<none>";
    if (index != nullptr) {
      text.clear();
      CQIFKeyValueIterator* it =
          logic().GetTableIterator(logic().ToTable(index));
      CQValue key, value;
      while (it->GetNextEntry(key, value)) {
        text += std::string(key.GetString()) + "=" + value.GetString() + "\n";
      }
    }
    Commit();
    return text;
  }

  void DropIndex() {
    CQReportTotalIndex(logic()).Drop();
    Commit();
  }

  int HasIndex() {
    const int exists = CQReportTotalIndex(logic()).Exists();
    Commit();
    return exists;
  }

  // The data of report `rid` as its author reads it (logged in after).
  void Read(DWORD author, DWORD rid, CQReportData& data) {
    users().SetLoginUserID(author);
    data.RID = rid;
    logic().ReadReport(data, 0, 0, 1);
    Commit();
  }
  // The ids of the first row of `data` with that subject and of its member
  // `uid`.
  static void Find(const CQReportData& data, const char* subject, DWORD uid,
                   DWORD& wid, DWORD& mid) {
    for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
      const CQReportWorkData* row = data.Works.GetNext(pos);
      if (strcmp(row->Subject.GetString(), subject) != 0) continue;
      wid = row->WID;
      for (CQPosition m = row->Members.GetHeadPosition(); m != nullptr;) {
        const CQReportWorkMemberData* member = row->Members.GetNext(m);
        if (member->UID == uid) mid = member->MID;
      }
      return;
    }
  }

  tovi_test::MemoryStreams output_;
  DWORD dave_ = 0, erin_ = 0, frank_ = 0;
  DWORD r1_ = 0, r2_ = 0, r3_ = 0, r4_ = 0, r5_ = 0;
  int made_with_first_report_ = 0;
};

TEST_F(ReportTotalIndexTest, CountsAsTheReportsAfterEveryKindOfChange) {
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"as written", [] {}},
      {"a report moved to the date of older reports, its row on another "
       "project, a time cleared, a row added",
       [&] {
         CQReportData data;
         Read(erin_, r4_, data);
         data.Date = Day(2024, 5, 1);
         CQReportWorkData* row = data.Works.GetHead();
         row->PID = kDam;
         row->Project = "Dam-e";
         row->Members.GetHead()->Time = CQTime();
         AddMember(*AddRow(data, "sweep", kRoad, "Road-e"), bob_, "day",
                   Time(3, 15));
         CQDWordArray added;
         logic().ModifyReport(data, CQDWordArray(), added);
         Commit();
       }},
      {"a recipient added",
       [&] {
         CQReportData data;
         Read(frank_, r5_, data);
         AddRecipients(data, {bob_});
         CQDWordArray added;
         logic().ModifyReport(data, CQDWordArray(), added);
         Commit();
       }},
      {"a comment",
       [&] {
         users().SetLoginUserID(carol_);
         logic().SetComment(r3_, "seen");
         Commit();
       }},
      {"a member split off to another project",
       [&] {
         DWORD wid = 0, mid = 0;
         CQReportData data;
         Read(bob_, r1_, data);
         Find(data, "pour", carol_, wid, mid);
         CQReportExportData member;
         member.RID = r1_;
         member.WID = wid;
         member.MID = mid;
         member.UID = carol_;
         member.Form = "day";
         member.Subject = "pour";
         member.PID = kRoad;
         member.Project = "Road-s";
         member.Time = Time(6, 0);
         logic().ModifyWorkMember(member);
         Commit();
       }},
      {"a member removed",
       [&] {
         DWORD wid = 0, mid = 0;
         CQReportData data;
         Read(carol_, r2_, data);
         Find(data, "haul", bob_, wid, mid);
         logic().DeleteWorkMember(r2_, wid, mid);
         Commit();
       }},
      {"a report deleted",
       [&] {
         users().SetLoginUserID(bob_);
         logic().DeleteReport(r1_);
         Commit();
       }},
  };
  EXPECT_TRUE(made_with_first_report_);
  for (Step& step : steps) {
    EXPECT_EQ(ErrorOf(step.change), 0) << step.what;
    users().SetLoginUserID(admin_);
    const std::string kept = Entries();
    ASSERT_TRUE(HasIndex()) << step.what;
    const std::vector<std::string> indexed = AllTotals();
    DropIndex();
    ASSERT_FALSE(HasIndex()) << step.what;
    const std::vector<std::string> counted = AllTotals();
    EXPECT_EQ(indexed, counted) << step.what;
    CQReportTotalIndex(logic()).Rebuild();
    Commit();
    EXPECT_EQ(Entries(), kept) << step.what;
  }
}

TEST_F(ReportTotalIndexTest, AReportOutOfTheDateMapCountsNowhere) {
  // The damage of a test tool, beside the report writes.
  ASSERT_NE(logic()
                .ToDBMap(logic().GetReports(1))
                ->RemoveEntry(DateKey(Day(2024, 5, 2)), r3_),
            nullptr);
  Commit();
  const std::vector<std::string> indexed = AllTotals();
  DropIndex();
  EXPECT_EQ(indexed, AllTotals());
}

TEST_F(ReportTotalIndexTest, WithoutTheIndexTheRepairBuildsIt) {
  const std::string kept = Entries();
  const std::vector<std::string> indexed = AllTotals();
  DropIndex();

  // A store with reports gets no index from a write.
  CQReportData data;
  Read(frank_, r5_, data);
  CQDWordArray added;
  logic().ModifyReport(data, CQDWordArray(), added);
  Commit();
  EXPECT_FALSE(HasIndex());
  EXPECT_EQ(AllTotals(), indexed);

  EXPECT_EQ(logic().FixReportMap(nullptr, 0), 1);
  Commit();
  EXPECT_EQ(Entries(), kept);

  DropIndex();
  EXPECT_EQ(logic().ResetReportMap(nullptr), 1);
  Commit();
  EXPECT_EQ(Entries(), kept);
  EXPECT_EQ(AllTotals(), indexed);
}

}  // namespace
}  // namespace report_test
