// Fixtures of the schedule page tests: a site in a scratch directory (user,
// settings and schedule databases, the data file directory) served by a
// system with the product's user application, the administration
// application, a project application and the schedule pages; five users in
// two groups; one in-process CGI request at a time
// (tests/framework/request_runner.h), each its own run as a process would
// make it, committed when the operation succeeds.
#ifndef TOVI_TESTS_APPS_SCHEDULE_SCHEDULE_PAGE_SUPPORT_H_
#define TOVI_TESTS_APPS_SCHEDULE_SCHEDULE_PAGE_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/schedule/schedule_cgi_app.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "base/date.h"
#include "common/schedule_data.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "tests/common/applogic_test_support.h"
#include "tests/error_of.h"
#include "tests/framework/request_runner.h"

namespace schedule_page_test {

// A local date-time as seconds since 1970.
inline INT64 LocalTime(int year, int month, int day, int hour, int minute = 0,
                       int second = 0) {
  CQDateTime when;
  when.Set(year, month, day);
  when.hour = hour;
  when.minute = minute;
  when.second = second;
  return when.ToTime64();
}

// Wednesday 2025-03-12 10:00, when runs start unless told otherwise.
inline INT64 DefaultStart() { return LocalTime(2025, 3, 12, 10); }

// The site's system: "User" (the product's), "System", "Project" (a logic
// of its own) and "Schedule".
class SchedulePageSystem : public applogic_test::AppLogicSystem {
 public:
  explicit SchedulePageSystem(const std::string& root)
      : AppLogicSystem(root + "/db") {
    SetFileDirectory(root + "/file");
    SetExecutablePath((root + "/tovi").c_str());
    SetStartTime(DefaultStart());
    user_app = new CQToviUserCGIApp(this);
    system_app = new CQSystemCGIApp(this);
    schedule_app = new CQScheduleCGIApp(this);
    GetAppList().AddTail(user_app);
    GetAppList().AddTail(system_app);
    GetAppList().AddTail(
        new applogic_test::NamedApp<applogic_test::TestProjectLogic>(
            this, "Project"));
    GetAppList().AddTail(schedule_app);
  }
  CQToviUserLogic& users() { return *user_app->GetToviUserLogic(); }
  CQSystemLogic& site() { return *system_app->GetSystemLogic(); }
  CQScheduleLogic& schedule() { return *schedule_app->GetScheduleLogic(); }

  CQToviUserCGIApp* user_app;
  CQSystemCGIApp* system_app;
  CQScheduleCGIApp* schedule_app;
};

// Who sends a request: a user (0: nobody) and whether the administrator
// test passed.
struct Viewer {
  DWORD uid = 0;
  int admin = 0;
};

// What one page operation did: its answer and output, the redirect, what
// was written to the response, and the request arguments a view set back.
struct PageResult {
  int status = -1;
  std::string output;
  std::string location;
  std::string response;
  std::map<std::string, std::string> args;

  std::string Arg(const std::string& name) const {
    auto found = args.find(name);
    return found != args.end() ? found->second : "<none>";
  }
};

// Runs one request of the viewer on the site at `root`, dispatches the
// operation to the application `app` and commits the run when the
// operation returns (a raised error leaves nothing committed).
inline PageResult RunPage(const std::string& root, tovi_test::HttpRequest http,
                          Viewer viewer, const char* operation, const char* app,
                          INT64 start) {
  http.program = root + "/tovi";
  tovi_test::RequestRunner<SchedulePageSystem> request(http, root);
  SchedulePageSystem& system = request.system();
  system.SetStartTime(start);
  system.admin = viewer.admin;
  if (viewer.uid != 0) system.users().SetLoginUserID(viewer.uid);
  request.Target(system.FindApplication(app));
  PageResult result;
  result.status = request.Call(operation, &result.output);
  result.location = request.Location();
  result.response = request.Response();
  for (const char* name : {"year", "month", "day", "uid", "gid"}) {
    result.args[name] = request.Arg(name);
  }
  request.Commit();
  return result;
}

// A site with five users: Ann, Bob and Cid in the group "Works", Dan in
// "Office", Eve in none; every user has an e-mail address.
class SchedulePageTest : public ::testing::Test {
 protected:
  SchedulePageTest() {
    for (const char* sub : {"db/user", "db/schedule", "file"}) {
      std::filesystem::create_directories(dir_.Path(sub));
    }
    system_ = std::make_unique<SchedulePageSystem>(dir_.path());
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    site().CreateDatabase("", "system", 1, kLogicUnitSize);
    schedule().CreateDatabase("schedule", "schedule", 1, kLogicUnitSize);
    ann_ = AddUser("Ann");
    bob_ = AddUser("Bob");
    cid_ = AddUser("Cid");
    dan_ = AddUser("Dan");
    eve_ = AddUser("Eve");
    works_ = AddGroup("Works", {ann_, bob_, cid_});
    office_ = AddGroup("Office", {dan_});
    Run(ann_);
  }
  ~SchedulePageTest() override { system_->CloseAllDatabases(); }

  CQToviUserLogic& users() { return system_->users(); }
  CQSystemLogic& site() { return system_->site(); }
  CQScheduleLogic& schedule() { return system_->schedule(); }

  // Commits the run so far and starts a new one of `login` (0: nobody).
  void Run(DWORD login) {
    system_->EndRun();
    system_ = std::make_unique<SchedulePageSystem>(dir_.path());
    if (login != 0) users().SetLoginUserID(login);
  }

  // One request between two runs of the fixture: the run so far is
  // committed first, and a new one of Ann starts after it.
  PageResult Page(const tovi_test::HttpRequest& http, Viewer viewer,
                  const char* operation, const char* app = "Schedule",
                  INT64 start = DefaultStart()) {
    system_->EndRun();
    PageResult result =
        RunPage(dir_.path(), http, viewer, operation, app, start);
    Run(ann_);
    return result;
  }
  PageResult Get(const std::string& args, Viewer viewer, const char* operation,
                 const char* app = "Schedule", INT64 start = DefaultStart()) {
    return Page(tovi_test::HttpRequest::Form("GET", args), viewer, operation,
                app, start);
  }
  PageResult Post(const std::string& args, Viewer viewer,
                  const char* operation) {
    return Page(tovi_test::HttpRequest::Form("POST", args), viewer, operation);
  }
  // The error code a request raises (0: none); the fixture's run of Ann
  // starts again after it.
  int ErrorOfPage(const tovi_test::HttpRequest& http, Viewer viewer,
                  const char* operation) {
    int code = ErrorOf([&] { Page(http, viewer, operation); });
    Run(ann_);
    return code;
  }
  int ErrorOfPost(const std::string& args, Viewer viewer,
                  const char* operation) {
    return ErrorOfPage(tovi_test::HttpRequest::Form("POST", args), viewer,
                       operation);
  }

  DWORD AddUser(const char* name) {
    CQUserData data;
    data.last_name = name;
    data.email = (std::string(name) + "@mail.test").c_str();
    return users().AddUser(data);
  }
  DWORD AddGroup(const char* name, std::initializer_list<DWORD> members) {
    CQGroupData data;
    data.name = name;
    DWORD gid = users().AddGroup(data);
    for (DWORD uid : members) users().AddGroupMember(gid, uid);
    return gid;
  }

  // An entry of `members` stored by the logged-in user of the fixture's
  // run on 2025-03-<day>, timed when `hour` is not -1; its id.
  DWORD AddEntry(int day, int hour, std::initializer_list<DWORD> members,
                 const char* subject = "Meeting", int closed = 0,
                 int month = 3) {
    CQScheduleData data;
    data.date.Set(2025, month, day);
    data.hour = hour;
    data.minute = hour >= 0 ? 0 : -1;
    data.end_hour = hour >= 0 ? hour + 1 : -1;
    data.end_minute = hour >= 0 ? 30 : -1;
    data.subject = subject;
    data.closed = closed;
    for (DWORD uid : members) data.member_ids.Add(uid);
    return schedule().AddSchedule(data, 0, nullptr);
  }

  // The stored entry, loaded without a rights test; false when gone.
  bool Load(DWORD id, CQScheduleData& data) {
    CQObject* entry = schedule().FindScheduleById(id, 0);
    if (entry == nullptr) return false;
    schedule().LoadScheduleData(entry, data);
    return true;
  }

  static std::string Id(DWORD id) { return std::to_string(id); }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  tovi_test::ScratchDir dir_;
  std::unique_ptr<SchedulePageSystem> system_;
  DWORD ann_ = 0, bob_ = 0, cid_ = 0, dan_ = 0, eve_ = 0;
  DWORD works_ = 0, office_ = 0;
};

}  // namespace schedule_page_test

#endif  // TOVI_TESTS_APPS_SCHEDULE_SCHEDULE_PAGE_SUPPORT_H_
