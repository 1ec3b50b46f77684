// Fixtures for the user application tests: one CGI request at a time run
// in-process against the site's user database (made by UserLogicTest), with
// the application's logic counting the wrong-password pause, and helpers
// to read the response's cookies, redirect and operation outputs.
#ifndef TOVI_TESTS_APPS_USER_USER_APP_SUPPORT_H_
#define TOVI_TESTS_APPS_USER_USER_APP_SUPPORT_H_

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/user/user_cgi_app.h"
#include "apps/user/user_token.h"
#include "base/md5.h"
#include "framework/cgi_arg.h"
#include "tests/apps/user/user_test_support.h"

namespace user_app_test {

inline std::string Digest(const char* password) {
  CQMd5Context context;
  CQString out;
  Md5HexText(&context, password, out);
  return out.GetString();
}

// A login token of "<uid>+<digest>" as the application writes it.
inline std::string Token(const std::string& text) {
  CQString out;
  EncodeUserToken(text.c_str(), out);
  return out.GetString();
}

// The decoded text of a token ("<bad>" when it does not decode).
inline std::string Decoded(const std::string& token) {
  CQString out;
  return DecodeUserToken(token.c_str(), out) ? out.GetString() : "<bad>";
}

// The system of a request: it can pretend an administration page and
// records what the application hands to its "_AExpire".
class AppSystem : public user_test::UserSystem {
 public:
  using UserSystem::UserSystem;
  int IsSystemArea() override { return system_area; }
  int SetValue(const char* name, const CQValue& value) override {
    if (CompareNoCaseSjis(name, "_AExpire") != 0) return 0;
    expire_values.push_back(value.GetLong());
    return 1;
  }
  void SetFileDirectory(const std::string& directory) {
    file_dir_ = directory.c_str();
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

// The content type of a form, and of a multipart body with the boundary
// "B".
constexpr char kFormType[] = "application/x-www-form-urlencoded";
constexpr char kMultipartType[] = "multipart/form-data; boundary=B";

// One request: the CGI environment (alive as long as the request), a
// system over the database directory (its data file directory "files"
// inside it) and the user application.
class Request {
 public:
  Request(const std::string& db_dir, const std::string& method,
          const std::string& query, const std::string& cookies = "",
          const std::string& body = "", const char* type = kFormType)
      : env_(Environment(method, query, cookies, body, type)),
        system_(db_dir),
        app_(&system_) {
    system_.SetFileDirectory(db_dir + "/files");
    body_ = body.empty() ? std::string(1, '\0') : body;
    FILE* in = fmemopen(body_.data(), body_.size(), "rb");
    system_.GetController().SetStreams(in, nullptr);
    system_.SetExecutablePath("/srv/cgi/tovi");
    system_.GetController().ReadRequest();
    fclose(in);
  }
  ~Request() { system_.CloseAllDatabases(); }

  // Dispatches the operation; its output goes to `out` when given.
  int Call(const char* operation, std::string* out = nullptr) {
    CQString output;
    int status = app_.DispatchOperation(operation, output);
    if (out != nullptr) *out = output.GetString();
    return status;
  }
  // The output of a view operation.
  std::string View(const char* operation) {
    std::string out;
    EXPECT_EQ(Call(operation, &out), 1) << operation;
    return out;
  }
  // The end of a successful run.
  void Commit() { system_.EndRun(); }

  // The outgoing cookie, "<none>" when the response sets none.
  std::string Cookie(const char* name) {
    CQCookie* cookie = system_.GetController().GetOutgoingCookies().Find(name);
    return cookie != nullptr ? cookie->GetValue() : "<none>";
  }
  INT64 CookieLifetime(const char* name) {
    CQCookie* cookie = system_.GetController().GetOutgoingCookies().Find(name);
    return cookie != nullptr ? cookie->GetLifetime() : -1;
  }
  // The names of the outgoing cookies in order.
  std::vector<std::string> CookieNames() {
    std::vector<std::string> names;
    CQCookieList& list = system_.GetController().GetOutgoingCookies();
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      names.push_back(list.GetNext(pos)->GetName());
    }
    return names;
  }
  std::string Location() {
    return system_.GetController().GetRedirectUrl();
  }
  // The text of a request argument, "<none>" when missing.
  std::string Arg(const char* name) {
    CQValue* value = system_.GetRequestArg(name);
    return value != nullptr ? value->GetString() : "<none>";
  }

  AppSystem& system() { return system_; }
  TestUserApp& app() { return app_; }
  user_test::TestUserLogic* logic() { return app_.Logic(); }

 private:
  static std::map<std::string, std::string> Environment(
      const std::string& method, const std::string& query,
      const std::string& cookies, const std::string& body,
      const char* type) {
    std::map<std::string, std::string> vars{
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"REQUEST_METHOD", method},
        {"QUERY_STRING", query},
        {"SERVER_NAME", "127.0.0.1"},
        {"SERVER_PORT", "8080"},
        {"SCRIPT_NAME", "/cgi-bin/tovi"},
        {"CONTENT_TYPE", type},
        {"CONTENT_LENGTH", std::to_string(body.size())}};
    if (!cookies.empty()) vars["HTTP_COOKIE"] = cookies;
    return vars;
  }

  tovi_test::CgiEnvironment env_;
  std::string body_;
  AppSystem system_;
  TestUserApp app_;
};

// The site's user database with helpers to run requests against it.
class UserAppTest : public user_test::UserLogicTest {
 protected:
  std::unique_ptr<Request> Get(const std::string& query,
                               const std::string& cookies = "") {
    return Start("GET", query, cookies, "");
  }
  std::unique_ptr<Request> Post(const std::string& body,
                                const std::string& cookies = "") {
    return Start("POST", "", cookies, body);
  }
  // A POST of a multipart form whose field "file" uploads `content`.
  std::unique_ptr<Request> Upload(const std::string& content) {
    Discard();
    std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"users.csv\"\r\n\r\n" + content + "\r\n--B--\r\n";
    return std::make_unique<Request>(dir_.path(), "POST", "", "", body,
                                     kMultipartType);
  }
  // A request with the user logged in through its "LOGINP" cookie.
  std::unique_ptr<Request> As(DWORD uid, const char* method,
                              const std::string& args) {
    std::string cookie = "LOGINP=" + LoginToken(uid);
    std::string m(method);
    auto request = m == "POST" ? Start(m, "", cookie, args)
                               : Start(m, args, cookie, "");
    request->app().AutoLogin();
    EXPECT_EQ(request->app().GetLoginUserID(), uid);
    return request;
  }
  // The token of the user's stored digest.
  std::string LoginToken(DWORD uid) {
    const char* digest = logic_.GetPassword(uid, 0);
    std::string text = std::to_string(uid) + "+" + (digest ? digest : "");
    Discard();
    return Token(text);
  }
  // Stores the password of a user and the automatic-login days.
  void SetPassword(DWORD uid, const char* password) {
    logic_.SetPassword(uid, Digest(password).c_str());
    Commit();
  }
  void SetExpire(INT64 days) {
    logic_.GetLoginRecord(1);
    logic_.SetLoginExpire(days);
    Commit();
  }

 private:
  std::unique_ptr<Request> Start(const std::string& method,
                                 const std::string& query,
                                 const std::string& cookies,
                                 const std::string& body) {
    Discard();
    return std::make_unique<Request>(dir_.path(), method, query, cookies,
                                     body);
  }
};

}  // namespace user_app_test

#endif  // TOVI_TESTS_APPS_USER_USER_APP_SUPPORT_H_
