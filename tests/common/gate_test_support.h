// Fixtures for the gate tests: a site (program directory with templates,
// database directory with a user database holding one user), a system of
// the gate whose password pauses are counted instead of waited for, and
// whole requests run in-process through CQSystem::Run
// (tests/framework/request_runner.h) with their response taken apart
// (page, cookies, redirect).
#ifndef TOVI_TESTS_COMMON_GATE_TEST_SUPPORT_H_
#define TOVI_TESTS_COMMON_GATE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/user/user_cgi_app.h"
#include "base/sjis.h"
#include "common/cgi_app_system.h"
#include "tests/apps/user/user_test_support.h"
#include "tests/framework/request_runner.h"
#include "tests/framework/test_system.h"

namespace gate_test {

using user_test::Digest;

// The user application whose logic counts the wrong-password pause.
class CountingUserApp : public CQUserCGIApp {
 public:
  explicit CountingUserApp(CQSystem* system) : CQUserCGIApp(system) {}
  CQUserLogic* CreateLogic() override {
    return new user_test::TestUserLogic(GetSystem());
  }
};

// The system of the gate as a product would derive it: "system" is the
// administration area, any other directory the application area. It
// counts pauses, first set-ups and api commands, and knows the api
// commands "ping" (succeeds) and "own" (fails with its own answer).
class GateSystem : public CQCGIAppSystem {
 public:
  CQUserCGIApp* CreateUserApp() override { return new CountingUserApp(this); }
  int SetPageArea(const char* directory) override {
    if (directory == nullptr || *directory == '\0') {
      area_ = kAreaPublic;
    } else {
      area_ = CompareNoCaseSjis(directory, "system") == 0 ? kAreaSystem
                                                          : kAreaApplication;
    }
    return 0;
  }
  void PauseAfterWrongPassword(DWORD milliseconds) override {
    ++pauses;
    last_pause = milliseconds;
  }
  void RunInitialSetup() override {
    ++setups;
    if (fail_setup) ThrowError(404);
  }
  int RunApiCommand(const char* command, CQString& output) override {
    ++commands;
    if (strcmp(command, "ping") == 0) return 1;
    if (strcmp(command, "own") == 0) output = "error 1202\n(1) 404";
    return CQCGIAppSystem::RunApiCommand(command, output);
  }
  void SetStartTime(INT64 seconds) { start_time_ = seconds; }
  // Pauses of the user logic (wrong user logins).
  int UserPauses() {
    auto* logic =
        static_cast<user_test::TestUserLogic*>(GetUserApp()->GetUserLogic());
    return logic->pauses;
  }

  int pauses = 0;
  DWORD last_pause = 0;
  int setups = 0;
  int commands = 0;
  int fail_setup = 0;
};

// One response of a request run in-process, with what the system
// counted during the run.
struct Response : tovi_test::HttpResponse {
  int pauses = 0;
  DWORD last_pause = 0;
  int user_pauses = 0;
  int setups = 0;
  int commands = 0;
};

// A site: prog/ with the templates below prog/html, prog/db with the user
// database (one user with the password "secret"), prog/file.
class GateTest : public ::testing::Test {
 protected:
  GateTest()
      : prog_(dir_.Path("prog")),
        html_(prog_ + "/html"),
        db_(prog_ + "/db"),
        file_(prog_ + "/file") {
    Page("auth", "<html><body>auth page</body></html>");
    Page("login", "login page");
    Page("admin", "admin page");
    Page("gate", "gate page");
    Page("error", "error /%_ec%/ /%_ed%/");
    Page("top", "<html><body>top page</body></html>");
    Page("app/page", "app page /%_LID%/");
    Page("system/page", "system page [/%_IsAdmin%/]");
    Page("dologin", "/?Login?/logged /%_LID%/");
    Page("adminlogin", "/?LoginAdmin?/admin [/%_IsAdmin%/]");
    std::filesystem::create_directories(db_ + "/user");
    user_test::UserSystem seed(db_);
    user_test::TestUserLogic logic(&seed);
    logic.CreateDatabase("user", "user", 1, kLogicUnitSize);
    CQUserData data;
    data.last_name = "Sato";
    data.first_name = "Ken";
    data.email = "sato@x.jp";
    uid_ = logic.AddUser(data);
    logic.SetPassword(uid_, "secret");
    seed.EndRun();
  }

  // A template below the template directory, `name` without ".html".
  void Page(const std::string& name, const std::string& text) {
    dir_.Write("prog/html/" + name + ".html", text);
  }
  void WriteFile(const std::string& relative, const std::string& text) {
    dir_.Write("prog/" + relative, text);
  }
  bool Exists(const std::string& relative) {
    return dir_.Exists("prog/" + relative);
  }

  // A request of the site's program: a form of the site itself, whose POST
  // carries the form token of its session.
  tovi_test::HttpRequest Request(const std::string& method,
                                 const std::string& query,
                                 const std::string& cookies = "",
                                 const std::string& body = "") {
    tovi_test::HttpRequest request;
    request.method = method;
    request.query = query;
    request.body = body;
    request.cookies = cookies;
    request.program = prog_ + "/tovi";
    request.form_token = tovi_test::FormTokenFor(db_);
    return request;
  }
  // Runs one request through a fresh system; `prepare` may adjust the
  // system before the run and `inspect` look at it afterwards.
  Response Run(const tovi_test::HttpRequest& request,
               const std::function<void(GateSystem&)>& prepare = nullptr,
               const std::function<void(GateSystem&)>& inspect = nullptr) {
    GateSystem system;
    if (prepare) prepare(system);
    Response response{tovi_test::RunRequest(system, request)};
    response.pauses = system.pauses;
    response.last_pause = system.last_pause;
    response.setups = system.setups;
    response.commands = system.commands;
    if (system.FindApplication("User") != nullptr) {
      response.user_pauses = system.UserPauses();
    }
    if (inspect) inspect(system);
    return response;
  }
  Response Get(const std::string& query, const std::string& cookies = "") {
    return Run(Request("GET", query, cookies));
  }
  Response Post(const std::string& query, const std::string& body,
                const std::string& cookies = "") {
    return Run(Request("POST", query, cookies, body));
  }

  // The "AUTHP" cookie of a visitor who passed the page "gate" with the
  // site password `password`.
  std::string SiteCookie(const char* password) {
    Response gate = Post("_f=gate", std::string("password=") + password);
    return "AUTHP=" + gate.Cookie("AUTHP");
  }
  // The "LOGINP" cookie of the site's user (`cookies`: those the login
  // form is sent with).
  std::string LoginCookie(const std::string& cookies = "") {
    Response login =
        Post("_f=dologin", "uid=" + std::to_string(uid_) + "&password=secret",
             cookies);
    return "LOGINP=" + login.Cookie("LOGINP");
  }
  // The "ADMINP" cookie of a visitor who passed the administrator password
  // `password` (sent with `cookies`).
  std::string AdminCookie(const char* password,
                          const std::string& cookies = "") {
    Response admin =
        Post("_f=adminlogin", std::string("password=") + password, cookies);
    return "ADMINP=" + admin.Cookie("ADMINP");
  }
  // Stores `password` as the administrator password, as the console does.
  void StoreAdminPassword(const char* password) {
    GateSystem system;
    system.SetExecutablePath((prog_ + "/tovi").c_str());
    system.SetDefaultDirectories();
    system.RegisterApplications();
    system.StoreAdminPassword(password, password);
  }

  tovi_test::ScratchDir dir_;
  std::string prog_;
  std::string html_;
  std::string db_;
  std::string file_;
  DWORD uid_ = 0;
};

}  // namespace gate_test

#endif  // TOVI_TESTS_COMMON_GATE_TEST_SUPPORT_H_
