// Fixtures for the user application tests: one CGI request at a time run
// in-process (tests/framework/request_runner.h) against the site's user
// database (made by UserLogicTest), with the application's logic counting
// the wrong-password pause, and login tokens.
#ifndef TOVI_TESTS_APPS_USER_USER_APP_SUPPORT_H_
#define TOVI_TESTS_APPS_USER_USER_APP_SUPPORT_H_

#include <memory>
#include <string>
#include <vector>

#include "apps/user/user_cgi_app.h"
#include "tests/apps/user/user_test_support.h"
#include "tests/framework/request_runner.h"

namespace user_app_test {

using user_test::Digest;

// The system of a request: it can pretend an administration page, stands
// for the gate's administrator right (by default the administrator on a
// page of the administration area; `admin_right` 0 makes any other
// visitor), and records what the application hands to its "_AExpire".
class AppSystem : public user_test::UserSystem {
 public:
  using UserSystem::UserSystem;
  int IsSystemArea() override { return system_area; }
  void CheckAdminRight() override {
    if (!admin_right) ThrowError(kErrAdminRight);
  }
  int admin_right = 1;
  int SetValue(const char* name, const CQValue& value) override {
    if (CompareNoCaseSjis(name, "_AExpire") != 0) return 0;
    expire_values.push_back(value.GetLong());
    return 1;
  }
  int system_area = 0;
  std::vector<int> expire_values;
};

// The user application with the test logic.
class TestUserApp : public CQUserCGIApp {
 public:
  explicit TestUserApp(CQSystem* system) : CQUserCGIApp(system) {}
  CQUserLogic* CreateLogic() override {
    return new user_test::TestUserLogic(GetSystem());
  }
  user_test::TestUserLogic* Logic() {
    return static_cast<user_test::TestUserLogic*>(GetUserLogic());
  }
};

// One request of the user application (the test logic) on a system over
// the database directory, whose data file directory is "files" inside it.
class Request : public tovi_test::RequestRunner<AppSystem> {
 public:
  Request(const std::string& db_dir, const tovi_test::HttpRequest& request)
      : RequestRunner(request, db_dir), app_(&system()) {
    system().SetFileDirectory(db_dir + "/files");
    Target(&app_);
  }

  TestUserApp& app() { return app_; }
  user_test::TestUserLogic* logic() { return app_.Logic(); }

 private:
  TestUserApp app_;
};

// The site's user database with helpers to run requests against it.
class UserAppTest : public user_test::UserLogicTest {
 protected:
  std::unique_ptr<Request> Get(const std::string& query,
                               const std::string& cookies = "") {
    return Start("GET", query, cookies);
  }
  std::unique_ptr<Request> Post(const std::string& body,
                                const std::string& cookies = "") {
    return Start("POST", body, cookies);
  }
  // A POST of a multipart form whose field "file" uploads `content`.
  std::unique_ptr<Request> Upload(const std::string& content) {
    return Start(tovi_test::HttpRequest::Upload("users.csv", content));
  }
  // A request with the user logged in through its "LOGINP" cookie.
  std::unique_ptr<Request> As(DWORD uid, const char* method,
                              const std::string& args) {
    std::string cookie = "LOGINP=" + LoginToken(uid);
    auto request = Start(method, args, cookie);
    request->app().AutoLogin();
    EXPECT_EQ(request->app().GetLoginUserID(), uid);
    return request;
  }
  // A login token of `kind` of the user as the application issues it
  // now (valid for `lifetime` seconds from the request's start).
  std::string LoginToken(DWORD uid, char kind = kLoginTokenKind,
                         INT64 lifetime = kLoginTokenAge) {
    auto request = Get("");
    CQString token;
    request->app().MakeLoginToken(uid, kind, lifetime, token);
    return token.GetString();
  }
  // Stores the password of a user and the automatic-login days.
  void SetPassword(DWORD uid, const char* password) {
    logic_.SetPassword(uid, password);
    Commit();
  }
  // Stores a legacy MD5 digest as the user's password.
  void SetLegacyPassword(DWORD uid, const char* password) {
    logic_.SetStringProperty(logic_.FindUserRecord(uid, 1),
                             logic_.GetPasswordKey(), Digest(password).c_str());
    Commit();
  }
  void SetExpire(INT64 days) {
    logic_.GetLoginRecord(1);
    logic_.SetLoginExpire(days);
    Commit();
  }

 private:
  // A form of `args` sent with the Cookie header `cookies`.
  std::unique_ptr<Request> Start(const std::string& method,
                                 const std::string& args,
                                 const std::string& cookies) {
    tovi_test::HttpRequest request = tovi_test::HttpRequest::Form(method, args);
    request.cookies = cookies;
    return Start(request);
  }
  // The fixture's databases are closed first, so the request opens them
  // afresh.
  std::unique_ptr<Request> Start(const tovi_test::HttpRequest& request) {
    Discard();
    return std::make_unique<Request>(dir_.path(), request);
  }
};

}  // namespace user_app_test

#endif  // TOVI_TESTS_APPS_USER_USER_APP_SUPPORT_H_
