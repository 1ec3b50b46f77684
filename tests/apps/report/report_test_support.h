// Fixtures for the report application tests: a site with a user database
// (three users) and an empty report database, a system with the product's
// user application, a site settings application whose customisation number
// the test chooses, and the report application; the report logic of a long
// run that commits like a request.
#ifndef TOVI_TESTS_APPS_REPORT_REPORT_TEST_SUPPORT_H_
#define TOVI_TESTS_APPS_REPORT_REPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "base/date.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "tests/common/applogic_test_support.h"
#include "tests/error_of.h"

namespace report_test {

// The site settings logic of the tests: only the customisation number.
class SiteLogic : public CQToviLogicBase {
 public:
  explicit SiteLogic(CQSystem* system) : CQToviLogicBase(system) {}
  int GetCustomNo() override { return custom_no; }
  int custom_no = 0;
};

inline CQDate Day(int year, int month, int day) {
  CQDate date;
  date.Set(year, month, day);
  return date;
}

inline CQTime Time(int hour, int minute, int second = 0) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() : system_(dir_.path()) {
    user_app_ = new CQToviUserCGIApp(&system_);
    site_app_ = new applogic_test::NamedApp<SiteLogic>(&system_, "System");
    report_app_ = new CQReportAppBase(&system_);
    system_.GetAppList().AddTail(user_app_);
    system_.GetAppList().AddTail(site_app_);
    system_.GetAppList().AddTail(report_app_);
    std::filesystem::create_directories(dir_.Path("user"));
    std::filesystem::create_directories(dir_.Path("report"));
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    logic().CreateDatabase("report", "report", 1, kLogicUnitSize);
    admin_ = AddUser("Admin");
    bob_ = AddUser("Bob");
    carol_ = AddUser("Carol");
    Commit();
    users().SetLoginUserID(admin_);
  }
  ~ReportTest() override { system_.CloseAllDatabases(); }

  CQToviUserLogic& users() { return *user_app_->GetToviUserLogic(); }
  CQReportLogic& logic() { return *report_app_->GetReportLogic(); }
  SiteLogic& site() { return *site_app_->logic; }
  // The end of a successful run: every database committed and closed.
  void Commit() { system_.EndRun(); }
  // The end of a failed run: closed without a commit.
  void Discard() { system_.CloseAllDatabases(); }

  DWORD AddUser(const char* last) {
    CQUserData data;
    data.last_name = last;
    data.email = std::string(last).append("@example.com").c_str();
    return users().AddUser(data);
  }

  static CQValue DateKey(const CQDate& date) {
    CQValue key;
    key.SetDate(date);
    return key;
  }
  // A report record of `uid` on `date`, filed under the date in "Reports"
  // and, when `in_user_map`, in the user's own map.
  CQObject* FileReport(DWORD uid, const CQDate& date, bool in_user_map) {
    CQObject* reports = logic().GetReports(1);
    CQObject* report = logic().CreateObject(reports, kReportObjectType);
    logic().SetDateProperty(report, "Date", date);
    logic().SetDWordProperty(report, "CUID", uid);
    EXPECT_TRUE(logic().ToMap(reports)->Add(DateKey(date), report));
    if (in_user_map) {
      EXPECT_TRUE(logic()
                      .ToMap(logic().GetUserReportsById(uid, 1))
                      ->Add(DateKey(date), report));
    }
    return report;
  }

  tovi_test::ScratchDir dir_;
  applogic_test::AppLogicSystem system_;
  CQToviUserCGIApp* user_app_;
  applogic_test::NamedApp<SiteLogic>* site_app_;
  CQReportAppBase* report_app_;
  DWORD admin_ = 0, bob_ = 0, carol_ = 0;
};

}  // namespace report_test

#endif  // TOVI_TESTS_APPS_REPORT_REPORT_TEST_SUPPORT_H_
