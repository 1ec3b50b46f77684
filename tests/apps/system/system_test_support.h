// Fixtures for the administration application tests: a site in a scratch
// directory (the program's directory, with "db", "file", an empty user
// database and an empty settings database "system"), a system whose
// applications are the user application and the administration
// application, and one CGI request at a time run in-process against it.
#ifndef TOVI_TESTS_APPS_SYSTEM_SYSTEM_TEST_SUPPORT_H_
#define TOVI_TESTS_APPS_SYSTEM_SYSTEM_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "apps/system/system_records.h"
#include "apps/user/user_cgi_app.h"
#include "apps/user/user_logic.h"
#include "apps/user/user_records.h"
#include "base/date.h"
#include "tests/common/applogic_test_support.h"
#include "tests/error_of.h"
#include "tests/framework/request_runner.h"

namespace system_test {

// A local date-time as seconds since 1970.
inline INT64 LocalTime(int year, int month, int day, int hour = 12,
                       int minute = 0, int second = 0) {
  CQDateTime when;
  when.year = year;
  when.month = month;
  when.day = day;
  when.hour = hour;
  when.minute = minute;
  when.second = second;
  return when.ToTime64();
}

inline CQDate Date(int year, int month, int day) {
  CQDate date;
  date.Set(year, month, day);
  return date;
}

// The product's system of the site's directories with the user and
// administration applications.
class SiteSystem : public applogic_test::AppLogicSystem {
 public:
  explicit SiteSystem(const std::string& root) : AppLogicSystem(root + "/db") {
    SetFileDirectory(root + "/file");
    SetExecutablePath((root + "/tovi").c_str());
    user_app = new CQUserCGIApp(this);
    system_app = new CQSystemCGIApp(this);
    GetAppList().AddTail(user_app);
    GetAppList().AddTail(system_app);
  }
  CQUserLogic& users() { return *user_app->GetUserLogic(); }
  CQSystemLogic& site() { return *system_app->GetSystemLogic(); }

  CQUserCGIApp* user_app;
  CQSystemCGIApp* system_app;
};

// A site with empty user and settings databases and a system to drive
// the logic directly.
class SiteTest : public ::testing::Test {
 protected:
  SiteTest() {
    std::filesystem::create_directories(dir_.Path("db/user"));
    std::filesystem::create_directories(dir_.Path("file"));
    system_ = std::make_unique<SiteSystem>(dir_.path());
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    site().CreateDatabase("", "system", 1, kLogicUnitSize);
  }
  ~SiteTest() override { system_->CloseAllDatabases(); }

  CQUserLogic& users() { return system_->users(); }
  CQSystemLogic& site() { return system_->site(); }

  // The end of a successful run, and a new run (system and logic) after
  // it: what a later request sees.
  void Commit() { system_->EndRun(); }
  void Reopen() {
    Commit();
    system_ = std::make_unique<SiteSystem>(dir_.path());
  }
  // The end of a failed run: nothing committed.
  void Discard() {
    system_->CloseAllDatabases();
    system_ = std::make_unique<SiteSystem>(dir_.path());
  }

  DWORD AddUser(const char* last, const char* email) {
    CQUserData data;
    data.last_name = last;
    data.email = email;
    return users().AddUser(data);
  }

  // The stored property of "SMTPServer" as text ("<none>" when absent).
  std::string StoredSmtpText(const char* name) {
    CQObject* record = site().GetSMTPRecord(0);
    const char* text =
        record != nullptr ? site().GetStringProperty(record, name) : nullptr;
    return text != nullptr ? text : "<none>";
  }

  tovi_test::ScratchDir dir_;
  std::unique_ptr<SiteSystem> system_;
};

// One request of the administration pages on the site; it starts at
// `start_time` unless 0.
class Request : public tovi_test::RequestRunner<SiteSystem> {
 public:
  Request(const std::string& root, const tovi_test::HttpRequest& request,
          INT64 start_time)
      : RequestRunner(request, root) {
    if (start_time != 0) system().SetStartTime(start_time);
    Target(system().system_app);
  }
  CQSystemLogic& site() { return system().site(); }
};

// The site with requests run against it. One run holds the databases at
// a time, as one process would: the site's own system and the request
// before are closed (without a commit) when a request starts, and the
// request's databases are closed when the site's logic is used again.
class SitePageTest : public SiteTest {
 protected:
  CQSystemLogic& site() {
    CloseLastRequest();
    return SiteTest::site();
  }
  std::shared_ptr<Request> Get(const std::string& query, INT64 start_time = 0) {
    return Start(tovi_test::HttpRequest::Form("GET", query), start_time);
  }
  std::shared_ptr<Request> Post(const std::string& body, INT64 start_time = 0) {
    return Start(tovi_test::HttpRequest::Form("POST", body), start_time);
  }
  // A multipart POST with one file field "file" and the text fields.
  std::shared_ptr<Request> Upload(
      const std::string& file_content,
      const std::vector<std::pair<std::string, std::string>>& fields) {
    return Start(tovi_test::HttpRequest::Upload("a.csv", file_content,
                                                "text/csv", fields),
                 0);
  }

 protected:
  void CloseLastRequest() {
    if (auto last = last_.lock()) last->system().CloseAllDatabases();
  }
  // The program is the site's own.
  std::shared_ptr<Request> Start(tovi_test::HttpRequest http,
                                 INT64 start_time) {
    CloseLastRequest();
    system_->CloseAllDatabases();
    http.program = dir_.Path("tovi");
    auto request = std::make_shared<Request>(dir_.path(), http, start_time);
    last_ = request;
    return request;
  }

  std::weak_ptr<Request> last_;
};

}  // namespace system_test

#endif  // TOVI_TESTS_APPS_SYSTEM_SYSTEM_TEST_SUPPORT_H_
