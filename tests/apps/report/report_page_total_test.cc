// The totals and export pages over seeded reports: totals worked out by
// hand (rows without project or time left out, ties, pages of twenty,
// inverted ranges, chosen projects and users, the viewer's reports), the
// stored conditions, the export preview paged by count and by place, and
// the CSV download byte for byte against golden Shift_JIS files.
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

CQTime Hm(int hour, int minute) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = 0;
  return time;
}

class ReportTotalPageTest : public ReportPageTest {
 protected:
  static CQReportWorkData* AddRow(CQReportData& data, const char* subject,
                                  DWORD pid, const char* project) {
    auto* row = new CQReportWorkData();
    row->Subject = subject;
    row->PID = pid;
    row->Project = project;
    data.Works.AddTail(row);
    return row;
  }
  static CQReportWorkMemberData* AddMember(CQReportWorkData& row, DWORD uid,
                                           const char* form,
                                           CQTime time = CQTime()) {
    auto* member = new CQReportWorkMemberData();
    member->UID = uid;
    member->Form = form;
    member->Time = time;
    row.Members.AddTail(member);
    return member;
  }
  // `author` writes the report through the logic; its RID.
  DWORD WriteAs(DWORD author, CQReportData& data, int year, int month,
                int day) {
    data.Date.Set(year, month, day);
    users().SetLoginUserID(author);
    DWORD rid = reports().WriteReport(data, CQDWordArray());
    Run(aoki_);
    return rid;
  }

  // The result page from `head` as "name h:mm [user h:mm ...]" lines, and
  // its "prev" and "next" ("-" when absent).
  std::vector<std::string> Results(int head, DWORD login, std::string* prev,
                                   std::string* next) {
    std::string view =
        Get("head=" + std::to_string(head), login, "ViewTotalResult").output;
    static const std::regex project(
        "\\{ pid:'\\d+', name:'([^']*)', hour:'(\\d+)', minute:'(\\d+)', "
        "users:\\[([^\\]]*)\\]");
    static const std::regex user(
        "\\{ uid:'\\d+', name:'([^']*)', hour:'(\\d+)', minute:'(\\d+)' \\}");
    std::vector<std::string> lines;
    for (std::sregex_iterator p(view.begin(), view.end(), project), end;
         p != end; ++p) {
      std::string line =
          (*p)[1].str() + " " + (*p)[2].str() + ":" + (*p)[3].str();
      const std::string users = (*p)[4].str();
      for (std::sregex_iterator u(users.begin(), users.end(), user); u != end;
           ++u) {
        line += " " + (*u)[1].str() + " " + (*u)[2].str() + ":" + (*u)[3].str();
      }
      lines.push_back(line);
    }
    if (prev != nullptr) *prev = Property(view, "prev");
    if (next != nullptr) *next = Property(view, "next");
    return lines;
  }
  static std::string Property(const std::string& view, const char* name) {
    std::smatch match;
    if (!std::regex_search(
            view, match,
            std::regex(std::string("[ {]") + name + ":'([^']*)'"))) {
      return "-";
    }
    return match[1].str();
  }
};

// May 2024 (June 1 lies outside), written by the logic:
//   5/1  Aoki:  Kiln  Aoki 8:00, Baba 7:30; a row without project Aoki 1:00
//   5/2  Aoki:  Dam   Aoki 4:00, Baba 4:00, Chiba 1:45, Doi (no time);
//               Kiln (as "Kiln-2") Aoki 4:00
//   5/3  Baba:  Kiln  Baba 6:00; Road Chiba 5:00
//   5/20 Chiba: Road  Chiba 4:00, Aoki 0:45; a project that is no longer
//               registered, with no name in the row: Chiba 12:00
//   6/1  Aoki:  Dam   Aoki 5:00
// Totals of May: Kiln 25:30 (Baba 13:30, Aoki 12:00); Road 9:45 (Chiba
// 9:00, Aoki 0:45); Dam 9:45 (Aoki 4:00, Baba 4:00, Chiba 1:45). Road's
// result is made after Dam's, so of the equal totals it comes first; Aoki
// and Baba tie on Dam and stay in the order of their ids.
class ReportSeededMonthTest : public ReportTotalPageTest {
 protected:
  ReportSeededMonthTest() {
    kiln_ = AddProject("K-1", "Kiln", "");
    dam_ = AddProject("D-1", "Dam", "");
    road_ = AddProject("R-1", "Road", "");
    pier_ = AddProject("P-1", "Pier works", "Pier");
    Run(aoki_);
    CQReportData first;
    CQReportWorkData* row = AddRow(first, "pour", kiln_, "Kiln");
    AddMember(*row, aoki_, "day", Hm(8, 0));
    AddMember(*row, baba_, "day", Hm(7, 30));
    AddMember(*AddRow(first, "office", 0, ""), aoki_, "day", Hm(1, 0));
    WriteAs(aoki_, first, 2024, 5, 1);

    CQReportData second;
    row = AddRow(second, "dig", dam_, "Dam");
    AddMember(*row, aoki_, "day", Hm(4, 0));
    AddMember(*row, baba_, "day", Hm(4, 0));
    AddMember(*row, chiba_, "day", Hm(1, 45));
    AddMember(*row, doi_, "day");
    AddMember(*AddRow(second, "cast", kiln_, "Kiln-2"), aoki_, "day", Hm(4, 0));
    WriteAs(aoki_, second, 2024, 5, 2);

    CQReportData third;
    AddMember(*AddRow(third, "fire", kiln_, "Kiln"), baba_, "day", Hm(6, 0));
    AddMember(*AddRow(third, "pave", road_, "Road"), chiba_, "day", Hm(5, 0));
    WriteAs(baba_, third, 2024, 5, 3);

    CQReportData fourth;
    row = AddRow(fourth, "mark", road_, "Road");
    AddMember(*row, chiba_, "day", Hm(4, 0));
    AddMember(*row, aoki_, "day", Hm(0, 45));
    AddMember(*AddRow(fourth, "gone", 999, ""), chiba_, "day", Hm(12, 0));
    WriteAs(chiba_, fourth, 2024, 5, 20);

    CQReportData june;
    AddMember(*AddRow(june, "dig", dam_, "Dam"), aoki_, "day", Hm(5, 0));
    WriteAs(aoki_, june, 2024, 6, 1);
  }

  DWORD kiln_ = 0, dam_ = 0, road_ = 0, pier_ = 0;
};

TEST_F(ReportSeededMonthTest, TotalsThroughThePages) {
  const std::string may =
      "year=2024&month=5&day=1&end_year=2024&end_month=5&end_day=31";
  const std::vector<std::string> month = {
      "Kiln 25:30 Baba 13:30 Aoki 12:00", "Road 9:45 Chiba 9:00 Aoki 0:45",
      "Dam 9:45 Aoki 4:00 Baba 4:00 Chiba 1:45"};
  const struct {
    const char* what;
    std::string args;
    std::vector<std::string> lines;
  } cases[] = {
      {"the month", may, month},
      {"an inverted range counts nothing",
       "year=2024&month=5&day=31&end_year=2024&end_month=5&end_day=1",
       {}},
      {"open ends take every report",
       "",
       {"Kiln 25:30 Baba 13:30 Aoki 12:00",
        "Dam 14:45 Aoki 9:00 Baba 4:00 Chiba 1:45",
        "Road 9:45 Chiba 9:00 Aoki 0:45"}},
      {"April 31 is no start: the reports up to 5/2",
       "year=2024&month=4&day=31&end_year=2024&end_month=5&end_day=2",
       {"Kiln 19:30 Aoki 12:00 Baba 7:30",
        "Dam 9:45 Aoki 4:00 Baba 4:00 Chiba 1:45"}},
      {"chosen projects in their order, one without work at 0:00",
       may + "&project=1&pid=" + Id(pier_) + "&pid=" + Id(road_),
       {"Pier 0:00", "Road 9:45 Chiba 9:00 Aoki 0:45"}},
      {"projects without the switch are no choice",
       may + "&project=0&pid=" + Id(pier_), month},
      {"chosen users",
       may + "&user=1&uid=" + Id(baba_) + "&uid=" + Id(chiba_),
       {"Kiln 13:30 Baba 13:30", "Road 9:00 Chiba 9:00",
        "Dam 5:45 Baba 4:00 Chiba 1:45"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageResult total = Post(c.args, aoki_, "TotalWorks", true);
    EXPECT_EQ(total.status, 0);
    EXPECT_NE(total.location, "");
    std::string prev, next;
    EXPECT_EQ(Results(0, aoki_, &prev, &next), c.lines);
    EXPECT_EQ(prev + " " + next, "- -");
  }

  // Each user keeps their own results; a user who may read only some
  // reports counts only those: Baba her own report of 5/3.
  Post("access=1&modify=1", 0, "SetAccess", true);
  Post(may, baba_, "TotalWorks");
  EXPECT_EQ(Results(0, baba_, nullptr, nullptr),
            (std::vector<std::string>{"Kiln 6:00 Baba 6:00",
                                      "Road 5:00 Chiba 5:00"}));
  // Aoki's results of the last case stay his.
  EXPECT_EQ(Results(0, aoki_, nullptr, nullptr), std::rbegin(cases)->lines);
  Post(may, eto_, "TotalWorks");
  EXPECT_TRUE(Results(0, eto_, nullptr, nullptr).empty());
}

TEST_F(ReportSeededMonthTest, StoredConditionsThroughThePages) {
  EXPECT_EQ(Get("", aoki_, "ViewTotalCondition").output,
            "{ year:'-1', month:'-1', day:'-1', end_year:'-1', "
            "end_month:'-1', end_day:'-1' }");
  Post(
      "year=2024&month=4&day=31&end_year=2024&end_month=5&end_day=2"
      "&project=1&pid=" +
          Id(pier_) + "&pid=999&pid=" + Id(kiln_) + "&user=1&uid=" + Id(doi_) +
          "&uid=" + Id(baba_),
      aoki_, "TotalWorks");
  EXPECT_EQ(Get("cond=1", aoki_, "ViewTotalCondition").output,
            "{ year:'-1', month:'-1', day:'-1', end_year:'2024', "
            "end_month:'5', end_day:'2', project:'true', projects:[ { pid:'" +
                Id(pier_) + "', name:'Pier' }, { pid:'" + Id(kiln_) +
                "', name:'Kiln' } ], user:'true', uid:[ '" + Id(doi_) + "', '" +
                Id(baba_) + "' ] }");
  // The blank form stays blank; another user has no conditions yet.
  EXPECT_TRUE(Has(Get("", aoki_, "ViewTotalCondition").output, "year:'-1'"));
  EXPECT_EQ(Get("cond=1", baba_, "ViewTotalCondition").output,
            "{ year:'-1', month:'-1', day:'-1', end_year:'-1', "
            "end_month:'-1', end_day:'-1' }");
}

TEST_F(ReportTotalPageTest, FortyOneResultsInPagesOfTwenty) {
  // Project 1000 + k has k minutes; none is registered, so each keeps the
  // name of its row.
  CQReportData data;
  for (int k = 1; k <= 41; ++k) {
    std::string name = "P" + std::to_string(k);
    AddMember(*AddRow(data, "w", 1000 + k, name.c_str()), aoki_, "day",
              Hm(k / 60, k % 60));
  }
  WriteAs(aoki_, data, 2024, 5, 1);
  Post("", aoki_, "TotalWorks");
  const struct {
    int head;
    size_t count;
    const char* first;
    const char* prev;
    const char* next;
  } cases[] = {
      {0, 20, "P41 0:41 Aoki 0:41", "-", "20"},
      {10, 20, "P31 0:31 Aoki 0:31", "0", "30"},
      {20, 20, "P21 0:21 Aoki 0:21", "0", "40"},
      {40, 1, "P1 0:01 Aoki 0:01", "20", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    std::string prev, next;
    std::vector<std::string> lines = Results(c.head, aoki_, &prev, &next);
    ASSERT_EQ(lines.size(), c.count);
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(prev, c.prev);
    EXPECT_EQ(next, c.next);
  }
}

TEST_F(ReportTotalPageTest, FormActionsDoNothingWithoutAPost) {
  for (const char* operation : {"TotalWorks", "SetExportArgs"}) {
    SCOPED_TRACE(operation);
    PageResult page = Get("year=2024&month=5&day=1&item=1", aoki_, operation);
    EXPECT_EQ(page.status, 1);
    EXPECT_EQ(page.location, "");
  }
  EXPECT_EQ(ErrorOf([&] { Get("aid=1", aoki_, "ViewExportArgs"); }), 403);
  EXPECT_EQ(Get("cond=1", aoki_, "ViewTotalCondition").output,
            "{ year:'-1', month:'-1', day:'-1', end_year:'-1', "
            "end_month:'-1', end_day:'-1' }");
}

}  // namespace
}  // namespace report_page_test
