// The mobile schedule and report pages behind the real web server, for the
// handsets of the three carriers and a PC browser (their user agents and
// headers), sent from 127.0.0.2: schedule entries added, copied, changed,
// left and fixed, a report written over several pages, changed, commented
// and deleted; the unread list, the change index and a search over reports
// the main program wrote. The main program then reads the same data (its
// system object over the same files) and checks the databases from the
// command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_search.h"
#include "apps/schedule/schedule_app_base.h"
#include "apps/schedule/schedule_logic.h"
#include "mobile/ja_texts.h"
#include "product/tovi_system.h"
#include "tests/framework/test_site.h"
#include "tests/mobile/mobile_pages_support.h"

namespace mobile_test {
namespace {

// The HTTP header line of a CGI variable ("HTTP_X_JPHONE_COLOR" ->
// "X-Jphone-Color: ").
std::string HeaderLine(const std::string& cgi_name, const std::string& value) {
  std::string name;
  bool upper = true;
  for (char c : cgi_name.substr(5)) {
    // The five characters "HTTP_" are cut off first, so a shorter name would make substr throw.
    // The flag is set after the character is used and acts on the next one: in X_JPHONE the J
    // stays and PHONE becomes phone.
    name += c == '_' ? '-' : upper ? c : static_cast<char>(tolower(c));
    upper = c == '_';
  }
  return name + ": " + value + "\r\n";
}

// Puts the site seeded by MobileSiteTest behind a running server. Tests log in with Login, walk
// the pages with Step and pick ids out of redirects with Id; AsPcUser opens the same files through
// the main program's system object, inside the test process. The tests pass sessions along
// themselves, since the fixture keeps none.
class MobilePagesWebTest : public MobileSiteTest {
 protected:
  MobilePagesWebTest() {
    site_.prog = prog_;
    // The links place both programs inside the scratch site, beside its env.ini and databases,
    // before the server starts. A failure is recorded with ADD_FAILURE because the ASSERT macros
    // cannot be used in a constructor; construction then goes on.
    if (symlink(TOVI_KESRA, (prog_ + "/kesra").c_str()) != 0 ||
        symlink(TOVI_MAIN, (prog_ + "/tovi").c_str()) != 0) {
      ADD_FAILURE() << "symlink";
    }
    SetGateways("127.0.0.1/32\r\n");
    site_.StartServer();
  }

  HttpResponse Send(const std::string& method, const std::string& query,
                    const std::string& body, const Handset& handset) {
    std::string request =
        method + " /cgi-bin/kesra?" + query +
        " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: " + handset.agent + "\r\n";
    for (const auto& [name, value] : handset.headers) {
      request += HeaderLine(name, value);
    }
    if (method == "POST") {
      request +=
          "Content-Type: application/x-www-form-urlencoded\r\n"
          "Content-Length: " +
          std::to_string(body.size()) + "\r\n";
    }
    site_.client_address = "127.0.0.2";
    return site_.Send(request + "\r\n" + body);
  }
  // Takes the session id from the redirect that answers the login. Without a redirect carrying _ss
  // the result is "", which is why the tests check for ten characters before they go on.
  std::string Login(DWORD uid, const char* password, const Handset& handset) {
    HttpResponse response = Send("POST", "",
                                 "_f=login&uid=" + std::to_string(uid) +
                                     "&password=" + password + "&_ch=%82%A0",
                                 handset);
    return QueryValue(response.Header("Location"), "_ss");
  }
  // One step of the handset: a GET of `query`, or a POST of `body` to it.
  HttpResponse Step(const std::string& query, const std::string& session,
                    const Handset& handset, const std::string& body = "") {
    // The body decides the method, so a POST without fields cannot be sent through here. The
    // session travels in the URL for a GET and in the form body for a POST.
    if (body.empty())
      return Send("GET", query + "&_ss=" + session, "", handset);
    return Send("POST", query, body + "&_ch=%82%A0&_ss=" + session, handset);
  }
  // Reads an id from the redirect of a step. A missing header or parameter gives "", which atol
  // turns into 0, so 0 means that no id came back.
  static DWORD Id(const HttpResponse& response, const char* name) {
    return static_cast<DWORD>(
        atol(QueryValue(response.Header("Location"), name).c_str()));
  }
  // A run of the main program's system object on the site as `uid`; what
  // `use` stores is committed only with `commit`.
  void AsPcUser(DWORD uid, int commit,
                const std::function<void(CQToviSystem&, CQReportLogic&)>& use) {
    tovi_test::CgiEnvironment env;
    CQToviSystem tovi;
    tovi.SetExecutablePath((prog_ + "/tovi").c_str());
    tovi.SetDefaultDirectories();
    tovi.RegisterApplications();
    tovi.SetLoginUserID(uid);
    use(tovi, *dynamic_cast<CQReportAppBase*>(tovi.FindApplication("Report"))
                   ->GetReportLogic());
    if (commit) {
      tovi.FlushAllDatabases();
      tovi.CommitFileOperations();
    }
    tovi.CloseAllDatabases();
  }
  // The report ids of the list lines of a page, in order.
  static std::vector<DWORD> Listed(const std::string& body) {
    // The mark has its ampersand escaped because it is looked up in HTML. atol stops at the first
    // character that is no digit, so a link with r=12 followed by more parameters yields 12.
    const std::string mark = "_f=v&amp;r=";
    std::vector<DWORD> rids;
    for (size_t at = body.find(mark); at != std::string::npos;
         at = body.find(mark, at + 1)) {
      rids.push_back(static_cast<DWORD>(atol(body.c_str() + at + mark.size())));
    }
    return rids;
  }

  // As a member of the derived class it is destroyed before dir_ of the base, so the site object
  // goes before the scratch directory object does.
  TestSite site_;
};

// Runs the same round of steps for the four entries of Handsets() and keeps the ids that come
// back. The loop checks the replies; the stored values are checked afterwards, by reading those
// ids through the main program.
TEST_F(MobilePagesWebTest, EveryCarrierWorksItsDayAndThePcProgramSeesIt) {
  CQDate day = TodayDate();
  struct Result {
    DWORD entry = 0;
    DWORD left = 0;
    DWORD fixed = 0;
    DWORD report = 0;
    CQDate date;
  };
  std::vector<Result> results;
  for (const Handset& handset : Handsets()) {
    SCOPED_TRACE(handset.name);
    Result result;
    result.date = day;
    std::string date = DateArgs(day);
    std::string ss = Login(aoki_, "apw", handset);
    ASSERT_EQ(ss.size(), 10u);
    std::string close = handset.carrier == kCarrierAu ? " />" : ">";
    HttpResponse top = Step("", ss, handset);
    EXPECT_TRUE(Has(top.body, "<br" + close)) << top.body;

    // Schedule: added, copied, changed, left by Aoki, a tentative one fixed.
    Step("_d=s&_f=pt", ss, handset);
    HttpResponse put = Step("_d=s&_f=pt", ss, handset,
                            date + "&bh=9&bm=00&eh=17&em=30&sb=Pour&ox=1");
    result.entry = Id(put, "s");
    ASSERT_NE(result.entry, 0u) << put.head << put.body;
    std::string s = std::to_string(result.entry);
    HttpResponse view = Step("_d=s&_f=v&s=" + s, ss, handset);
    EXPECT_TRUE(Has(view.body, "Pour")) << view.body;
    Step("_d=s&_f=pt&s=" + s, ss, handset);
    EXPECT_NE(Id(Step("_d=s&_f=pt", ss, handset, date + "&sb=Copy&ox=1"), "s"),
              0u);
    // The posts to md below name no entry: the one to change is known from this GET in the same
    // session. Without it they would have nothing to refer to.
    Step("_d=s&_f=md&s=" + s, ss, handset);
    Step("_d=s&_f=md", ss, handset,
         date + "&bh=8&bm=00&eh=17&em=30&sb=Pour2&mx=1");
    Step(
        "_d=s&_f=sm", ss, handset,
        "u=" + std::to_string(aoki_) + "&u=" + std::to_string(baba_) + "&ox=1");
    HttpResponse changed = Step("_d=s&_f=md", ss, handset,
                                date + "&bh=8&bm=00&eh=17&em=30&sb=Pour2&ox=1");
    EXPECT_EQ(Id(changed, "s"), result.entry) << changed.body;
    Step("_d=s&_f=pt", ss, handset);
    Step(
        "_d=s&_f=sm", ss, handset,
        "u=" + std::to_string(aoki_) + "&u=" + std::to_string(baba_) + "&ox=1");
    result.left =
        Id(Step("_d=s&_f=pt", ss, handset, date + "&sb=Leave&ox=1"), "s");
    std::string left = std::to_string(result.left);
    // mb=1 takes Aoki out of the entry and does not delete it: the final read still finds it, with
    // Baba as its single member.
    HttpResponse gone =
        Step("_d=s&_f=dl", ss, handset, "s=" + left + "&mb=1&ox=1");
    EXPECT_FALSE(gone.Header("Location").empty()) << gone.body;
    Step("_d=s&_f=pt", ss, handset);
    result.fixed = Id(Step("_d=s&_f=pt", ss, handset,
                           date + "&bh=10&bm=00&rs=1&sb=Maybe&ox=1"),
                      "s");
    std::string fixed = std::to_string(result.fixed);
    Step("_d=s&_f=ca", ss, handset, "s=" + fixed + "&y=2031&m=1&d=9&ox=1");
    HttpResponse fix = Step("_d=s&_f=fx", ss, handset,
                            "s=" + fixed + "&" + date + "&bh=11&bm=00&ox=1");
    EXPECT_EQ(Id(fix, "s"), result.fixed) << fix.body;

    // A report over several pages from the day's schedule, changed,
    // commented by Baba and, for the PC browser's turn, deleted.
    HttpResponse form = Step("_d=r&_f=pt&" + date, ss, handset);
    // Rows from the day: the all-day copy, then 8:00 and 11:00.
    EXPECT_TRUE(Has(form.body, "name=\"w_2bh\" value=\"8\"")) << form.body;
    // The entry Aoki left gives no row, so the copy is row 1, Pour2 row 2 and Maybe row 3. The
    // posts below address the rows by these numbers.
    EXPECT_TRUE(Has(form.body, "name=\"w_3bh\" value=\"11\""));
    Step("_d=r&_f=pt", ss, handset, "w_1ct=first&wx=1");
    Step("_d=r&_f=pt", ss, handset, "w_1ct=first&w_3ct=extra&rx=1");
    // Baba has to be a recipient before the report is written, because her comment is later read
    // from her recipient record.
    Step("_d=r&_f=sr", ss, handset, "u=" + std::to_string(baba_) + "&ox=1");
    HttpResponse written =
        Step("_d=r&_f=pt", ss, handset,
             "w_2bh=8&w_2bm=00&w_2eh=17&w_2em=30&w_1ct=first&ct=day+done&ox=1");
    result.report = Id(written, "r");
    ASSERT_NE(result.report, 0u) << written.head << written.body;
    std::string r = std::to_string(result.report);
    Step("_d=r&_f=md&r=" + r, ss, handset);
    // Row 2 now ends at 17:00 instead of 17:30 and the text is "changed"; the final read looks for
    // both.
    HttpResponse modified =
        Step("_d=r&_f=md", ss, handset,
             "w_2bh=8&w_2bm=00&w_2eh=17&w_2em=00&w_1ct=first&ct=changed&ox=1");
    EXPECT_EQ(Id(modified, "r"), result.report) << modified.body;
    std::string baba_ss = Login(baba_, "bpw", handset);
    HttpResponse comment =
        Step("_d=r&_f=v", baba_ss, handset, "r=" + r + "&c=seen&ox=1");
    EXPECT_EQ(Id(comment, "r"), result.report) << comment.body;
    // The PC browser is the last entry of Handsets(), so the deleted report is the one in
    // results.back(). A handset added after it would break the comparison below.
    if (handset.carrier == kCarrierNone) {
      HttpResponse deleted =
          Step("_d=r&_f=dl", ss, handset, "r=" + r + "&ox=1");
      EXPECT_FALSE(deleted.Header("Location").empty()) << deleted.body;
    }
    results.push_back(result);
    // Each handset works on its own day, one earlier than the handset before. On a shared day the
    // report form would also list the earlier handsets' entries, and rows 2 and 3 would no longer
    // be those at 8:00 and 11:00.
    day.PrevDay();
  }

  // What the main program reads of the same files.
  {
    tovi_test::CgiEnvironment env;
    CQToviSystem tovi;
    tovi.SetExecutablePath((prog_ + "/tovi").c_str());
    tovi.SetDefaultDirectories();
    tovi.RegisterApplications();
    tovi.SetLoginUserID(aoki_);
    CQScheduleLogic& schedules =
        *dynamic_cast<CQScheduleAppBase*>(tovi.FindApplication("Schedule"))
             ->GetScheduleLogic();
    CQReportLogic& reports =
        *dynamic_cast<CQReportAppBase*>(tovi.FindApplication("Report"))
             ->GetReportLogic();
    for (const Result& result : results) {
      CQScheduleData entry;
      entry.sid = result.entry;
      ASSERT_TRUE(schedules.GetScheduleData(entry, 0, 0));
      EXPECT_STREQ(entry.subject.GetString(), "Pour2");
      EXPECT_EQ(entry.hour, 8);
      EXPECT_EQ(entry.member_ids.GetCount(), 2);
      CQScheduleData left;
      left.sid = result.left;
      ASSERT_TRUE(schedules.GetScheduleData(left, 0, 0));
      ASSERT_EQ(left.member_ids.GetCount(), 1);
      EXPECT_EQ(left.member_ids.GetAt(0), baba_);
      CQScheduleData fixed;
      fixed.sid = result.fixed;
      ASSERT_TRUE(schedules.GetScheduleData(fixed, 0, 0));
      EXPECT_FALSE(fixed.reserve);
      EXPECT_EQ(fixed.hour, 11);
      CQReportData report;
      report.RID = result.report;
      // result refers to the element inside results, so comparing addresses picks out the last
      // handset. Its report must not be readable any more, and the continue skips the checks on
      // data that was not loaded.
      if (&result == &results.back()) {
        EXPECT_FALSE(reports.ReadReport(report, 0, 0, 0));  // deleted
        continue;
      }
      ASSERT_TRUE(reports.ReadReport(report, 0, 0, 0));
      EXPECT_EQ(report.Date.Compare(result.date), 0);
      EXPECT_STREQ(report.Content.GetString(), "changed");
      // The ASSERT guards the GetHead and FindIndex calls that follow, which need rows to exist.
      // FindIndex counts from 0, so index 1 is row w_2 of the form, the one shortened to 17:00.
      ASSERT_EQ(report.Works.GetCount(), 4);
      EXPECT_STREQ(report.Works.GetHead()->Content.GetString(), "first");
      const CQReportWorkData* second =
          report.Works.GetAt(report.Works.FindIndex(1));
      EXPECT_EQ(second->EndTime.hour, 17);
      EXPECT_EQ(second->EndTime.minute, 0);
      ASSERT_EQ(report.Recipients.GetCount(), 1);
      EXPECT_STREQ(report.Recipients.GetHead()->Comment.GetString(), "seen");
    }
    tovi.CloseAllDatabases();
  }
  std::string check = site_.Console({"check"});
  EXPECT_FALSE(Has(check, "ERROR")) << check;
}

// The main program writes first, Baba then works through the handsets in turn, and the main
// program compares at the end. State carries over between handsets: a report read on one is
// missing from the unread list of the next.
TEST_F(MobilePagesWebTest, EveryCarrierListsAndSearchesWhatThePcProgramWrote) {
  // Aoki writes in the main program: three reports to Baba ("kiln" in the
  // two newest), one to nobody; only authors and recipients read.
  std::vector<DWORD> rids;
  DWORD hidden = 0;
  AsPcUser(aoki_, 1, [&](CQToviSystem&, CQReportLogic& reports) {
    reports.SetAccess(1, 1);
    // Dates run backwards while the reports are written forwards: "kiln one" is today's, "other"
    // is two days old and the hidden one three. Order by change and order by date are therefore
    // opposite, and the checks below can tell them apart.
    CQDate date = TodayDate();
    for (const char* content : {"kiln one", "kiln two", "other", "kiln mine"}) {
      CQReportData data;
      data.Date = date;
      data.Content = content;
      // rids.size() counts the reports written so far and grows only after WriteReport, so this
      // test and the one below agree within a round: the fourth report gets no recipient and its
      // id goes to hidden.
      if (rids.size() < 3) {
        auto* recipient = new CQReportRecipientData();
        recipient->UID = baba_;
        data.Recipients.AddTail(recipient);
      }
      CQDWordArray none;
      DWORD rid = reports.WriteReport(data, none);
      if (rids.size() < 3) {
        rids.push_back(rid);
      } else {
        hidden = rid;
      }
      date.PrevDay();
    }
  });

  // Baba on each handset: the unread list (newest change first), the
  // change index, a search; then the first unread report is read.
  std::vector<DWORD> unread = {rids[2], rids[1], rids[0]};
  // found and serial end up with the values of the last handset, which the main program's results
  // are compared with after the loop.
  std::vector<DWORD> found;
  DWORD serial = 0;
  for (const Handset& handset : Handsets()) {
    SCOPED_TRACE(handset.name);
    std::string ss = Login(baba_, "bpw", handset);
    ASSERT_EQ(ss.size(), 10u);
    HttpResponse top = Step("", ss, handset);
    EXPECT_EQ(Has(top.body, kJaUnreadReports), !unread.empty()) << top.body;
    HttpResponse to_read = Step("_d=r&_f=n", ss, handset);
    EXPECT_EQ(Listed(to_read.body), unread) << to_read.body;
    HttpResponse changed = Step("_d=r&_f=i", ss, handset);
    EXPECT_EQ(Listed(changed.body),
              (std::vector<DWORD>{rids[2], rids[1], rids[0]}));
    HttpResponse search = Step("_d=r&_f=s", ss, handset, "u=0&t=kiln&sx=1");
    std::string location = search.Header("Location");
    ASSERT_TRUE(Has(location, "_d=r&_f=s&sn=")) << search.body;
    serial = Id(search, "sn");
    // The redirect is followed as it stands, session included; Step would append the session once
    // more.
    HttpResponse results =
        Send("GET", location.substr(location.find('?') + 1), "", handset);
    found = Listed(results.body);
    // The later date comes first here, so rids[0] leads although it is last in the lists by
    // change. "other" lacks the word, and Baba is no recipient of "kiln mine".
    EXPECT_EQ(found, (std::vector<DWORD>{rids[0], rids[1]})) << results.body;
    EXPECT_TRUE(Has(results.body, "name=\"t\" value=\"kiln\""));
    // Opening the report marks it read, so the expected list drops the same id: three, two, one,
    // then none for the PC browser. The test for empty is needed there, as front() on an empty
    // vector is undefined.
    if (!unread.empty()) {
      Step("_d=r&_f=v&r=" + std::to_string(unread.front()), ss, handset);
      unread.erase(unread.begin());
    }
  }

  // The main program sees the same state: everything read, the same
  // change index, the same search result and Baba's stored search.
  AsPcUser(baba_, 0, [&](CQToviSystem&, CQReportLogic& reports) {
    for (DWORD rid : rids) EXPECT_FALSE(reports.IsUnread(rid, 0)) << rid;
    reports.RefreshToRead(baba_);
    CQPtrList<CQReportData> list;
    DWORD prev = 0;
    DWORD next = 0;
    reports.ListToReadReports(baba_, 10, 0, 0, 1, list, prev, next);
    EXPECT_TRUE(list.IsEmpty());
    reports.ListUpdatedReports(baba_, 10, 0, 0, list, prev, next);
    std::vector<DWORD> listed;
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      listed.push_back(list.GetNext(pos)->RID);
    }
    EXPECT_EQ(listed, (std::vector<DWORD>{rids[2], rids[1], rids[0]}));
    CQReportSearch search(&reports);
    search.SetReverse(1);
    search.SetPageSize(10);
    search.SetCondition("kiln", "", 3, 0);
    reports.RunSearch(&search);
    std::vector<DWORD> ids;
    for (int i = 0; i < search.GetResultIDs().GetCount(); ++i) {
      ids.push_back(search.GetResultIDs().GetAt(i));
    }
    EXPECT_EQ(ids, found);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), hidden), 0);
    CQReportSearch stored(&reports);
    // The serial is the sn of the last handset's redirect. Restoring it here shows that the search
    // made through the web server reached the files the main program reads.
    stored.SetSerial(serial);
    ASSERT_TRUE(reports.RestoreSearchArguments(&stored, baba_));
    EXPECT_STREQ(stored.GetCriteriaText(), "kiln");
    EXPECT_EQ(stored.GetReverse(), 1);
  });
  std::string check = site_.Console({"check"});
  EXPECT_FALSE(Has(check, "ERROR")) << check;
}

}  // namespace
}  // namespace mobile_test
