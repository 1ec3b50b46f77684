// The totals and export pages over seeded reports: totals worked out by
// hand (rows without project or time left out, ties, pages of twenty,
// inverted ranges, chosen projects and users, the viewer's reports), the
// stored conditions, the export preview paged by count and by place, the
// CSV download byte for byte against golden Shift_JIS files, and the
// repair commands bringing back to the pages reports whose maps were
// emptied.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "base/stdio_file.h"
#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

// Every byte but letters and digits as %XX.
std::string UrlEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof(hex), "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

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

// ---- The export pages ----

// Texts of the export fixture in Shift_JIS.
constexpr char kPour[] = "\x91\xc5\x90\xdd \"A\"";  // 打設 "A"
constexpr char kKilnA[] =
    "\x8dH\x8e\x96"
    "A";  // 工事A
constexpr char kKilnName[] =
    "\x8dH\x8e\x96"
    "A\x90\xb3\x8e\xae";                      // 工事A正式
constexpr char kDay[] = "\x93\xfa\x8b\xce";   // 日勤
constexpr char kHalf[] = "\x94\xbc\x93\xfa";  // 半日
constexpr char kLines[] = "\x88\xea\x8ds\x96\xda\r\n\x93\xf1\x8ds\x96\xda";
constexpr char kMove[] =
    "\x88\xda\x93\xae\r\n\x8b"
    "A\x8e\xd0";                                // 移動 帰社
constexpr char kSurvey[] = "\x91\xaa\x97\xca";  // 測量
constexpr char kDam[] = "\x83_\x83\x80";        // ダム
constexpr char kTitles[] = "\"\x93\xfa\x95t\",\"\x8d\xec\x8b\xc6\"";

// Aoki's report of 3/5: a row on the registered project "K-7" from 8:00 to
// 17:30 with two lines of content, his time and Baba's 25:00 (beyond the
// end hour once the report is written), and a row without members whose
// subject holds a line break; Baba's report of 3/6 with Aoki's time on a
// project that is not registered (no code); Aoki's report of 4/1.
class ReportExportPageTest : public ReportTotalPageTest {
 protected:
  ReportExportPageTest() {
    DWORD kiln = AddProject("K-7", kKilnName, kKilnA);
    reports().SetEndHour(26);
    Run(aoki_);
    CQReportData first;
    CQReportWorkData* row = AddRow(first, kPour, kiln, kKilnA);
    row->StartTime = Hm(8, 0);
    row->EndTime = Hm(17, 30);
    row->Content = kLines;
    CQReportWorkMemberData* aoki = AddMember(*row, aoki_, kDay, Hm(7, 30));
    aoki->Type = "T1";
    aoki->Benefit = "B1";
    AddMember(*row, baba_, kHalf, Hm(25, 0));
    AddRow(first, kMove, 0, "");
    WriteAs(aoki_, first, 2024, 3, 5);
    reports().ClearEndHour();
    Run(aoki_);

    CQReportData second;
    AddMember(*AddRow(second, kSurvey, 888, kDam), aoki_, kDay, Hm(2, 0));
    WriteAs(baba_, second, 2024, 3, 6);

    CQReportData later;
    AddMember(*AddRow(later, "later", kiln, kKilnA), aoki_, kDay, Hm(1, 0));
    WriteAs(aoki_, later, 2024, 4, 1);
  }

  // Saves a condition through the page as the administrator; its id.
  std::string Save(const std::string& args) {
    PageResult page = Post(args, aoki_, "SetExportArgs", true);
    size_t at = page.location.find("&aid=");
    EXPECT_NE(at, std::string::npos) << page.location;
    return at == std::string::npos ? "" : page.location.substr(at + 5);
  }
  // The whole response of the download, split at the blank line.
  struct Download {
    std::string head, body;
  };
  Download Csv(const std::string& args, DWORD login, bool admin = true) {
    PageResult page =
        Page(tovi_test::HttpRequest::Form("GET", args, "_d=report"), login,
             "OutputWorks", admin, true);
    EXPECT_EQ(page.status, 0);
    size_t blank = page.response.find("\r\n\r\n");
    if (blank == std::string::npos) return {page.response, ""};
    return {page.response.substr(0, blank), page.response.substr(blank + 4)};
  }
  static std::string Golden(const std::string& name) {
    return ReadFileBytes(std::string(TOVI_SOURCE_DIR) +
                         "/tests/apps/report/golden/" + name);
  }
};

TEST_F(ReportExportPageTest, TheDownloadMatchesTheGoldenFiles) {
  const std::string march = Save(
      "year=2024&month=3&day=1&end_year=2024&end_month=3&end_day=31&item=0");
  const struct {
    int times, content;
    const char* mode;
    const char* golden;
  } cases[] = {
      {0, 0, "", "works_time0_content0.csv"},
      {0, 0, "s", "works_time0_content0_mode_s.csv"},
      {0, 1, "S", "works_time0_content1.csv"},
      {0, 1, "s", "works_time0_content1_mode_s.csv"},
      {1, 0, "", "works_time1_content0.csv"},
      {1, 0, "s", "works_time1_content0_mode_s.csv"},
      {1, 1, "", "works_time1_content1.csv"},
      {1, 1, "s", "works_time1_content1_mode_s.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    reports().SetCSVTime(c.times);
    reports().SetCSVContent(c.content);
    reports().SetMode(c.mode);
    Run(aoki_);
    Download csv = Csv("_dl=works.csv&aid=" + march, aoki_);
    EXPECT_TRUE(Has(csv.head, "Content-Type: text/csv; charset=Shift_JIS"))
        << csv.head;
    EXPECT_TRUE(Has(csv.head, "Content-Disposition: attachment;")) << csv.head;
    EXPECT_TRUE(Has(csv.head, "works.csv")) << csv.head;
    EXPECT_EQ(csv.body, Golden(c.golden));
  }

  // A condition with its title line starts the file with it.
  reports().SetCSVTime(0);
  reports().SetCSVContent(0);
  reports().SetMode("");
  Run(aoki_);
  std::string titled = Save(
      "year=2024&month=3&day=1&end_year=2024&end_month=3&end_day=31&item=1"
      "&name=" +
      UrlEncoded(kTitles));
  EXPECT_EQ(Csv("_dl=t.csv&aid=" + titled, aoki_).body,
            std::string(kTitles) + "\r\n" + Golden("works_time0_content0.csv"));
  // Whoever may read only some reports downloads only their rows.
  Post("access=1&modify=1", 0, "SetAccess", true);
  EXPECT_EQ(Csv("_dl=t.csv&aid=" + march, eto_, false).body, "");
  EXPECT_EQ(ErrorOf([&] { Csv("aid=" + march, aoki_); }), 7);
  EXPECT_EQ(ErrorOf([&] { Csv("_dl=t.csv&aid=0", aoki_); }), 403);
  EXPECT_EQ(ErrorOf([&] { Csv("_dl=t.csv&aid=999", aoki_); }), 403);
}

TEST_F(ReportExportPageTest, SavedConditionsThroughThePages) {
  EXPECT_EQ(Get("", aoki_, "ViewExportArgs").output,
            "{ year:'-1', month:'-1', day:'-1', end_year:'-1', "
            "end_month:'-1', end_day:'-1', item:'true' }");
  std::string aid =
      Save("year=2024&month=3&day=5&item=1&name=T&user=1&uid=" + Id(baba_));
  EXPECT_EQ(Get("aid=" + aid, aoki_, "ViewExportArgs").output,
            "{ aid:'" + aid +
                "', year:'2024', month:'3', day:'5', end_year:'-1', "
                "end_month:'-1', end_day:'-1', item:'true', user:'true', "
                "uid:[ '" +
                Id(baba_) + "' ] }");
  // Changing it keeps its id; the switches go off.
  EXPECT_EQ(Save("aid=" + aid + "&end_year=2024&end_month=3&end_day=6"), aid);
  EXPECT_EQ(Get("aid=" + aid, aoki_, "ViewExportArgs").output,
            "{ aid:'" + aid +
                "', year:'-1', month:'-1', day:'-1', end_year:'2024', "
                "end_month:'3', end_day:'6' }");
  EXPECT_EQ(ErrorOf([&] { Save("aid=999&item=1"); }), 403);

  // One row as the preview shows it, with the project's code.
  std::string list = Get("aid=" + aid, aoki_, "ViewExportList").output;
  std::smatch ids;
  ASSERT_TRUE(std::regex_search(
      list, ids, std::regex("rid:'(\\d+)', wid:'(\\d+)', mid:'(\\d+)'")));
  std::string row = Get("rid=" + ids[1].str() + "&wid=" + ids[2].str() +
                            "&mid=" + ids[3].str(),
                        aoki_, "ViewExportData")
                        .output;
  EXPECT_TRUE(Has(row, "year:'2024', month:'3', day:'5', wday:'2', uid:'" +
                           Id(aoki_) + "', user:'Aoki', pid:'"))
      << row;
  EXPECT_TRUE(Has(row, "pcode:'K-7'")) << row;
  EXPECT_TRUE(Has(row, "hour:'7', minute:'30', type:'T1', benefit:'B1'"))
      << row;
  EXPECT_TRUE(Has(row,
                  "start_hour:'8', start_minute:'00', end_hour:'17', "
                  "end_minute:'30'"))
      << row;
  EXPECT_EQ(
      ErrorOf([&] { Get("rid=" + ids[1].str(), aoki_, "ViewExportData"); }),
      404);
}

// 23 reports of eleven rows, one member each, subjects s0 to s252 in
// export order.
class ReportExportPreviewTest : public ReportTotalPageTest {
 protected:
  ReportExportPreviewTest() {
    for (int r = 0; r < 23; ++r) {
      CQReportData data;
      for (int k = 0; k < 11; ++k) {
        std::string subject = "s" + std::to_string(r * 11 + k);
        AddMember(*AddRow(data, subject.c_str(), 0, ""), aoki_, "day",
                  Hm(1, 0));
      }
      WriteAs(aoki_, data, 2024, 1 + r / 28, 1 + r % 28);
    }
    PageResult saved = Post("item=0", aoki_, "SetExportArgs");
    aid_ = saved.location.substr(saved.location.find("&aid=") + 5);
  }
  // The subjects of a preview page, its "next" and "at".
  struct Preview {
    std::vector<std::string> subjects;
    std::string next, at;
  };
  Preview List(const std::string& args) {
    std::string view =
        Get("aid=" + aid_ + args, aoki_, "ViewExportList").output;
    Preview page;
    static const std::regex subject("subject:'([^']*)'");
    for (std::sregex_iterator s(view.begin(), view.end(), subject), end;
         s != end; ++s) {
      page.subjects.push_back((*s)[1].str());
    }
    page.next = Property(view, "next");
    page.at = Property(view, "at");
    return page;
  }
  static std::vector<std::string> Subjects(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("s" + std::to_string(i));
    return out;
  }
  std::string aid_;
};

TEST_F(ReportExportPreviewTest, PagesByCountAndByPlace) {
  Preview first = List("");
  EXPECT_EQ(first.subjects, Subjects(0, 100));
  EXPECT_EQ(first.next, "1");
  // Page 2 counted from the start skips 200 rows.
  Preview counted = List("&page=2");
  EXPECT_EQ(counted.subjects, Subjects(200, 253));
  EXPECT_EQ(counted.next + counted.at, "--");
  // Following the places of the pages gives the same rows; the place of
  // row 200 lies inside a report (its third row).
  Preview second = List("&page=1&at=" + first.at);
  EXPECT_EQ(second.subjects, Subjects(100, 200));
  EXPECT_EQ(second.next, "2");
  EXPECT_EQ(List("&page=1").at, second.at);
  EXPECT_EQ(second.at.substr(second.at.size() - 2), "-2") << second.at;
  EXPECT_EQ(List("&page=2&at=" + second.at).subjects, Subjects(200, 253));
  // A place that names no row is ignored: the page is counted.
  EXPECT_EQ(List("&page=1&at=2024").subjects, Subjects(100, 200));
  // Beyond the last page nothing is listed.
  EXPECT_TRUE(List("&page=3").subjects.empty());
}

// ---- Repairs seen through the pages ----

// Aoki's report of 5/1 (Kiln: Aoki 2:00, to Baba) and Baba's of 5/2
// (Kiln: Baba 3:00).
class ReportRepairPageTest : public ReportTotalPageTest {
 protected:
  ReportRepairPageTest() {
    kiln_ = AddProject("K-1", "Kiln", "");
    Run(aoki_);
    CQReportData first;
    AddMember(*AddRow(first, "pour", kiln_, "Kiln"), aoki_, "day", Hm(2, 0));
    auto* to = new CQReportRecipientData();
    to->UID = baba_;
    first.Recipients.AddTail(to);
    first_ = WriteAs(aoki_, first, 2024, 5, 1);
    CQReportData second;
    AddMember(*AddRow(second, "fire", kiln_, "Kiln"), baba_, "day", Hm(3, 0));
    WriteAs(baba_, second, 2024, 5, 2);
    aid_ = Save();
  }
  std::string Save() {
    std::string location = Post("item=0", aoki_, "SetExportArgs").location;
    return location.substr(location.find("&aid=") + 5);
  }

  // What the pages and look-ups show: the totals, the preview's subjects,
  // Aoki's report of 5/1 by its date, whether Kiln has rows, Baba's
  // change index.
  std::string Shown() {
    Post("", aoki_, "TotalWorks");
    std::string shown;
    for (const std::string& line : Results(0, aoki_, nullptr, nullptr)) {
      shown += line + "; ";
    }
    std::string list = Get("aid=" + aid_, aoki_, "ViewExportList").output;
    static const std::regex subject("subject:'([^']*)'");
    for (std::sregex_iterator it(list.begin(), list.end(), subject), end;
         it != end; ++it) {
      shown += (*it)[1].str() + " ";
    }
    shown += ReportOn(aoki_, 2024, 5, 1) == first_ ? "dated " : "undated ";
    shown += reports().HasProjectWorks(kiln_, 0, 1) ? "rows " : "no-rows ";
    CQObject* index = reports().GetUserUpdateIndexById(baba_, 0);
    shown += std::to_string(
        index != nullptr ? reports().ToMap(index)->GetCount() : -1);
    Run(aoki_);
    return shown;
  }

  // The test's damage: every entry of the date map, of each user's date
  // map and change index and of the project's row map goes.
  void RemoveMaps() {
    CQReportLogic& logic = reports();
    logic.ToMap(logic.GetReports(1))->RemoveAll();
    for (DWORD uid : {aoki_, baba_}) {
      logic.ToMap(logic.GetUserReportsById(uid, 1))->RemoveAll();
      logic.ToMap(logic.GetUserUpdateIndexById(uid, 1))->RemoveAll();
    }
    logic.ToMap(logic.GetProjectWorksById(kiln_, 0))->RemoveAll();
    Run(aoki_);
  }

  DWORD kiln_ = 0, first_ = 0;
  std::string aid_;
};

TEST_F(ReportRepairPageTest, TheRepairsBringTheReportsBackToThePages) {
  const std::string sound = Shown();
  EXPECT_EQ(sound, "Kiln 5:00 Baba 3:00 Aoki 2:00; pour fire dated rows 2");
  const struct {
    const char* command;
    std::function<int(CQReportLogic&, CQStdioFile*)> run;
  } cases[] = {
      {"ResetReportMap",
       [](CQReportLogic& l, CQStdioFile* log) {
         return l.ResetReportMap(log);
       }},
      {"FixReportMap with the projects",
       [](CQReportLogic& l, CQStdioFile* log) {
         return l.FixReportMap(log, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    RemoveMaps();
    EXPECT_EQ(Shown(), "undated no-rows 0");
    CQStdioFile log;
    std::string path = dir_.Path("repair.log");
    ASSERT_TRUE(log.Open(path.c_str(), CQFile::modeCreate |
                                           CQFile::modeReadWrite |
                                           CQFile::typeText));
    EXPECT_EQ(c.run(reports(), &log), 1);
    log.Close();
    Run(aoki_);
    EXPECT_TRUE(Has(ReadFileBytes(path), "[Fix ReportMap] 2024/5/1"));
    EXPECT_EQ(Shown(), sound);
  }
}

}  // namespace
}  // namespace report_page_test
