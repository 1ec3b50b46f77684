// Every console word of tovi run from a shell on a served instance: what
// it prints, its exit status, the reason of a failure on standard error,
// and what it changed as the site's pages and logic see it afterwards.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apps/project/project_app_base.h"
#include "apps/project/project_data.h"
#include "apps/project/project_logic.h"
#include "apps/report/report_app_base.h"
#include "apps/report/report_data.h"
#include "apps/report/report_logic.h"
#include "apps/schedule/schedule_app_base.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "common/schedule_data.h"
#include "tests/framework/test_site.h"
#include "tests/product/console_runner.h"
#include "tests/product/product_site.h"

namespace {

using product_test::ConsoleResult;
using product_test::RunConsole;
using product_test::SiteSetup;

// The template values that the set keys change, one "name=value" line
// each.
constexpr const char* kValueNames[] = {
    "_custom",     "_pname",      "_kouji",     "_kouji_item",
    "_kousyu",     "_benefit",    "_title",     "_rireki",
    "_rp_maxhour", "_rp_endhour", "_rp_prjreq", "_rp_prjcode",
    "_rp_csvtime", "_rp_csvcnt",  "_rp_print",  "_rp_mode",
};

// Each test gets its own seeded instance with one user, one project, one report and one schedule
// entry. The words run as separate processes against its files, while a server answers page
// requests from the same data. A word's effect therefore has to reach the stored files before
// Values() or a later SiteSetup can see it.
class ConsoleWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The inner block ends the setup, and the system it holds, before the server and the console
      // runs open the same databases.
      SiteSetup setup(Program());
      CQToviSystem& system = setup.system();
      sato_ = setup.AddUser("Sato", "pw");
      CQProjectData project;
      project.code = "P1";
      project.name = "One";
      pid_ = system.GetProjectApp()->GetProjectLogic()->AddProject(project, 0);
      // The report data below names no author. The login user set here supplies it, and the first
      // test later looks the report up by this user and its date.
      system.SetLoginUserID(sato_);
      CQReportData report;
      report.Date.Set(2024, 4, 1);
      report.Content = "done";
      // The row gives its project by id and name only. The CSV check in the first test still
      // expects the code "P1" beside "One".
      CQReportWorkData* row = new CQReportWorkData();
      row->Subject = "Pour";
      row->PID = pid_;
      row->Project = "One";
      CQReportWorkMemberData* member = new CQReportWorkMemberData();
      member->UID = sato_;
      member->Form = "day";
      // Two hours and no minutes come out as "2:00" in the exported CSV.
      member->Time.hour = 2;
      member->Time.minute = 0;
      member->Time.second = 0;
      row->Members.AddTail(member);
      report.Works.AddTail(row);
      rid_ = system.GetReportApp()->GetReportLogic()->WriteReport(
          report, CQDWordArray());
      // Gives the schedule words a real entry to work on. Its member is the user that fix_screl is
      // run for and whose schedule member is looked up afterwards.
      CQScheduleData entry;
      entry.date.Set(2024, 4, 2);
      entry.hour = 9;
      entry.minute = 0;
      entry.subject = "Meeting";
      entry.member_ids.Add(sato_);
      system.GetScheduleApp()->GetScheduleLogic()->AddSchedule(entry, 0,
                                                               nullptr);
    }
    std::string page;
    // Each name becomes a line such as "_rp_mode=/%_rp_mode%/". The served page replaces the part
    // between the marks, so after "set _rp_mode s" it reads "_rp_mode=s".
    for (const char* name : kValueNames) {
      page += std::string(name) + "=/%" + name + "%/\n";
    }
    site_.Page("values", page);
    site_.StartServer();
  }

  // SiteSetup takes this full path, while RunConsole takes only the directory and starts "./tovi"
  // there. Both reach the same instance.
  std::string Program() const { return site_.prog + "/tovi"; }
  ConsoleResult Run(const std::vector<std::string>& words) {
    return RunConsole(site_.prog, words);
  }
  // The template values as the served site shows them.
  std::map<std::string, std::string> Values() {
    // The page is fetched anew on every call, so the map shows the settings as they stand after
    // the latest word.
    std::map<std::string, std::string> values;
    std::istringstream lines(site_.Get("_f=values").body);
    std::string line;
    while (std::getline(lines, line)) {
      // getline removes only the line feed. A carriage return left at the end would become part of
      // the value and break the exact comparisons.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The split is at the first "=", so a value may itself contain one. "_custom=" gives an
      // empty value, and a line without "=" is skipped.
      size_t eq = line.find('=');
      if (eq != std::string::npos)
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
  }

  TestSite site_;
  // SetUp fills these ids. The table of words turns them into arguments, which is why it is built
  // inside the test body and not as a constant beside kValueNames.
  DWORD sato_ = 0;
  DWORD pid_ = 0;
  DWORD rid_ = 0;
};

// All rows share one site and run in table order, so each word meets what the earlier ones left.
// The checks after the loop look at the end state, and moving a row can change their outcome.
TEST_F(ConsoleWordsTest, EachWordPrintsItsAnswerAndExitStatus) {
  const std::string ok = "OK\r\n";
  const std::string log = site_.dir + "/scmap.log";
  const std::string csv = site_.dir + "/projects.csv";
  // The files of the report words.
  auto out = [&](const char* name) { return site_.dir + "/rp_" + name; };
  // Each row of the import file is a code and a name. P2 is looked up after the loop to show that
  // the import stored it.
  TestSite::Write(csv, "P2,Two\r\nP3,Three\r\n");
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;    // the whole output; "ERROR" stands for the
                        // framework's failure lines
    std::string err;    // part of standard error ("" none at all)
    // Null skips the page request, and `shown` is then not read.
    const char* value;  // a template value that the word changed, or null
    std::string shown;  // and how the site shows it afterwards
  };
  // The order carries meaning: the exports run while the report exists, the first backup comes
  // before del_rp, and resume_rp after it. A set without a value goes back to the default, so
  // "_rireki" shows 0 and then 400, while "_custom" becomes empty. The row in capitals shows that
  // word and key ignore case. Paths under /proc/none cannot be created, even by root, which makes
  // them dependable open failures. 424242 serves as an id that no user, project or report has.
  const Case cases[] = {
      {{"set", "_rp_mode", "s"}, 0, ok, "", "_rp_mode", "s"},
      {{"SET", "_RP_MODE", "t"}, 0, ok, "", "_rp_mode", "t"},
      {{"set", "_custom", "2"}, 0, ok, "", "_custom", "2"},
      {{"set", "_custom"}, 0, ok, "", "_custom", ""},
      {{"set", "_pname", "Site"}, 0, ok, "", "_pname", "Site"},
      {{"set", "_kouji", "Job"}, 0, ok, "", "_kouji", "Job"},
      {{"set", "_kouji_item", "Item"}, 0, ok, "", "_kouji_item", "Item"},
      {{"set", "_kousyu", "Kind"}, 0, ok, "", "_kousyu", "Kind"},
      {{"set", "_benefit", "Gain"}, 0, ok, "", "_benefit", "Gain"},
      {{"set", "_title", "Head"}, 0, ok, "", "_title", "Head"},
      {{"set", "_rireki", "0"}, 0, ok, "", "_rireki", "0"},
      {{"set", "_rireki"}, 0, ok, "", "_rireki", "400"},
      {{"set", "_rp_maxhour", "30"}, 0, ok, "", "_rp_maxhour", "30"},
      {{"set", "_rp_maxhour"}, 0, ok, "", "_rp_maxhour", "23"},
      {{"set", "_rp_endhour", "27"}, 0, ok, "", "_rp_endhour", "27"},
      {{"set", "_rp_endhour"}, 0, ok, "", "_rp_endhour", "23"},
      {{"set", "_rp_prjreq", "1"}, 0, ok, "", "_rp_prjreq", "true"},
      {{"set", "_rp_prjcode", "1"}, 0, ok, "", "_rp_prjcode", "true"},
      {{"set", "_rp_csvtime", "1"}, 0, ok, "", "_rp_csvtime", "true"},
      {{"set", "_rp_csvcnt", "1"}, 0, ok, "", "_rp_csvcnt", "true"},
      {{"set", "_rp_print", "p"}, 0, ok, "", "_rp_print", "p"},
      {{"set", "_cloud", "1"}, 0, ok, "", nullptr, ""},
      {{"set", "_program", "tovi.cgi"}, 0, ok, "", nullptr, ""},
      {{"set", "_program", "../tovi"}, 1, "ERROR", "error 405", nullptr, ""},
      {{"set", "_unknown", "1"},
       1,
       "ERROR",
       "error 405: _unknown",
       nullptr,
       ""},
      {{"set"}, 1, "ERROR", "error 405", nullptr, ""},
      {{"import", csv}, 0, ok, "", nullptr, ""},
      {{"import", site_.dir + "/missing.csv"},
       1,
       "ERROR",
       "error 3",
       nullptr,
       ""},
      {{"report"}, 1, "ERROR", "error 405", nullptr, ""},
      {{"report", "/proc/none/works.csv"},
       1,
       "ERROR",
       "error 3: /proc/none/works.csv",
       nullptr,
       ""},
      {{"report", out("april.csv"), "20240401", "20240401"},
       0,
       ok,
       "",
       nullptr,
       ""},
      // Only eight plain digits make a date: this range is open.
      {{"report", out("open.csv"), "2024/04/02", "2024-03-31"},
       0,
       ok,
       "",
       nullptr,
       ""},
      {{"report", out("none.csv"), "20240402"}, 0, ok, "", nullptr, ""},
      {{"report", out("nobody.csv"), "", "", "424242"}, 0, ok, "", nullptr, ""},
      {{"dump", out("dump.txt"), "20240401", "", std::to_string(sato_)},
       0,
       ok,
       "",
       nullptr,
       ""},
      {{"dump", "/proc/none/dump.txt"}, 1, "ERROR", "error 3", nullptr, ""},
      {{"debug_rp", out("debug.log")}, 0, ok, "", nullptr, ""},
      {{"debug_rp", "/proc/none/debug.log"},
       1,
       "ERROR",
       "error 3",
       nullptr,
       ""},
      {{"fix_rpmap"}, 0, ok, "", nullptr, ""},
      {{"fix_rpmap", out("fix.log")}, 0, ok, "", nullptr, ""},
      {{"fix_rpmap", "/proc/none/fix.log"},
       1,
       "ERROR",
       "error 3: /proc/none/fix.log",
       nullptr,
       ""},
      {{"reset_rpmap", out("reset.log")}, 0, ok, "", nullptr, ""},
      {{"reset_rpmap", "/proc/none/reset.log"},
       1,
       "ERROR",
       "error 3",
       nullptr,
       ""},
      {{"check_rprel", out("rel.log")}, 0, ok, "", nullptr, ""},
      {{"check_rprel"}, 0, ok, "", nullptr, ""},
      {{"check_rprel", "/proc/none/rel.log"},
       1,
       "ERROR",
       "error 3",
       nullptr,
       ""},
      {{"fix_rprel", std::to_string(sato_)}, 0, ok, "", nullptr, ""},
      {{"fix_rprel", "424242"}, 1, "ERROR", "error 306: 424242", nullptr, ""},
      {{"fix_rprel"}, 1, "ERROR", "error 405", nullptr, ""},
      {{"fix_rpprj"}, 0, ok, "", nullptr, ""},
      {{"resume_rp"}, 1, "ERROR", "error 405", nullptr, ""},
      {{"resume_rp", "424242"}, 1, "ERROR", "error 306: 424242", nullptr, ""},
      // The backup that resume_rp below takes the deleted report from.
      {{"backup"},
       0,
       "Backupping the database files.\r\nOK\r\n",
       "",
       nullptr,
       ""},
      {{"del_prj"}, 1, "ERROR", "error 405", nullptr, ""},
      {{"del_prj", "424242"}, 1, "ERROR", "error 401", nullptr, ""},
      {{"del_prj", std::to_string(pid_)}, 0, "OK\r\nP1\r\n", "", nullptr, ""},
      {{"del_rp"}, 1, "ERROR", "error 405", nullptr, ""},
      {{"del_rp", "424242"}, 1, "ERROR", "error 403", nullptr, ""},
      {{"del_rp", std::to_string(rid_)}, 0, ok, "", nullptr, ""},
      {{"resume_rp", std::to_string(sato_)}, 0, ok, "", nullptr, ""},
      {{"fix_scmap"}, 0, ok, "", nullptr, ""},
      {{"fix_scmap", log}, 0, ok, "", nullptr, ""},
      {{"fix_scmap", "/proc/none/scmap.log"},
       1,
       "ERROR",
       "error 3: /proc/none/scmap.log",
       nullptr,
       ""},
      {{"fix_screl", std::to_string(sato_)}, 0, ok, "", nullptr, ""},
      {{"fix_screl", "424242"}, 1, "ERROR", "error 306: 424242", nullptr, ""},
      {{"fix_screl", "nobody"}, 1, "ERROR", "error 306", nullptr, ""},
      {{"fix_screl"}, 1, "ERROR", "error 405", nullptr, ""},
      {{"task"}, 0, "", "", nullptr, ""},
      {{"maint_on", "closed"}, 0, "", "", nullptr, ""},
      {{"maint_off"}, 0, "", "", nullptr, ""},
      {{"check"},
       0,
       "Checking the database files.\r\nOK\r\nPlease look at " + site_.prog +
           "/./check.txt\r\n",
       "",
       nullptr,
       ""},
      {{"backup"},
       0,
       "Backupping the database files.\r\nOK\r\n",
       "",
       nullptr,
       ""},
      {{"no_such_word"}, 0, "", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    // The words joined by spaces label every failure message, since all rows share the same few
    // expectations.
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    ConsoleResult result = Run(c.words);
    EXPECT_EQ(result.status, c.status) << line << result.err;
    if (c.out == "ERROR") {
      // rfind with position 0 tests for a prefix. Only the start of the error log's path is
      // compared, because the rest of its name varies with the day, as in e20240305.log.
      EXPECT_EQ(result.out.rfind("ERROR\r\n" + site_.db + "/log/e", 0), 0u)
          << line << result.out;
    } else {
      EXPECT_EQ(result.out, c.out) << line;
    }
    // Empty text needs its own branch: find("") succeeds in any string, so the search below would
    // accept unwanted error output.
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "") << line;
    } else {
      // A part is enough, so a row may give just "error 405" or also the argument that follows it,
      // as in "error 405: _unknown".
      EXPECT_NE(result.err.find(c.err), std::string::npos)
          << line << result.err;
    }
    if (c.value != nullptr) {
      EXPECT_EQ(Values()[c.value], c.shown) << line;
    }
  }

  // What the words changed beyond the template values.
  SiteSetup setup(Program());
  // The instance is opened in this process once the last word has ended, so the lookups below read
  // what the runs stored.
  CQToviSystem& system = setup.system();
  CQSystemLogic* site = system.GetSystemApp()->GetSystemLogic();
  // The rows for "_cloud" and "_program" name no template value, so their effect is checked here.
  // The refused "../tovi" came after "tovi.cgi" and must not have replaced it.
  EXPECT_EQ(site->GetCloud(), 1);
  EXPECT_STREQ(site->GetProgramName(), "tovi.cgi");
  CQProjectLogic* projects = system.GetProjectApp()->GetProjectLogic();
  CQProjectData p1, p2;
  p1.code = "P1";
  p2.code = "P2";
  // The lookup uses only the code. P1 is gone through del_prj, and P2 is there through the import.
  EXPECT_EQ(projects->FindProjectByCode(p1, 0), nullptr);
  EXPECT_NE(projects->FindProjectByCode(p2, 0), nullptr);
  CQReportLogic* reports = system.GetReportApp()->GetReportLogic();
  EXPECT_EQ(reports->FindReportById(rid_, 0), nullptr);
  // Deleted, then written again from the backup under a new id.
  CQDate april;
  april.Set(2024, 4, 1);
  EXPECT_NE(reports->FindUserReportByDate(sato_, april, 0), nullptr);
  CQScheduleLogic* schedules = system.GetScheduleApp()->GetScheduleLogic();
  // The failed fix_screl for the unknown id must not have created a member for it.
  EXPECT_EQ(schedules->GetScheduleMember(424242, 0), nullptr);
  EXPECT_NE(schedules->GetScheduleMember(sato_, 0), nullptr);
  EXPECT_TRUE(TestSite::Exists(log));
  // What the report words wrote.
  const std::string line = TestSite::Read(out("april.csv"));
  // The date and subject are pinned at the start of the line, and the project, form and time by
  // the search below. What lies between them is left open.
  EXPECT_EQ(line.rfind("\"20240401\",\"Pour\",\"", 0), 0u) << line;
  EXPECT_NE(line.find("\"P1\",\"One\",\"\",\"day\",\"2:00\""),
            std::string::npos)
      << line;
  // The first line end must also be the last two bytes, which proves exactly one row. An empty
  // file fails too: find gives npos, while size() - 2 wraps to npos - 1.
  EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
  // Read as dates, 2024/04/02 to 2024-03-31 would leave out the report of April 1. The same
  // content as april.csv shows that both limits were ignored.
  EXPECT_EQ(TestSite::Read(out("open.csv")), line);
  // A range starting on April 2 leaves out the only report, which is dated April 1.
  EXPECT_EQ(TestSite::Read(out("none.csv")), "");
  EXPECT_EQ(TestSite::Read(out("nobody.csv")), "");
  EXPECT_EQ(TestSite::Read(out("dump.txt")).rfind("2024/4/1 ", 0), 0u);
  EXPECT_NE(TestSite::Read(out("debug.log")).find("[Count ReportMap] 1\r\n"),
            std::string::npos);
  // The map was intact, so fix_rpmap had nothing to log. reset_rpmap, run on the same intact map,
  // does log the entry of April 1.
  EXPECT_EQ(TestSite::Read(out("fix.log")), "");
  EXPECT_EQ(
      TestSite::Read(out("reset.log")).rfind("[Fix ReportMap] 2024/4/1, ", 0),
      0u);
  EXPECT_EQ(TestSite::Read(out("rel.log")), "");
  EXPECT_TRUE(TestSite::Exists(site_.file + "/task.txt"));
  EXPECT_TRUE(TestSite::Exists(site_.db + "/back/user/user.dbf"));
  // maint_off has removed the file that maint_on wrote, and the backup after it left no
  // maintenance state behind.
  EXPECT_FALSE(TestSite::Exists(site_.prog + "/mm.txt"));
}

TEST_F(ConsoleWordsTest, MaintenanceOnClosesTheSiteUntilItIsOff) {
  ASSERT_EQ(Run({"maint_on", "closed"}).status, 0);
  // The first line is the state and the rest is the message given on the command line, with no
  // line end after it.
  EXPECT_EQ(TestSite::Read(site_.prog + "/mm.txt"), "1\r\nclosed");
  // The request below still asks for "values", but the closed site answers with this page and puts
  // the message in place of "_mm".
  site_.Page("maintenance", "closed: /%_mm%/");
  EXPECT_EQ(site_.Get("_f=values").body, "closed: closed");
  ASSERT_EQ(Run({"maint_off"}).status, 0);
  // The same request reaches the values page again, recognised by one of its names.
  EXPECT_NE(site_.Get("_f=values").body.find("_rp_mode="), std::string::npos);
}

TEST_F(ConsoleWordsTest, OptimizeListsTheDatabasesAndEndsInOk) {
  ConsoleResult result = Run({"optimize"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The listing depends on the instance's databases, so only the heading, one known database and
  // the closing OK are checked.
  EXPECT_EQ(result.out.rfind("Optimizing the database files.\r\n", 0), 0u);
  EXPECT_NE(result.out.find(site_.db + "/user/user.dbf\r\n"),
            std::string::npos);
  EXPECT_EQ(result.out.substr(result.out.size() - 4), "OK\r\n");
}

// A database broken on both of its sides: the check reports it and the
// run fails; the backup refuses and leaves the site in maintenance.
TEST_F(ConsoleWordsTest, ABrokenDatabaseFailsCheckAndBackup) {
  for (const char* side : {"/project/project.dbf", "/project/project.dbb"}) {
    // 4096 bytes of "x" replace the whole file, so neither side keeps any of its former content.
    TestSite::Write(site_.db + side, std::string(4096, 'x'));
  }
  ConsoleResult check = Run({"check"});
  EXPECT_EQ(check.status, 1);
  // The check prints OK even though it found the damage, so a caller has to go by the exit status.
  EXPECT_NE(check.out.find("OK\r\n"), std::string::npos) << check.out;
  ConsoleResult backup = Run({"backup"});
  EXPECT_EQ(backup.status, 1);
  // State 3 stands here with an empty message, unlike the "1" and text that maint_on writes.
  EXPECT_EQ(TestSite::Read(site_.prog + "/mm.txt"), "3\r\n");
}

}  // namespace
