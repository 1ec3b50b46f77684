// Fixtures for the report page tests: a site in a scratch directory (user,
// settings, project and report databases, the data file directory), a
// system with the product's user application, the site settings, the
// project pages and the report pages that can stand for the
// administrator's pages, and one CGI request at a time run in-process
// (tests/framework/request_runner.h) against the report pages.
#ifndef TOVI_TESTS_APPS_REPORT_REPORT_PAGE_SUPPORT_H_
#define TOVI_TESTS_APPS_REPORT_REPORT_PAGE_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/project/project_cgi_app.h"
#include "apps/project/project_logic.h"
#include "apps/report/report_cgi_app.h"
#include "apps/report/report_logic.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "tests/apps/system/system_test_support.h"
#include "tests/error_of.h"
#include "tests/file_bytes.h"
#include "tests/framework/request_runner.h"

namespace report_page_test {

using system_test::Date;
using system_test::LocalTime;

// Monday 2024-05-13 10:00, when every run starts.
inline INT64 DefaultStart() { return LocalTime(2024, 5, 13, 10); }

// One notice the report pages asked for: its kind, the report, the ids
// given (none: "-") and what the send answered.
struct NoticeCall {
  int kind;
  DWORD rid;
  std::string ids;
  int code;
};

// The report logic that records every notice it is asked for, then sends
// it as the real one does.
class RecordingReportLogic : public CQReportLogic {
 public:
  explicit RecordingReportLogic(CQSystem* system) : CQReportLogic(system) {}
  int NotifyReport(int kind, CQReportData& data,
                   const CQDWordArray* ids) override {
    int code = CQReportLogic::NotifyReport(kind, data, ids);
    std::string list = "-";
    if (ids != nullptr) {
      list.clear();
      for (int i = 0; i < ids->GetCount(); ++i) {
        list += (i != 0 ? "," : "") + std::to_string(ids->GetAt(i));
      }
    }
    notices.push_back({kind, data.RID, list, code});
    return code;
  }
  std::vector<NoticeCall> notices;
};

// The report pages over the recording logic.
class TestReportApp : public CQReportCGIApp {
 public:
  explicit TestReportApp(CQSystem* system) : CQReportCGIApp(system) {
    SetLogic(new RecordingReportLogic(system));
  }
  RecordingReportLogic& logic() {
    return *static_cast<RecordingReportLogic*>(GetReportLogic());
  }
};

// The product's system of the site with the four applications. `admin`
// stands for a verified administrator token and `system_area` for a page
// of the administration area.
class ReportPageSystem : public applogic_test::AppLogicSystem {
 public:
  ReportPageSystem(const std::string& root, INT64 start)
      : AppLogicSystem(root + "/db") {
    SetFileDirectory(root + "/file");
    SetExecutablePath((root + "/tovi").c_str());
    SetStartTime(start);
    user_app = new CQToviUserCGIApp(this);
    system_app = new CQSystemCGIApp(this);
    project_app = new CQProjectCGIApp(this);
    report_app = new TestReportApp(this);
    for (CQApplication* app : std::initializer_list<CQApplication*>{
             user_app, system_app, project_app, report_app}) {
      GetAppList().AddTail(app);
    }
  }
  int IsAdmin() override { return admin; }
  int IsSystemArea() override { return system_area; }
  // The gate's own check of the two above, not the plain switch of
  // AppLogicSystem.
  void CheckAdminRight() override { CQSystem::CheckAdminRight(); }

  CQToviUserLogic& users() { return *user_app->GetToviUserLogic(); }
  CQSystemLogic& site() { return *system_app->GetSystemLogic(); }
  CQProjectLogic& projects() { return *project_app->GetProjectLogic(); }
  RecordingReportLogic& reports() { return report_app->logic(); }

  int system_area = 0;
  CQToviUserCGIApp* user_app;
  CQSystemCGIApp* system_app;
  CQProjectCGIApp* project_app;
  TestReportApp* report_app;
};

// What one page operation did: its answer and output, the redirect, the
// request's arguments after it and, when asked for, the whole response.
struct PageResult {
  int status = -1;
  std::string output;
  std::string location;
  std::string response;
  std::function<std::string(const char*)> arg;
  std::vector<NoticeCall> notices;
};

// A multipart form (boundary "B"): text fields, then file parts, each
// with its name, file name, content type and content.
struct FilePart {
  std::string field = "file";
  std::string name;
  std::string type;
  std::string content;
};
inline tovi_test::HttpRequest Multipart(
    const std::vector<std::pair<std::string, std::string>>& fields,
    const std::vector<FilePart>& files) {
  tovi_test::HttpRequest request;
  request.method = "POST";
  request.content_type = "multipart/form-data; boundary=B";
  for (const auto& [name, value] : fields) {
    request.body += "--B\r\nContent-Disposition: form-data; name=\"" + name +
                    "\"\r\n\r\n" + value + "\r\n";
  }
  for (const FilePart& file : files) {
    request.body += "--B\r\nContent-Disposition: form-data; name=\"" +
                    file.field + "\"; filename=\"" + file.name + "\"\r\n";
    if (!file.type.empty()) {
      request.body += "Content-Type: " + file.type + "\r\n";
    }
    request.body += "\r\n" + file.content + "\r\n";
  }
  request.body += "--B--\r\n";
  return request;
}

// A site with five users: Aoki writes, Baba receives, Chiba is Aoki's
// superior, Doi shares Aoki's group, Eto is unrelated. Each run is a
// fresh system as in a separate request.
class ReportPageTest : public ::testing::Test {
 protected:
  ReportPageTest() {
    for (const char* sub : {"db/user", "db/project", "db/report", "file"}) {
      std::filesystem::create_directories(dir_.Path(sub));
    }
    system_ = std::make_unique<ReportPageSystem>(dir_.path(), start_);
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    site().CreateDatabase("", "system", 1, kLogicUnitSize);
    projects().CreateDatabase("project", "project", 1, kLogicUnitSize);
    reports().CreateDatabase("report", "report", 1, kLogicUnitSize);
    aoki_ = AddUser("Aoki");
    baba_ = AddUser("Baba");
    chiba_ = AddUser("Chiba");
    doi_ = AddUser("Doi");
    eto_ = AddUser("Eto");
    CQDWordArray staff;
    staff.Add(aoki_);
    users().SetSuperior(chiba_, 0, staff);
    CQGroupData group;
    group.name = "Works";
    group.member_ids.Add(aoki_);
    group.member_ids.Add(doi_);
    users().AddGroup(group);
    Run(aoki_);
  }
  ~ReportPageTest() override { system_->CloseAllDatabases(); }

  CQToviUserLogic& users() { return system_->users(); }
  CQSystemLogic& site() { return system_->site(); }
  CQProjectLogic& projects() { return system_->projects(); }
  RecordingReportLogic& reports() { return system_->reports(); }

  DWORD AddUser(const char* last) {
    CQUserData data;
    data.last_name = last;
    std::string mail = std::string(last) + "@mail.test";
    data.email = mail.c_str();
    return users().AddUser(data);
  }
  DWORD AddProject(const char* code, const char* name, const char* abbr) {
    CQProjectData data;
    data.code = code;
    data.name = name;
    data.abbr = abbr;
    return projects().AddProject(data, 0);
  }

  // Commits the run so far and starts a new one for `login` (0: nobody).
  void Run(DWORD login) {
    system_->EndRun();
    system_ = std::make_unique<ReportPageSystem>(dir_.path(), start_);
    if (login != 0) users().SetLoginUserID(login);
  }

  // One request of `login` between two runs of the fixture: the run so
  // far is committed, the page's run commits when the operation returns
  // (an error passes out of it with nothing committed and no new run
  // started), and a new run for `login` follows. `admin` makes it the
  // administrator on a page of the administration area; `response` writes the
  // response too.
  PageResult Page(tovi_test::HttpRequest http, DWORD login,
                  const char* operation, bool admin = false,
                  bool response = false) {
    system_->EndRun();
    http.program = dir_.path() + "/tovi";
    PageResult result;
    {
      tovi_test::RequestRunner<ReportPageSystem> request(http, dir_.path(),
                                                         start_);
      ReportPageSystem& system = request.system();
      system.admin = admin;
      system.system_area = admin;
      if (login != 0) system.users().SetLoginUserID(login);
      request.Target(system.report_app);
      result.status = request.Call(operation, &result.output);
      result.location = request.Location();
      std::map<std::string, std::string> args;
      for (const char* name :
           {"uid", "year", "month", "day", "date", "end_date", "user"}) {
        args[name] = request.Arg(name);
      }
      result.arg = [args](const char* name) { return args.at(name); };
      result.notices = system.reports().notices;
      request.Commit();
      system.CommitFileOperations();
      if (response) {
        request.system().OutputPage();
        result.response = request.Response();
      }
    }
    Run(login);
    return result;
  }
  PageResult Post(const std::string& args, DWORD login, const char* operation,
                  bool admin = false) {
    return Page(tovi_test::HttpRequest::Form("POST", args, "_d=report"), login,
                operation, admin);
  }
  PageResult Get(const std::string& args, DWORD login, const char* operation) {
    return Page(tovi_test::HttpRequest::Form("GET", args, "_d=report"), login,
                operation);
  }

  // The stored report of that id as the logged-in user of the current run
  // reads it (no read check).
  std::unique_ptr<CQReportData> Stored(DWORD rid) {
    auto data = std::make_unique<CQReportData>();
    data->RID = rid;
    CQObject* report = reports().FindReportById(rid, 0);
    if (report == nullptr) return nullptr;
    reports().LoadReportData(report, *data);
    return data;
  }
  // A report of `author` on the date through the logic, with the
  // recipients and a content; the run is committed.
  DWORD WriteReportOn(DWORD author, const CQDate& date,
                      const std::vector<DWORD>& to) {
    users().SetLoginUserID(author);
    CQReportData data;
    data.Date = date;
    data.Content = "Body";
    for (DWORD uid : to) {
      auto* recipient = new CQReportRecipientData();
      recipient->UID = uid;
      data.Recipients.AddTail(recipient);
    }
    DWORD rid = reports().WriteReport(data, CQDWordArray());
    Run(author);
    return rid;
  }
  // Removes a root link of the report database (an index), as in a store
  // made before it; the run is committed.
  void DropReportLink(const char* link) {
    CQObject* root =
        reports().OpenDatabase("report", "report", 1, 0, kLogicUnitSize);
    ASSERT_TRUE(reports().ToObject(root)->DeleteObject(link));
    Run(aoki_);
  }
  // The RID of the user's report of the date, 0 when none.
  DWORD ReportOn(DWORD uid, int year, int month, int day) {
    return reports().GetReportIdByDate(uid, Date(year, month, day), 0, nullptr,
                                       nullptr);
  }
  // The bytes of an attachment file ("report", "user/<uid>"), "<none>".
  std::string StoredFile(const std::string& folder, DWORD fid) {
    std::string path = dir_.Path("file/" + folder + "/" + std::to_string(fid));
    return std::filesystem::exists(path) ? ReadFileBytes(path) : "<none>";
  }
  // The number of files in a folder of the data file directory.
  int FilesIn(const std::string& folder) {
    std::error_code ignored;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(
             dir_.Path("file/" + folder), ignored);
         it != std::filesystem::directory_iterator(); ++it) {
      ++count;
    }
    return count;
  }
  std::string Id(DWORD id) { return std::to_string(id); }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  tovi_test::ScratchDir dir_;
  // When the runs start.
  INT64 start_ = DefaultStart();
  std::unique_ptr<ReportPageSystem> system_;
  DWORD aoki_ = 0, baba_ = 0, chiba_ = 0, doi_ = 0, eto_ = 0;
};

}  // namespace report_page_test

#endif  // TOVI_TESTS_APPS_REPORT_REPORT_PAGE_SUPPORT_H_
