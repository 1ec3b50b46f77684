// Fixtures for the project application tests: a site with a user database
// (three users) and an empty project database, a system whose record
// factory knows the user and application record classes, a "Report"
// application whose logic says which projects have report work rows, and
// in-process requests (tests/framework/request_runner.h) against the
// project pages.
#ifndef TOVI_TESTS_APPS_PROJECT_PROJECT_TEST_SUPPORT_H_
#define TOVI_TESTS_APPS_PROJECT_PROJECT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/project/project_cgi_app.h"
#include "apps/project/project_logic.h"
#include "apps/user/user_logic.h"
#include "apps/user/user_records.h"
#include "db/database_manager.h"
#include "product/tovi_db_object_creator.h"
#include "tests/common/applogic_test_support.h"
#include "tests/error_of.h"
#include "tests/framework/logic_support.h"
#include "tests/framework/request_runner.h"

namespace project_test {

using Strings = std::vector<std::string>;

// The report logic of the tests: the projects in `worked` have work rows.
class TestReportLogic : public CQToviLogicBase {
 public:
  explicit TestReportLogic(CQSystem* system) : CQToviLogicBase(system) {}
  int HasProjectWorks(DWORD pid, int writable, int unload) override {
    ++asked;
    return worked.count(pid) != 0;
  }
  std::set<DWORD> worked;
  int asked = 0;
};

// The product's system over the site's directories.
class ProjectSystem : public applogic_test::AppLogicSystem {
 public:
  ProjectSystem(const std::string& db_dir, const std::string& file_dir)
      : AppLogicSystem(db_dir) {
    SetFileDirectory(file_dir);
  }
};

// The applications of a run: "User", "Project" and, on request, "Report".
struct Apps {
  Apps(CQSystem* system, bool with_report) {
    user = new applogic_test::NamedApp<CQUserLogic>(system, "User");
    project = new CQProjectCGIApp(system);
    system->GetAppList().AddTail(user);
    system->GetAppList().AddTail(project);
    if (with_report) {
      report = new applogic_test::NamedApp<TestReportLogic>(system, "Report");
      system->GetAppList().AddTail(report);
    }
  }
  CQProjectLogic& logic() { return *project->GetProjectLogic(); }

  applogic_test::NamedApp<CQUserLogic>* user = nullptr;
  CQProjectCGIApp* project = nullptr;
  applogic_test::NamedApp<TestReportLogic>* report = nullptr;
};

// 2024-04-01 10:00 local time, the start time of the fixture's runs.
inline INT64 StartTime(int day = 1) {
  CQDateTime when;
  when.Set(2024, 4, day);
  when.hour = 10;
  when.minute = 0;
  when.second = 0;
  return when.ToTime64();
}

// One request of the project pages on a system over the site's
// directories with the applications, starting at StartTime(); `login` is
// logged in unless 0.
class Request : public tovi_test::RequestRunner<ProjectSystem> {
 public:
  Request(const std::string& db_dir, const std::string& file_dir,
          const tovi_test::HttpRequest& request, DWORD login)
      : RequestRunner(request, db_dir, file_dir), apps_(&system(), true) {
    system().SetStartTime(StartTime());
    Target(apps_.project);
    if (login != 0) apps_.user->logic->SetLoginUserID(login);
  }
  Apps& apps() { return apps_; }

 private:
  Apps apps_;
};

// A site with three users ("Admin", "Bob", "Carol") and an empty project
// database; the project logic of a long run that commits like a request.
class ProjectTest : public ::testing::Test {
 protected:
  ProjectTest()
      : system_(dir_.Path("db"), dir_.Path("file")), apps_(&system_, true) {
    std::filesystem::create_directories(dir_.Path("db/user"));
    std::filesystem::create_directories(dir_.Path("db/project"));
    std::filesystem::create_directories(dir_.Path("file"));
    system_.SetStartTime(StartTime());
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    logic().CreateDatabase("project", "project", 1, kLogicUnitSize);
    admin_ = AddUser("Admin");
    bob_ = AddUser("Bob");
    carol_ = AddUser("Carol");
    Commit();
    Login(admin_);
  }
  ~ProjectTest() override { system_.CloseAllDatabases(); }

  CQUserLogic& users() { return *apps_.user->logic; }
  CQProjectLogic& logic() { return apps_.logic(); }
  TestReportLogic& reports() { return *apps_.report->logic; }
  void Login(DWORD uid) { users().SetLoginUserID(uid); }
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
  static CQProjectData Data(const char* code, const char* name = "",
                            int status = 0) {
    CQProjectData data;
    data.code = code;
    data.name = name;
    data.status = status;
    return data;
  }
  DWORD Add(const char* code, const char* name = "", int status = 0) {
    CQProjectData data = Data(code, name, status);
    return logic().AddProject(data, 1);
  }
  CQProjectData Read(DWORD pid) {
    CQProjectData data;
    data.id = pid;
    EXPECT_TRUE(logic().GetProjectData(data, 0, 0)) << pid;
    return data;
  }
  // The codes of a map ("Projects", "ActiveIndex", "CompleteIndex") in
  // key order.
  std::vector<std::string> Codes(const char* link) {
    std::vector<std::string> codes;
    CQObject* map = logic().OpenLinked("project", "project", link, 0, -1, 0,
                                       kLogicUnitSize);
    if (map == nullptr) return codes;
    CQIFMapIterator* it = logic().GetMapIterator(logic().ToMap(map));
    CQValue key;
    DWORD id = 0;
    while (it->GetNextEntry(key, id)) codes.push_back(key.GetString());
    return codes;
  }
  // Projects "C000", "C001", ... (`count` of them, every third one
  // complete), committed; their ids.
  std::vector<DWORD> AddNumbered(int count) {
    std::vector<DWORD> ids;
    for (int i = 0; i < count; ++i) {
      ids.push_back(
          Add(NumberedCodes(i, i).front().c_str(), "", i % 3 == 0 ? 1 : 0));
    }
    Commit();
    return ids;
  }
  // The codes "C<from>" to "C<to>" by `step` (downwards when negative).
  static Strings NumberedCodes(int from, int to, int step = 1) {
    Strings codes;
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
      char code[16];
      snprintf(code, sizeof(code), "C%03d", i);
      codes.push_back(code);
    }
    return codes;
  }
  // A request after the run so far is committed.
  std::unique_ptr<Request> Get(const std::string& query, DWORD login) {
    return Start(tovi_test::HttpRequest::Form("GET", query), login);
  }
  std::unique_ptr<Request> Post(const std::string& body, DWORD login) {
    return Start(tovi_test::HttpRequest::Form("POST", body), login);
  }
  std::unique_ptr<Request> Start(const tovi_test::HttpRequest& request,
                                 DWORD login) {
    Commit();
    return std::make_unique<Request>(dir_.Path("db"), dir_.Path("file"),
                                     request, login);
  }

  tovi_test::ScratchDir dir_;
  ProjectSystem system_;
  Apps apps_;
  DWORD admin_ = 0, bob_ = 0, carol_ = 0;
};

}  // namespace project_test

#endif  // TOVI_TESTS_APPS_PROJECT_PROJECT_TEST_SUPPORT_H_
