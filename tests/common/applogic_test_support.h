// Fixtures for the product logic base tests: the product's system of the
// tests (also the base of the application suites' systems), over a scratch
// database directory with the product's user application ("User", whose
// logic keeps the per-user settings), a site settings application
// ("System") whose logic answers the SMTP settings, the holidays and the
// customisation number, and a project application ("Project") whose logic
// answers nothing of its own.
#ifndef TOVI_TESTS_COMMON_APPLOGIC_TEST_SUPPORT_H_
#define TOVI_TESTS_COMMON_APPLOGIC_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/user/user_cgi_app.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "apps/user/user_records.h"
#include "base/date.h"
#include "base/sjis.h"
#include "common/tovi_logic_base.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "db/database_manager.h"
#include "framework/cgi_app_base.h"
#include "mail/server_info.h"
#include "product/tovi_db_object_creator.h"
#include "tests/error_of.h"
#include "tests/framework/logic_support.h"

namespace applogic_test {

// An application named `name` whose logic is an L made for the system.
template <typename L>
class NamedApp : public CQCGIAppBase {
 public:
  NamedApp(CQSystem* system, const char* name)
      : CQCGIAppBase(system), name_(name) {
    logic = MakeLogic<L>();
  }
  const char* GetName() override { return name_; }
  L* logic;

 private:
  const char* name_;
};

// The site settings logic of the tests: SMTP settings when a host is set,
// Sundays as holidays, the customisation number 2.
class TestSystemLogic : public CQToviLogicBase {
 public:
  explicit TestSystemLogic(CQSystem* system) : CQToviLogicBase(system) {}

  int GetSMTPServer(CQSMTPServerInfo& info, int writable) override {
    ++smtp_reads;
    if (smtp.GetHost()[0] == '\0') return 0;
    info.CopySMTPFrom(smtp);
    return 1;
  }
  int IsHoliday(const CQDate& date, int writable) override {
    return date.GetDayOfWeek() == 0;
  }
  int GetCustomNo() override { return 2; }
  const char* GetProgramName() override { return program.c_str(); }

  CQSMTPServerInfo smtp;
  int smtp_reads = 0;
  std::string program = "tovi";
};

// The project logic of the tests: overrides nothing.
class TestProjectLogic : public CQToviLogicBase {
 public:
  explicit TestProjectLogic(CQSystem* system) : CQToviLogicBase(system) {}
};

// A system over `db_dir` whose database manager is the product's (it
// knows every record class).
class AppLogicSystem : public tovi_test::LogicSystem {
 public:
  explicit AppLogicSystem(const std::string& db_dir) : LogicSystem(db_dir) {}
  CQDBManager* CreateDBManager() override {
    return new CQDBManager(new CQToviDBObjectCreator());
  }
  // "_IsAdmin" as the gate answers it after a passed administrator test.
  CQValue* GetValue(const char* name) override {
    if (admin && CompareNoCaseSjis(name, "_IsAdmin") == 0) {
      admin_value.SetLong(1);
      return &admin_value;
    }
    return CQSystem::GetValue(name);
  }
  // The gate's administrator right: by default the administrator on a
  // page of the administration area; 0 makes any other visitor.
  void CheckAdminRight() override {
    if (!admin_right) ThrowError(kErrAdminRight);
  }
  int admin = 0;
  int admin_right = 1;
  CQValue admin_value;
};

// A site with the three applications and an empty user database.
class AppLogicTest : public ::testing::Test {
 protected:
  AppLogicTest() : system_(dir_.path()) {
    user_app_ = new CQToviUserCGIApp(&system_);
    system_app_ = new NamedApp<TestSystemLogic>(&system_, "System");
    project_app_ = new NamedApp<TestProjectLogic>(&system_, "Project");
    system_.GetAppList().AddTail(user_app_);
    system_.GetAppList().AddTail(system_app_);
    system_.GetAppList().AddTail(project_app_);
    std::filesystem::create_directories(dir_.Path("user"));
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
  }
  ~AppLogicTest() override { system_.CloseAllDatabases(); }

  CQToviUserLogic& users() { return *user_app_->GetToviUserLogic(); }
  TestSystemLogic& site() { return *system_app_->logic; }
  TestProjectLogic& project() { return *project_app_->logic; }
  // The end of a successful run: every database committed and closed.
  void Commit() { system_.EndRun(); }
  // The end of a failed run: every database closed without a commit.
  void Discard() { system_.CloseAllDatabases(); }

  DWORD AddUser(const char* last, const char* email, const char* mobile = "") {
    CQUserData data;
    data.last_name = last;
    data.email = email;
    data.mobile_address = mobile;
    return users().AddUser(data);
  }

  tovi_test::ScratchDir dir_;
  AppLogicSystem system_;
  CQToviUserCGIApp* user_app_;
  NamedApp<TestSystemLogic>* system_app_;
  NamedApp<TestProjectLogic>* project_app_;
};

}  // namespace applogic_test

#endif  // TOVI_TESTS_COMMON_APPLOGIC_TEST_SUPPORT_H_
