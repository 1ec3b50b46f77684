// CGI requests run in-process for the application tests: what a browser
// sends (HttpRequest) and the CGI variables a web server makes of it; one
// request read by a system and dispatched operation by operation to one of
// its applications (RequestRunner); and a whole run through CQSystem::Run
// with the response taken apart (RunRequest, HttpResponse).
#ifndef TOVI_TESTS_FRAMEWORK_REQUEST_RUNNER_H_
#define TOVI_TESTS_FRAMEWORK_REQUEST_RUNNER_H_

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/signed_token.h"
#include "framework/application.h"
#include "framework/cgi_arg.h"
#include "framework/system.h"
#include "platform/os_crypto.h"
#include "tests/framework/memory_streams.h"
#include "tests/framework/test_system.h"

namespace tovi_test {

constexpr char kFormType[] = "application/x-www-form-urlencoded";
// The site of the requests, and the form session cookie a browser of the
// tests carries ("SESSIONP").
constexpr char kSiteOrigin[] = "http://127.0.0.1:8080";
constexpr char kTestSession[] = "0123456789abcdef0123456789abcdef";

// What a browser sends to the program at `program` (the web server's
// script path; the system's program directory is its directory).
struct HttpRequest {
  std::string method = "GET";
  std::string query;
  std::string body;
  // The Cookie header ("" sends none).
  std::string cookies;
  std::string content_type = kFormType;
  std::string program = "/srv/cgi/tovi";
  // The Origin header ("" sends none); a form of this site by default.
  std::string origin = kSiteOrigin;
  // The Referer header ("" sends none).
  std::string referer;
  // The form session cookie "SESSIONP" sent besides `cookies` ("" sends
  // none).
  std::string session = kTestSession;
  // The form token: RequestRunner adds the right one to a POST's body
  // unless this is false; a whole run (RunRequest) sends `form_token`.
  bool add_form_token = true;
  std::string form_token;

  // A form as a browser sends it: `args` after `page` (when given) in the
  // query string of a GET, in the body of a POST whose query is `page`.
  static HttpRequest Form(const std::string& method, const std::string& args,
                          const std::string& page = "") {
    HttpRequest request;
    request.method = method;
    if (method == "POST") {
      request.query = page;
      request.body = args;
    } else {
      request.query = page.empty() ? args : page + "&" + args;
    }
    return request;
  }
  // A multipart POST (boundary "B"): the text `fields`, then the field
  // "file" uploading `content` as `file_name`, with a Content-Type line
  // when `file_type` is given.
  static HttpRequest Upload(
      const std::string& file_name, const std::string& content,
      const std::string& file_type = "",
      const std::vector<std::pair<std::string, std::string>>& fields = {}) {
    HttpRequest request;
    request.method = "POST";
    request.content_type = "multipart/form-data; boundary=B";
    for (const auto& [name, value] : fields) {
      request.body += "--B\r\nContent-Disposition: form-data; name=\"" + name +
                      "\"\r\n\r\n" + value + "\r\n";
    }
    request.body +=
        "--B\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"" +
        file_name + "\"\r\n";
    if (!file_type.empty()) {
      request.body += "Content-Type: " + file_type + "\r\n";
    }
    request.body += "\r\n" + content + "\r\n--B--\r\n";
    return request;
  }
};

// The CGI variables of `request` as a web server on 127.0.0.1:8080 sets
// them for the script /cgi-bin/tovi.
inline std::map<std::string, std::string> CgiVariables(
    const HttpRequest& request) {
  std::map<std::string, std::string> vars{
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"REQUEST_METHOD", request.method},
      {"QUERY_STRING", request.query},
      {"SERVER_NAME", "127.0.0.1"},
      {"SERVER_PORT", "8080"},
      {"SCRIPT_NAME", "/cgi-bin/tovi"},
      {"CONTENT_TYPE", request.content_type},
      {"HTTP_HOST", "127.0.0.1:8080"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"CONTENT_LENGTH", std::to_string(request.body.size())}};
  std::string cookies = request.cookies;
  if (!request.session.empty()) {
    cookies += (cookies.empty() ? "" : "; ") + std::string("SESSIONP=") +
               request.session;
  }
  if (!cookies.empty()) vars["HTTP_COOKIE"] = cookies;
  if (!request.origin.empty()) vars["HTTP_ORIGIN"] = request.origin;
  if (!request.referer.empty()) vars["HTTP_REFERER"] = request.referer;
  return vars;
}

// The form token of `session` on the site whose database directory is
// `db_dir` (its server secret is made there when missing), as a page of
// that site gives it.
inline std::string FormTokenFor(const std::string& db_dir,
                                const std::string& session = kTestSession) {
  std::filesystem::create_directories(db_dir);
  std::string secret;
  EXPECT_EQ(OsReadOrCreateSecret((db_dir + "/secret.key").c_str(), 32, &secret),
            0);
  CQString token;
  MakeKeyedDigest(secret, "csrf", session.c_str(), token);
  return token.GetString();
}

// The body of `request` with its `form_token` added as "_csrf" (a POST
// that has one).
inline std::string BodyWithFormToken(const HttpRequest& request) {
  if (request.method != "POST" || request.form_token.empty()) {
    return request.body;
  }
  if (request.content_type == kFormType) {
    return request.body + (request.body.empty() ? "" : "&") +
           "_csrf=" + request.form_token;
  }
  return "--B\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" +
         request.form_token + "\r\n" + request.body;
}

// A response as the program wrote it: the header block (up to the empty
// line) and the body, with the cookies it sets.
struct HttpResponse {
  std::string head;
  std::string body;
  // Set-Cookie by name: the value, and whether it carries an expiry.
  std::map<std::string, std::string> cookies;
  std::map<std::string, bool> expires;

  static HttpResponse Parse(const std::string& all) {
    HttpResponse response;
    response.head = HeadOf(all);
    response.body = BodyOf(all);
    const std::string key = "Set-Cookie: ";
    for (size_t at = response.head.find(key); at != std::string::npos;
         at = response.head.find(key, at + 1)) {
      std::string line = response.HeaderAt(at + key.size());
      size_t equal = line.find('=');
      size_t end = line.find(';');
      std::string name = line.substr(0, equal);
      response.cookies[name] = line.substr(equal + 1, end - equal - 1);
      response.expires[name] = line.find("; expires=") != std::string::npos;
    }
    return response;
  }
  // The value of a cookie the response sets, "<none>" when it sets none.
  std::string Cookie(const std::string& name) const {
    auto found = cookies.find(name);
    return found != cookies.end() ? found->second : "<none>";
  }
  // The Location header, "" when there is none.
  std::string Location() const {
    size_t at = head.find("Location: ");
    return at != std::string::npos ? HeaderAt(at + strlen("Location: ")) : "";
  }

 private:
  // The rest of the header line from `start` on.
  std::string HeaderAt(size_t start) const {
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

// The ways a POST fails to be a form of the site itself, each turning a
// good request into a forged one; the system refuses every one with
// kErrCrossSite (18) before an operation changes anything.
struct ForgedPost {
  const char* what;
  std::function<void(HttpRequest&)> forge;
};
inline std::vector<ForgedPost> ForgedPosts() {
  return {
      {"foreign Origin",
       [](HttpRequest& r) { r.origin = "http://evil.example"; }},
      {"foreign Referer, no Origin",
       [](HttpRequest& r) {
         r.origin = "";
         r.referer = "http://evil.example/form.html";
       }},
      {"neither Origin nor Referer", [](HttpRequest& r) { r.origin = ""; }},
      {"no form token",
       [](HttpRequest& r) {
         r.add_form_token = false;
         r.form_token.clear();
       }},
      {"wrong form token",
       [](HttpRequest& r) {
         r.add_form_token = false;
         r.form_token = std::string(64, '0');
         r.body = BodyWithFormToken(r);
       }},
      {"no session cookie",
       [](HttpRequest& r) {
         r.session = "";
         r.add_form_token = false;
       }},
  };
}

// Runs `system` whole for `request` (its CGI variables set for the run)
// and takes its response apart.
inline HttpResponse RunRequest(CQSystem& system, const HttpRequest& request) {
  HttpRequest sent = request;
  sent.body = BodyWithFormToken(request);
  CgiEnvironment env(CgiVariables(sent));
  return HttpResponse::Parse(RunSystem(system, {sent.program}, sent.body));
}

// One request read in-process by a system of type S (an S made from the
// constructor's further arguments, with an EndRun that commits and closes
// every database): the CGI variables stay set and the standard streams in
// memory as long as the runner lives. A POST gets the right form token
// "_csrf" in its body unless the request says otherwise. Call sends operations
// to the application given to Target. The databases are closed, without a
// commit unless Commit ran, when the runner goes.
template <typename S>
class RequestRunner {
 public:
  template <typename... SystemArgs>
  explicit RequestRunner(const HttpRequest& request, SystemArgs&&... args)
      : env_(CgiVariables(request)),
        streams_(request.body),
        system_(std::forward<SystemArgs>(args)...) {
    system_.GetController().SetStreams(streams_.in(), streams_.out());
    system_.SetExecutablePath(request.program.c_str());
    system_.GetController().ReadRequest();
    if (request.method == "POST" && request.add_form_token) {
      CQString token;
      system_.GetFormToken(token);
      system_.GetController()
          .GetArgs()
          .SetText("_csrf", token.GetString(), 0)
          ->SetFromBody(1);
    }
  }
  RequestRunner(const RequestRunner&) = delete;
  RequestRunner& operator=(const RequestRunner&) = delete;
  virtual ~RequestRunner() { system_.CloseAllDatabases(); }

  // The application that Call dispatches to.
  void Target(CQApplication* app) { target_ = app; }
  // Dispatches the operation; its output goes to `out` when given.
  int Call(const char* operation, std::string* out = nullptr) {
    CQString output;
    int status = target_->DispatchOperation(operation, output);
    if (out != nullptr) *out = output.GetString();
    return status;
  }
  // The output of a view operation, which must answer 1.
  std::string View(const char* operation) {
    std::string out;
    EXPECT_EQ(Call(operation, &out), 1) << operation;
    return out;
  }
  // The end of a successful run.
  void Commit() { system_.EndRun(); }

  // The redirect the request asks for ("" for none).
  std::string Location() { return system_.GetController().GetRedirectUrl(); }
  // The outgoing cookie, "<none>" when the response sets none.
  std::string Cookie(const char* name) {
    CQCookie* cookie = OutgoingCookies().Find(name);
    return cookie != nullptr ? cookie->GetValue() : "<none>";
  }
  // Its lifetime in seconds, -1 when the response sets none.
  INT64 CookieLifetime(const char* name) {
    CQCookie* cookie = OutgoingCookies().Find(name);
    return cookie != nullptr ? cookie->GetLifetime() : -1;
  }
  // The names of the outgoing cookies in order.
  std::vector<std::string> CookieNames() {
    std::vector<std::string> names;
    CQCookieList& list = OutgoingCookies();
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      names.push_back(list.GetNext(pos)->GetName());
    }
    return names;
  }
  // The request argument as text: a number as its digits, "<none>" when
  // missing.
  std::string Arg(const char* name) {
    CQValue* value = system_.GetRequestArg(name);
    if (value == nullptr) return "<none>";
    const char* text = value->GetString();
    return text != nullptr ? text : std::to_string(value->GetLong());
  }
  // What was written to the response so far.
  std::string Response() { return streams_.Written(); }

  S& system() { return system_; }

 private:
  CQCookieList& OutgoingCookies() {
    return system_.GetController().GetOutgoingCookies();
  }

  CgiEnvironment env_;
  MemoryStreams streams_;
  S system_;
  CQApplication* target_ = nullptr;
};

}  // namespace tovi_test

#endif  // TOVI_TESTS_FRAMEWORK_REQUEST_RUNNER_H_
