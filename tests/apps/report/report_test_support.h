// Fixtures for the report application tests: a site with a user database
// (three users), an empty report database and a data file directory
// ("file", attachments below it), a system with the product's
// user application, a site settings application whose customisation number
// the test chooses, and the report application; the report logic of a long
// run that commits like a request.
#ifndef TOVI_TESTS_APPS_REPORT_REPORT_TEST_SUPPORT_H_
#define TOVI_TESTS_APPS_REPORT_REPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <list>
#include <string>

#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "base/date.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "db/file_queue.h"
#include "framework/cgi_arg.h"
#include "tests/common/applogic_test_support.h"
#include "tests/error_of.h"
#include "tests/file_bytes.h"

namespace report_test {

// The site settings logic of the tests: only the customisation number.
class SiteLogic : public CQToviLogicBase {
 public:
  explicit SiteLogic(CQSystem* system) : CQToviLogicBase(system) {}
  int GetCustomNo() override { return custom_no; }
  const char* GetProgramName() override { return program.c_str(); }
  int custom_no = 0;
  std::string program = "tovi";
};

inline CQDate Day(int year, int month, int day) {
  CQDate date;
  date.Set(year, month, day);
  return date;
}

inline CQTime Time(int hour, int minute, int second = 0) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() : system_(dir_.path()) {
    user_app_ = new CQToviUserCGIApp(&system_);
    site_app_ = new applogic_test::NamedApp<SiteLogic>(&system_, "System");
    report_app_ = new CQReportAppBase(&system_);
    system_.GetAppList().AddTail(user_app_);
    system_.GetAppList().AddTail(site_app_);
    system_.GetAppList().AddTail(report_app_);
    std::filesystem::create_directories(dir_.Path("user"));
    std::filesystem::create_directories(dir_.Path("report"));
    system_.SetFileDirectory(dir_.Path("file"));
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    logic().CreateDatabase("report", "report", 1, kLogicUnitSize);
    admin_ = AddUser("Admin");
    bob_ = AddUser("Bob");
    carol_ = AddUser("Carol");
    Commit();
    users().SetLoginUserID(admin_);
  }
  ~ReportTest() override { system_.CloseAllDatabases(); }

  CQToviUserLogic& users() { return *user_app_->GetToviUserLogic(); }
  CQReportLogic& logic() { return *report_app_->GetReportLogic(); }
  SiteLogic& site() { return *site_app_->logic; }
  // The end of a successful run: every database committed and closed,
  // the queued file operations carried out.
  void Commit() {
    system_.FlushAllDatabases();
    system_.CommitFileOperations();
    system_.CloseAllDatabases();
  }
  // The end of a failed run: closed without a commit, the file operations
  // dropped.
  void Discard() {
    system_.GetFileManager()->Clear();
    system_.CloseAllDatabases();
  }

  DWORD AddUser(const char* last) {
    CQUserData data;
    data.last_name = last;
    data.email = std::string(last).append("@example.com").c_str();
    return users().AddUser(data);
  }

  static CQValue DateKey(const CQDate& date) {
    CQValue key;
    key.SetDate(date);
    return key;
  }
  // A report record of `uid` on `date`, filed under the date in "Reports"
  // and, when `in_user_map`, in the user's own map.
  CQObject* FileReport(DWORD uid, const CQDate& date, bool in_user_map) {
    CQObject* reports = logic().GetReports(1);
    CQObject* report = logic().CreateObject(reports, kReportObjectType);
    logic().SetDateProperty(report, "Date", date);
    logic().SetDWordProperty(report, "CUID", uid);
    EXPECT_TRUE(logic().ToMap(reports)->Add(DateKey(date), report));
    if (in_user_map) {
      EXPECT_TRUE(logic()
                      .ToMap(logic().GetUserReportsById(uid, 1))
                      ->Add(DateKey(date), report));
    }
    return report;
  }

  // `author` writes the report (committed); its RID.
  DWORD WriteAs(DWORD author, CQReportData& data) {
    users().SetLoginUserID(author);
    DWORD rid = logic().WriteReport(data, CQDWordArray());
    Commit();
    return rid;
  }

  // ---- Report forms ----

  static void AddRecipients(CQReportData& data,
                            std::initializer_list<DWORD> uids) {
    for (DWORD uid : uids) {
      auto* item = new CQReportRecipientData();
      item->UID = uid;
      data.Recipients.AddTail(item);
    }
  }
  // Appends a work row (times unset).
  static CQReportWorkData* AddRow(CQReportData& data, const char* subject,
                                  DWORD pid = 0, const char* project = "") {
    auto* row = new CQReportWorkData();
    row->Subject = subject;
    row->PID = pid;
    row->Project = project;
    data.Works.AddTail(row);
    return row;
  }
  static CQReportWorkMemberData* AddMember(CQReportWorkData& row, DWORD uid,
                                           const char* form,
                                           CQTime time = CQTime()) {
    auto* member = new CQReportWorkMemberData();
    member->UID = uid;
    member->Form = form;
    member->Time = time;
    row.Members.AddTail(member);
    return member;
  }
  // Appends an attachment uploading `content` as `name`; the upload lives
  // as long as the fixture.
  void AddUpload(CQReportData& data, const char* name,
                 const std::string& content) {
    const std::string& bytes = upload_bytes_.emplace_back(content);
    CQFileData& upload = uploads_.emplace_back();
    upload.Set(reinterpret_cast<const BYTE*>(bytes.data()),
               static_cast<int>(bytes.size()), name, "text/plain");
    auto* file = new CQReportFileData();
    file->Name = name;
    file->MIME = "text/plain";
    file->Size = static_cast<DWORD>(bytes.size());
    file->Upload = &upload;
    data.Files.AddTail(file);
  }
  // The attachment file `fid` of the folder ("report", "user/<uid>"):
  // its bytes, "<none>" when there is no such file.
  std::string StoredFile(const std::string& folder, DWORD fid) {
    std::string path = dir_.Path("file/" + folder + "/" + std::to_string(fid));
    return std::filesystem::exists(path) ? ReadFileBytes(path) : "<none>";
  }
  static std::string PersonalFolder(DWORD uid) {
    return "user/" + std::to_string(uid);
  }

  tovi_test::ScratchDir dir_;
  applogic_test::AppLogicSystem system_;
  std::list<std::string> upload_bytes_;
  std::list<CQFileData> uploads_;
  CQToviUserCGIApp* user_app_;
  applogic_test::NamedApp<SiteLogic>* site_app_;
  CQReportAppBase* report_app_;
  DWORD admin_ = 0, bob_ = 0, carol_ = 0;
};

}  // namespace report_test

#endif  // TOVI_TESTS_APPS_REPORT_REPORT_TEST_SUPPORT_H_
