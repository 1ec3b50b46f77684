// The product system object: static-file URLs, product code, access areas,
// the page forms of dates and times, the product's template values and the
// order of its applications.
#include "product/tovi_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/system/ja_texts.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "base/date.h"
#include "framework/ja_texts.h"
#include "product/ja_texts.h"
#include "tests/product/product_site.h"

namespace {

using product_test::ProductSiteTest;
using product_test::SiteSetup;

// Cases here work in two ways: some write a page with Page() and compare what Get() returns for a
// query, others call a CQToviSystem directly, alone or through SiteSetup.
class ToviSystemTest : public ProductSiteTest {};

TEST_F(ToviSystemTest, StaticUrlsFollowThePathSetting) {
  struct Case {
    const char* path_line;
    const char* urls;
  };
  // A plain PATH is a parent to which the product directory is added, so /web gives /web/tovi1001.
  // A value that itself begins with "=" is taken as the whole base, so "=/static" gives /static
  // with nothing added.
  const Case cases[] = {
      {"", "/tovi1001 /tovi1001/image /tovi1001/css /tovi1001/js"},
      {"PATH = =/static", "/static /static/image /static/css /static/js"},
      {"PATH = /web",
       "/web/tovi1001 /web/tovi1001/image /web/tovi1001/css /web/tovi1001/js"},
  };
  Page("urls", "/%_pp%/ /%_img%/ /%_css%/ /%_js%/");
  for (const Case& c : cases) {
    WriteEnv(c.path_line);
    EXPECT_EQ(Get("_f=urls"), c.urls) << c.path_line;
  }
}

TEST_F(ToviSystemTest, OnlyTheProgramsOwnProductCodePasses) {
  struct Case {
    const char* query;
    const char* answer;
  };
  // Codes match without regard to case but are echoed as sent, so XK answers "code XK". Without _a
  // the page still sees xk. The row xa shows that a matching first letter is not enough.
  const Case cases[] = {
      {"_f=code", "code xk"},         {"_f=code&_a=xk", "code xk"},
      {"_f=code&_a=XK", "code XK"},   {"_f=code&_a=Xk", "code Xk"},
      {"_f=code&_a=zz", "error 310"}, {"_f=code&_a=xa", "error 310"},
  };
  Page("code", "code /%_a%/");
  Page("error", "error /%_ec%/");
  for (const Case& c : cases) EXPECT_EQ(Get(c.query), c.answer) << c.query;
}

TEST_F(ToviSystemTest, TheDirectorySetsTheAccessArea) {
  struct Case {
    const char* directory;
    int system_area;
    int application_area;
  };
  // "systems" guards against a mere prefix match, and the empty directory belongs to neither area,
  // so the two answers are not simply opposites.
  const Case cases[] = {
      {"system", 1, 0}, {"System", 1, 0},  {"SYSTEM", 1, 0},
      {"report", 0, 1}, {"systems", 0, 1}, {"", 0, 0},
  };
  // One object serves all rows, so each SetPageArea() must also clear the area set before:
  // "report" follows "SYSTEM", and "" follows "systems".
  CQToviSystem system;
  for (const Case& c : cases) {
    system.SetPageArea(c.directory);
    EXPECT_EQ(system.IsSystemArea() != 0, c.system_area) << c.directory;
    EXPECT_EQ(system.IsApplicationArea() != 0, c.application_area)
        << c.directory;
  }
}

// A system whose run started at 2024/6/1 12:00 local time.
class FixedTimeSystem : public CQToviSystem {
 public:
  // FormatDate() can drop the year only for dates in the year of start_time_, so a fixed start
  // keeps the expected texts independent of the clock.
  FixedTimeSystem() {
    CQDateTime start;
    start.Set(2024, 6, 1);
    start.hour = 12;
    start.minute = 0;
    start.second = 0;
    start_time_ = start.ToTime64();
  }
};

TEST(ToviDateTest, DatesTakeThePageFormOfTheirFlags) {
  // 2024/1/5 is a Friday, 2023/1/5 a Thursday.
  const std::string fri = std::string("(") + kJaFriday + ")";
  const std::string thu = std::string("(") + kJaThursday + ")";
  const std::string month_day =
      std::string("1") + kJaMonth + "5" + kJaDay;  // 1月5日
  struct Case {
    int year;
    int flags;
    std::string text;
  };
  // In these rows 0x80 writes the year even if it is the current one, 0x100 turns the Japanese
  // form into slashes, and the weekday appears only where 0x20 and 0x40 are both set. Without 0x80
  // another year falls back to slashes: 0x70 gives month_day for 2024 but 2023/1/5 for 2023, each
  // with its weekday.
  const std::vector<Case> cases = {
      {2024, 0x70, month_day + fri},
      {2023, 0x70, "2023/1/5" + thu},
      {2024, 0x20, month_day},
      {2024, 0x40, "1/5"},
      {2024, 0x20 | 0x80, std::string("2024") + kJaYear + month_day},
      {2024, 0x60 | 0x80, std::string("2024") + kJaYear + month_day + fri},
      {2023, 0x20 | 0x80, std::string("2023") + kJaYear + month_day},
      {2024, 0x60 | 0x80 | 0x100, "2024/1/5" + fri},
      {2024, 0x60 | 0x100, "1/5" + fri},
      {2024, 0, "1/5"},
      {2024, 0x80, "2024/1/5"},
      {2023, 0, "2023/1/5"},
  };
  FixedTimeSystem system;
  for (const Case& c : cases) {
    CQDate date;
    date.Set(c.year, 1, 5);
    CQString out;
    system.FormatDate(date, out, c.flags);
    EXPECT_EQ(out.GetString(), c.text) << c.year << " flags " << c.flags;
  }
}

TEST(ToviDateTest, TimesHaveNoLeadingZeroInTheHour) {
  CQDateTime time;
  time.hour = 9;
  time.minute = 5;
  time.second = 7;
  CQToviSystem system;
  CQString out;
  system.FormatTime(time, out, kFlagNoSeconds);
  EXPECT_STREQ(out.GetString(), "9:05");
  // The same string is reused, so FormatTime() must replace its content; appending would give
  // "9:059:05:07".
  system.FormatTime(time, out, 0);
  EXPECT_STREQ(out.GetString(), "9:05:07");
}

TEST_F(ToviSystemTest, AFreshSiteAnswersTheProductValues) {
  Page("values",
       "/%_pn%/|/%_major_ver%/|/%_minor_ver%/|/%_url%/|/%_custom%/|"
       "/%_rp_prjreq%/|/%_rp_maxhour%/");
  std::string title = std::string(kJaProductTitle) + kDefaultProductName;
  // The empty field between the two bars is _custom, which has no value on a fresh site.
  EXPECT_EQ(Get("_f=values"),
            title + "|1.0|1.3|http://127.0.0.1:8080/cgi-bin/tovi?||false|23");
}

TEST_F(ToviSystemTest, TheCustomisationNumberIsNoValueUntilSet) {
  SiteSetup setup(ProgramPath());
  CQToviSystem& system = setup.system();
  EXPECT_EQ(system.GetValue("_custom"), nullptr);
  system.GetSystemApp()->GetSystemLogic()->SetCustomNo(2);
  // The upper-case name must find the same value, and the number set after the first lookup must
  // show up in this one.
  CQValue* custom = system.GetValue("_CUSTOM");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->GetLong(), 2);
}

TEST_F(ToviSystemTest, ApplicationsAreRegisteredInTheirOrder) {
  SiteSetup setup(ProgramPath());
  std::vector<std::string> names;
  CQAppList& apps = setup.system().GetAppList();
  // GetNext() returns the entry at pos and moves pos on, so the loop header has no step of its
  // own.
  for (CQPosition pos = apps.GetHeadPosition(); pos != nullptr;) {
    names.push_back(apps.GetNext(pos)->GetName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"User", "Report", "Schedule",
                                             "Memo", "Project", "System"}));
}

}  // namespace
