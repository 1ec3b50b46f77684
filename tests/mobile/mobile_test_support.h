// Fixtures for the mobile tests: a site in a scratch directory (the program
// directory "prog" with env.ini pointing at the project's template tree,
// the database directory with users, projects and memos), the handsets of
// the three carriers as user agents and headers, and whole requests of the
// mobile program run in-process through CQSystem::Run with their response
// taken apart.
#ifndef TOVI_TESTS_MOBILE_MOBILE_TEST_SUPPORT_H_
#define TOVI_TESTS_MOBILE_MOBILE_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apps/memo/memo_app_base.h"
#include "apps/memo/memo_data.h"
#include "apps/memo/memo_logic.h"
#include "apps/project/project_app_base.h"
#include "apps/project/project_data.h"
#include "apps/project/project_logic.h"
#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "apps/schedule/schedule_app_base.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "apps/user/user_data.h"
#include "base/md5.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "framework/logic_base.h"
#include "mobile/mobile_system.h"
#include "mobile/user_mobile_app.h"
#include "tests/framework/request_runner.h"
#include "tests/framework/test_system.h"

namespace mobile_test {

// A handset as the web server sees it: the user agent, the headers of its
// carrier (CGI names) and its handset id header.
struct Handset {
  const char* name;
  int carrier;
  std::string agent;
  std::map<std::string, std::string> headers;
  std::string id_header;  // CGI name of the handset id header
};

inline const std::vector<Handset>& Handsets() {
  static const std::vector<Handset> handsets = {
      {"DoCoMo",
       kCarrierDoCoMo,
       "DoCoMo/2.0 P903i(c100;TB;W24H12)",
       {},
       "HTTP_X_DCMGUID"},
      {"au",
       kCarrierAu,
       "KDDI-SA31 UP.Browser/6.2.0.7.3.129 (GUI) MMP/2.0",
       {},
       "HTTP_X_UP_SUBNO"},
      {"SoftBank",
       kCarrierSoftBank,
       "SoftBank/1.0/910T/TJ001/SN123456789012345 Browser/NetFront/3.3",
       {{"HTTP_X_JPHONE_COLOR", "C262144"}},
       "HTTP_X_JPHONE_UID"},
      {"PC", kCarrierNone, "Mozilla/5.0 (X11; Linux x86_64)", {}, ""},
  };
  return handsets;
}

inline std::string Md5(const char* text) {
  CQMd5Context context;
  CQString digest;
  Md5HexText(&context, text, digest);
  return digest.GetString();
}

// The user logic of the tests: wrong passwords are counted instead of
// waited for.
class CountingUserLogic : public CQToviUserLogic {
 public:
  explicit CountingUserLogic(CQSystem* system) : CQToviUserLogic(system) {}
  void PauseAfterWrongPassword(DWORD) override { ++pauses; }
  int pauses = 0;
};

class CountingUserApp : public CQToviUserMobileApp {
 public:
  explicit CountingUserApp(CQSystem* system) : CQToviUserMobileApp(system) {}
  CQUserLogic* CreateLogic() override {
    return new CountingUserLogic(GetSystem());
  }
};

// The mobile system of the tests: wrong site and user passwords are
// counted instead of waited for.
class MobileTestSystem : public CQToviMobileSystem {
 public:
  void PauseAfterWrongPassword(DWORD) override { ++pauses; }
  CQApplication* CreateToviUserMobileApp() override {
    return new CountingUserApp(this);
  }
  // Site and user password pauses together.
  int Pauses() {
    auto* app = dynamic_cast<CountingUserApp*>(FindApplication("User"));
    if (app == nullptr) return pauses;
    auto* logic = dynamic_cast<CountingUserLogic*>(app->GetUserLogic());
    return pauses + (logic != nullptr ? logic->pauses : 0);
  }
  int pauses = 0;
};

// Sets the CGI variables of one request and clears them (and every header
// a handset may send) again at the end.
class MobileEnvironment {
 public:
  explicit MobileEnvironment(const std::map<std::string, std::string>& vars) {
    Clear();
    for (const auto& [name, value] : vars) {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~MobileEnvironment() { Clear(); }

 private:
  static void Clear() {
    for (const char* name : {"SERVER_PROTOCOL",       "GATEWAY_INTERFACE",
                             "REQUEST_METHOD",        "QUERY_STRING",
                             "CONTENT_TYPE",          "CONTENT_LENGTH",
                             "HTTP_COOKIE",           "PATH_INFO",
                             "SCRIPT_NAME",           "SERVER_NAME",
                             "SERVER_PORT",           "HTTPS",
                             "HTTP_USER_AGENT",       "REMOTE_ADDR",
                             "HTTP_X_DCMGUID",        "HTTP_X_UP_SUBNO",
                             "HTTP_X_JPHONE_UID",     "HTTP_X_JPHONE_COLOR",
                             "HTTP_X_JPHONE_DISPLAY", "HTTP_X_JPHONE_MSNAME",
                             "HTTP_X_JPHONE_SOUND"}) {
      unsetenv(name);
    }
  }
};

// One response of the mobile program.
struct Response : tovi_test::HttpResponse {
  int pauses = 0;
  // The "_ss" of the redirect ("" when none).
  std::string SessionOfLocation() const {
    std::string location = Location();
    size_t at = location.find("_ss=");
    return at == std::string::npos ? "" : location.substr(at + 4, 10);
  }
};

// One request of a handset.
struct Request {
  std::string method = "GET";
  std::string query;
  std::string body;
  const Handset* handset = &Handsets()[0];
  std::string remote = "203.0.113.9";  // outside every gateway range
  std::string handset_id;              // sent in the carrier's header
};

// The site: program directory, templates of the project, databases.
class MobileSiteTest : public ::testing::Test {
 protected:
  MobileSiteTest() {
    prog_ = dir_.Path("prog");
    std::filesystem::create_directories(prog_ + "/db");
    std::filesystem::create_directories(prog_ + "/file");
    dir_.Write("prog/env.ini", "HTML = " + std::string(TOVI_SOURCE_DIR) +
                                   "/templates\r\nDB = " + prog_ +
                                   "/db\r\nFILE = " + prog_ + "/file\r\n");
    Seed();
  }

  // Users "Aoki" (password "apw", handset id "AOKI-ID") and "Baba" ("bpw"),
  // three active projects and one completed, a memo from Baba to Aoki, and
  // empty report and schedule databases.
  void Seed() {
    CQToviMobileSystem system;
    system.SetExecutablePath((prog_ + "/kesra").c_str());
    system.SetDefaultDirectories();
    system.RegisterApplications();
    CQToviUserLogic& users = *system.GetToviUserApp()->GetToviUserLogic();
    std::filesystem::create_directories(prog_ + "/db/user");
    users.CreateDatabase("user", "user", 1, kLogicUnitSize);
    system.GetSystemApp()->GetSystemLogic()->CreateDatabase("", "system", 1,
                                                            kLogicUnitSize);
    CQProjectLogic& projects = *system.GetProjectApp()->GetProjectLogic();
    projects.CreateDatabase("project", "project", 1, kLogicUnitSize);
    auto* memo_app =
        dynamic_cast<CQMemoAppBase*>(system.FindApplication("Memo"));
    CQMemoLogic& memos = *memo_app->GetMemoLogic();
    memos.CreateDatabase("memo", "memo", 1, kLogicUnitSize);
    std::filesystem::create_directories(prog_ + "/db/report");
    std::filesystem::create_directories(prog_ + "/db/schedule");
    auto* report_app =
        dynamic_cast<CQReportAppBase*>(system.FindApplication("Report"));
    report_app->GetReportLogic()->CreateDatabase("report", "report", 1,
                                                 kLogicUnitSize);
    auto* schedule_app =
        dynamic_cast<CQScheduleAppBase*>(system.FindApplication("Schedule"));
    schedule_app->GetScheduleLogic()->CreateDatabase("schedule", "schedule", 1,
                                                     kLogicUnitSize);

    aoki_ = AddUser(users, "Aoki", "apw");
    baba_ = AddUser(users, "Baba", "bpw");
    users.SetUserXID(aoki_, "AOKI-ID");
    users.SetLoginUserID(aoki_);
    for (const char* code : {"P001", "P002", "P003", "P004"}) {
      CQProjectData data;
      data.code = code;
      data.name = (std::string("Bridge ") + code).c_str();
      data.status = std::string(code) == "P004" ? 1 : 0;
      project_ids_.push_back(projects.AddProject(data, 0));
    }
    users.SetLoginUserID(baba_);
    CQMemoData memo;
    memo.uid = aoki_;
    memo.name = "Tanaka <Co>";
    memo.tel = "03-1234";
    memo.memo = "call back";
    CQException error;
    memo_id_ = memos.AddMemo(memo, error);
    system.FlushAllDatabases();
    system.CloseAllDatabases();
  }

  static DWORD AddUser(CQToviUserLogic& users, const char* name,
                       const char* password) {
    CQUserData data;
    data.last_name = name;
    data.email = (std::string(name) + "@mail.test").c_str();
    DWORD uid = users.AddUser(data);
    users.SetPassword(uid, password);
    return uid;
  }

  // Runs one request in-process.
  Response Run(const Request& request) {
    std::map<std::string, std::string> vars{
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"REQUEST_METHOD", request.method},
        {"QUERY_STRING", request.query},
        {"SERVER_NAME", "127.0.0.1"},
        {"SERVER_PORT", "8080"},
        {"SCRIPT_NAME", "/cgi-bin/kesra"},
        {"CONTENT_TYPE", tovi_test::kFormType},
        {"CONTENT_LENGTH", std::to_string(request.body.size())},
        {"REMOTE_ADDR", request.remote}};
    const Handset& handset = *request.handset;
    vars["HTTP_USER_AGENT"] = handset.agent;
    for (const auto& [name, value] : handset.headers) vars[name] = value;
    if (!request.handset_id.empty() && !handset.id_header.empty()) {
      vars[handset.id_header] = request.handset_id;
    }
    MobileEnvironment env(vars);
    MobileTestSystem system;
    Response response;
    static_cast<tovi_test::HttpResponse&>(response) =
        tovi_test::HttpResponse::Parse(
            tovi_test::RunSystem(system, {prog_ + "/kesra"}, request.body));
    response.pauses = system.Pauses();
    return response;
  }
  Response Get(const std::string& query,
               const Handset* handset = &Handsets()[0]) {
    Request request;
    request.query = query;
    request.handset = handset;
    return Run(request);
  }
  Response Post(const std::string& query, const std::string& body,
                const Handset* handset = &Handsets()[0]) {
    Request request;
    request.method = "POST";
    request.query = query;
    request.body = body;
    request.handset = handset;
    return Run(request);
  }

  // The site password and the gateway ranges.
  void SetSitePassword(const char* password) {
    dir_.Write("prog/auth.txt", Md5(password));
  }
  void SetGateways(const std::string& lines) {
    dir_.Write("prog/mobileip.ini", lines);
  }
  std::string SessionFile(const std::string& id) const {
    return prog_ + "/db/session/" + id;
  }
  // A session of the mobile program logged in for `uid` (by password).
  std::string LoginSession(DWORD uid, const char* password,
                           const Handset* handset = &Handsets()[0]) {
    Response response = Post(
        "", "_f=login&uid=" + std::to_string(uid) + "&password=" + password,
        handset);
    return response.SessionOfLocation();
  }

  tovi_test::ScratchDir dir_;
  std::string prog_;
  DWORD aoki_ = 0;
  DWORD baba_ = 0;
  std::vector<DWORD> project_ids_;
  DWORD memo_id_ = 0;
};

}  // namespace mobile_test

#endif  // TOVI_TESTS_MOBILE_MOBILE_TEST_SUPPORT_H_
