// The report settings pages: the administrator's right in code, what each
// settings form stores and shows, and the operation table itself.
#include <gtest/gtest.h>

#include <string>

#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

// Each test posts a settings form as the administrator (login 0 with the admin flag) and reads the
// result back through the view operations as Aoki, or directly from the report logic. Post and Get
// commit the fixture's current run, serve the request in a system of its own and then open a new
// run, so what is read back has been through the database. A refused operation leaves by exception
// before that new run is opened, so the tests call Run before they look at the stored settings
// again.
class ReportSettingsPageTest : public ReportPageTest {
 protected:
  std::string Forms() { return Get("", aoki_, "ViewForms").output; }
  std::string Types() { return Get("", aoki_, "ViewTypes").output; }
};

TEST_F(ReportSettingsPageTest, SettingsNeedTheAdministratorOnAnAdminPage) {
  // Stores a list that differs from the "Z" in the arguments below, so a refused SetItems that
  // still wrote something would show up.
  Post("forms=A%0D%0AB", 0, "SetItems", true);
  const char* const kForms[] = {"SetDefault", "SetAccess", "SetItems",
                                "SetRests"};
  const char* kArgs = "content=x&memo=1&access=1&modify=1&forms=Z&rests=0";
  for (const char* operation : kForms) {
    SCOPED_TRACE(operation);
    // A logged-in user, and the administrator's token on a page outside
    // the administration area, are both refused before anything changes.
    EXPECT_EQ(ErrorOf([&] { Post(kArgs, aoki_, operation); }), 313);
    // The request is built by hand because Page sets the administrator token and the
    // administration area from one flag. Here admin is 1 while system_area stays 0. As in Page,
    // the fixture's run has to end before the request's system opens the same databases.
    EXPECT_EQ(ErrorOf([&] {
                tovi_test::HttpRequest http =
                    tovi_test::HttpRequest::Form("POST", kArgs, "_d=report");
                http.program = dir_.path() + "/tovi";
                system_->EndRun();
                tovi_test::RequestRunner<ReportPageSystem> request(
                    http, dir_.path(), start_);
                request.system().admin = 1;
                request.Target(request.system().report_app);
                request.Call(operation);
              }),
              313);
  }
  Run(aoki_);
  EXPECT_EQ(Forms(), "[ 'A', 'B' ]");
  EXPECT_EQ(reports().GetAccess(), 0);
  EXPECT_EQ(reports().IsScheduleMemo(), 0);
  // Without a POST nothing is asked and nothing stored.
  for (const char* operation : kForms) {
    // Aoki lacks the administrator right, so a right check on this path would raise 313 out of
    // Get. Status 1 is also the answer to an unknown operation.
    PageResult page = Get(kArgs, aoki_, operation);
    EXPECT_EQ(page.status, 1) << operation;
    EXPECT_EQ(page.location, "") << operation;
  }
  EXPECT_EQ(Forms(), "[ 'A', 'B' ]");
}

TEST_F(ReportSettingsPageTest, DefaultContentAndScheduleMemo) {
  PageResult page =
      Post("content=Plan%0D%0A%3Cb%3E+http%3A%2F%2Fa.test%2F&memo=1", 0,
           "SetDefault", true);
  EXPECT_EQ(page.status, 0);
  EXPECT_TRUE(Has(page.location, "/cgi-bin/tovi?")) << page.location;
  EXPECT_EQ(Get("", aoki_, "IsScheduleMemo").output, "true");
  EXPECT_EQ(Get("", aoki_, "GetDefaultContent").output,
            "Plan\\n&lt;b&gt; http://a.test/");
  std::string tag = Get("", aoki_, "getdefaultcontenttag").output;
  EXPECT_TRUE(Has(tag, "Plan\\x3cbr />")) << tag;
  EXPECT_TRUE(Has(tag, "\\x3ca href=")) << tag;
  // The lower-case name reaches the same operation as SetDefault. With both fields absent, the
  // memo switch goes off and the content becomes empty.
  Post("", 0, "setdefault", true);
  EXPECT_EQ(Get("", aoki_, "IsScheduleMemo").output, "false");
  EXPECT_EQ(Get("", aoki_, "GetDefaultContent").output, "");
}

TEST_F(ReportSettingsPageTest, AccessBitsOnlyWithRestrictedAccess) {
  // The stored access adds 1 for restricted, 2 for superior and 4 for group, so all three give 7.
  // With access=0 the other two are dropped, and a missing modify is stored as 0.
  const struct {
    const char* args;
    int access, modify;
    const char* view;
  } cases[] = {
      {"access=0&superior=1&group=1&modify=0", 0, 0,
       "{ all:'true', modify:'0' }"},
      {"access=1&modify=1", 1, 1, "{ modify:'1' }"},
      {"access=1&superior=1&modify=0", 3, 0, "{ superior:'true', modify:'0' }"},
      {"access=1&superior=1&group=1&modify=1", 7, 1,
       "{ superior:'true', group:'true', modify:'1' }"},
      {"access=1&group=1", 5, 0, "{ group:'true', modify:'0' }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Post(c.args, 0, "SetAccess", true).status, 0);
    EXPECT_EQ(reports().GetAccess(), c.access);
    EXPECT_EQ(reports().GetAccessModify(), c.modify);
    EXPECT_EQ(Get("", aoki_, "ViewAccess").output, c.view);
  }
}

TEST_F(ReportSettingsPageTest, ItemListsChangeTogetherOrNotAtAll) {
  // The blank line and the trailing line break yield no items: four pieces become two.
  EXPECT_EQ(Post("forms=day%0D%0A%0D%0Ahalf%0D%0A&types=civil&benefits=meal", 0,
                 "SetItems", true)
                .status,
            0);
  EXPECT_EQ(Forms(), "[ 'day', 'half' ]");
  EXPECT_EQ(Types(), "[ 'civil' ]");
  EXPECT_EQ(Get("", aoki_, "ViewBenefits").output, "[ 'meal' ]");

  // Ten items, f0 to f9, are accepted further down; f10 makes eleven and is refused with 1306.
  std::string ten = "f0";
  for (int i = 1; i < 10; ++i) ten += "%0D%0Af" + std::to_string(i);
  std::string eleven = ten + "%0D%0Af10";
  const struct {
    std::string args;
    int code;
  } refused[] = {
      {"forms=" + eleven + "&types=new", 1306},
      {"forms=&types=new", 404},
      {"forms=123456789&types=new", 406},
      {"forms=day&types=new&benefits=12345678901", 406},
  };
  // Every refused row also carries types=new. In the last one only the benefits are too long, so
  // "civil" surviving shows that the valid lists were not stored ahead of the failing one.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(ErrorOf([&] { Post(c.args, 0, "SetItems", true); }), c.code);
    Run(aoki_);
    EXPECT_EQ(Forms(), "[ 'day', 'half' ]");
    EXPECT_EQ(Types(), "[ 'civil' ]");
  }
  // An empty types list is accepted and clears the stored one, whereas empty forms were refused
  // with 404 above.
  Post("forms=" + ten + "&types=", 0, "SetItems", true);
  EXPECT_TRUE(Has(Forms(), "'f9' ]")) << Forms();
  EXPECT_EQ(Types(), "[  ]");
}

TEST_F(ReportSettingsPageTest, RestPeriodsByRow) {
  PageResult page = Post(
      "rests=2&start_hour0=12&start_minute0=0&end_hour0=13&end_minute0=5"
      "&start_hour1=15&start_minute1=0&end_hour1=15&end_minute1=10",
      0, "SetRests", true);
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(Get("", aoki_, "ViewRests").output,
            "[ { start_hour:'12', start_minute:'00', end_hour:'13', "
            "end_minute:'05' }, { start_hour:'15', start_minute:'00', "
            "end_hour:'15', end_minute:'10' } ]");
  // The first case has a valid row 0 and lacks only end_minute1, yet nothing may be stored. The
  // others fail on a period of zero length and on minute 60.
  const struct {
    const char* args;
    int code;
  } refused[] = {
      {"rests=2&start_hour0=9&start_minute0=0&end_hour0=10&end_minute0=0"
       "&start_hour1=11&start_minute1=0&end_hour1=12",
       404},
      {"rests=1&start_hour0=12&start_minute0=0&end_hour0=12&end_minute0=0",
       405},
      {"rests=1&start_hour0=12&start_minute0=60&end_hour0=13&end_minute0=0",
       405},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(ErrorOf([&] { Post(c.args, 0, "SetRests", true); }), c.code);
    Run(aoki_);
    // The '10' comes from the stored 15:10 end; no refused form supplies that end minute, so it
    // would vanish if one replaced the list.
    EXPECT_TRUE(Has(Get("", aoki_, "ViewRests").output, "end_minute:'10'"));
  }
  Post("rests=0", 0, "SetRests", true);
  EXPECT_EQ(Get("", aoki_, "ViewRests").output, "[  ]");
}

TEST_F(ReportSettingsPageTest, OperationTableEdges) {
  // Both calls give empty output, so only the status tells a known operation (0) from an unknown
  // one (1).
  PageResult page = Get("", aoki_, "OutputWorksAPI");
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.output, "");
  page = Get("", aoki_, "NoSuchOperation");
  EXPECT_EQ(page.status, 1);
  EXPECT_EQ(page.output, "");
}

}  // namespace
}  // namespace report_page_test
