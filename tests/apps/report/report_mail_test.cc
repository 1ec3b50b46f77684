// Notice mails of reports through a real exim (and dovecot) on loopback
// started by scripts/mail-peers.sh: who is told of a written, changed and
// commented report, the texts read back from the delivered mail by an
// independent decoder, the link to the report, and failures that leave the
// stored report in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "framework/cgi_arg.h"
#include "mail/mail_composer.h"
#include "mail/server_info.h"
#include "mail/smtp_connection.h"
#include "tests/apps/system/system_test_support.h"
#include "tests/error_of.h"
#include "tests/mail/mail_peers.h"
#include "tests/mail/mail_test_util.h"

namespace report_test {
namespace {

using system_test::LocalTime;

CQTime Clock(int hour, int minute) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = 0;
  return time;
}

// The product's system of a site (program "tovi", "db", "file") with the
// product user application, the site settings and the report application.
class ReportSiteSystem : public applogic_test::AppLogicSystem {
 public:
  explicit ReportSiteSystem(const std::string& root)
      : AppLogicSystem(root + "/db") {
    SetFileDirectory(root + "/file");
    SetExecutablePath((root + "/tovi").c_str());
    user_app = new CQToviUserCGIApp(this);
    system_app = new CQSystemCGIApp(this);
    report_app = new CQReportAppBase(this);
    GetAppList().AddTail(user_app);
    GetAppList().AddTail(system_app);
    GetAppList().AddTail(report_app);
  }

  CQToviUserCGIApp* user_app;
  CQSystemCGIApp* system_app;
  CQReportAppBase* report_app;
};

// A site whose runs start on 2024-05-13 10:00, as requests of a web
// server at 127.0.0.1:8080 running /cgi-bin/tovi. Aoki writes (his
// mailbox is bob), Baba (alice, mobile bob) and Chiba (Aoki's superior,
// no mailbox) read, Eto's address is refused by the server.
class ReportSiteTest : public ::testing::Test {
 protected:
  ReportSiteTest()
      : env_({{"SERVER_NAME", "127.0.0.1"},
              {"SERVER_PORT", "8080"},
              {"SCRIPT_NAME", "/cgi-bin/tovi"}}) {
    for (const char* sub : {"db/user", "db/report", "file"}) {
      std::filesystem::create_directories(dir_.Path(sub));
    }
    system_ = std::make_unique<ReportSiteSystem>(dir_.path());
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    site().CreateDatabase("", "system", 1, kLogicUnitSize);
    logic().CreateDatabase("report", "report", 1, kLogicUnitSize);
    aoki_ = AddUser("Aoki", "bob@mail.test", "");
    baba_ = AddUser("Baba", "alice@mail.test", "bob@mail.test");
    chiba_ = AddUser("Chiba", "chiba@mail.test", "");
    eto_ = AddUser("Eto", "reject-me@mail.test", "");
    CQDWordArray staff;
    staff.Add(aoki_);
    users().SetSuperior(chiba_, 0, staff);
    Run(aoki_);
  }
  ~ReportSiteTest() override { system_->CloseAllDatabases(); }

  CQToviUserLogic& users() { return *system_->user_app->GetToviUserLogic(); }
  CQSystemLogic& site() { return *system_->system_app->GetSystemLogic(); }
  CQReportLogic& logic() { return *system_->report_app->GetReportLogic(); }

  DWORD AddUser(const char* last, const char* email, const char* mobile) {
    CQUserData data;
    data.last_name = last;
    data.email = email;
    data.mobile_address = mobile;
    return users().AddUser(data);
  }
  // Which notices the user wants, and where (0 e-mail, 1 mobile, 2 both).
  void Notify(DWORD uid, int put, int modify, int comment, int mail_to = 0) {
    CQReportMailSettings settings;
    settings.mail_to = mail_to;
    settings.notify_put = put;
    settings.notify_modify = modify;
    settings.notify_comment = comment;
    users().SetReportMailSettings(uid, settings);
  }
  // Commits the run so far and starts the next one for `login`.
  void Run(DWORD login) {
    system_->EndRun();
    system_ = std::make_unique<ReportSiteSystem>(dir_.path());
    system_->SetStartTime(LocalTime(2024, 5, 13, 10));
    if (login != 0) users().SetLoginUserID(login);
  }

  // A form of Aoki's report of May 12 to the recipients.
  static std::unique_ptr<CQReportData> Form(std::initializer_list<DWORD> to) {
    auto data = std::make_unique<CQReportData>();
    data->Date = system_test::Date(2024, 5, 12);
    for (DWORD uid : to) {
      auto* item = new CQReportRecipientData();
      item->UID = uid;
      data->Recipients.AddTail(item);
    }
    return data;
  }
  std::unique_ptr<CQReportData> Stored(DWORD rid) {
    auto data = std::make_unique<CQReportData>();
    data->RID = rid;
    EXPECT_TRUE(logic().ReadReport(*data, 0, 0, 1));
    return data;
  }
  std::string Link(DWORD rid) {
    return "http://127.0.0.1:8080/cgi-bin/tovi?_d=report&_f=view&rid=" +
           std::to_string(rid);
  }

  tovi_test::ScratchDir dir_;
  tovi_test::CgiEnvironment env_;
  std::unique_ptr<ReportSiteSystem> system_;
  DWORD aoki_ = 0, baba_ = 0, chiba_ = 0, eto_ = 0;
};

class ReportMailTest : public MailPeersTest<ReportSiteTest> {
 protected:
  // The site sends through the peers (AUTH PLAIN as alice).
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MailPeersTest::SetUp());
    CQSMTPConnection connection;
    connection.SetServerInfo(PeerSettings(CQSMTPServerInfo::kAuthPlain));
    ASSERT_EQ(ErrorOf([&] { site().SetSMTPServer(connection); }), 0)
        << g_Error.GetMessage().GetString();
    ClearMailbox("alice");
    ClearMailbox("bob");
    Run(aoki_);
  }

  // The one mail `user` received (failing when there is not exactly one),
  // decoded; the mailbox is emptied for the next.
  std::multimap<std::string, std::string> TakeMail(const std::string& user) {
    std::vector<std::string> mails = WaitForMails(user, 1);
    EXPECT_EQ(mails.size(), 1u) << user;
    if (mails.size() != 1) return {};
    auto fields = DecodeWithPython(mails[0]);
    ClearMailbox(user);
    return fields;
  }
  // No mail arrived for `user` (after the other mails were taken).
  void ExpectNoMail(const std::string& user) {
    EXPECT_TRUE(Mails(user).empty()) << user;
  }
};

TEST_F(ReportMailTest, WrittenReportNoticeReadsAsGiven) {
  Notify(baba_, 1, 0, 0, 2);  // both addresses
  Notify(chiba_, 0, 1, 1);    // no notice of written reports
  Notify(aoki_, 1, 1, 1);     // but never of his own
  Run(aoki_);
  std::unique_ptr<CQReportData> form = Form({baba_, chiba_, aoki_});
  form->Content = "  all done  ";
  auto* row = new CQReportWorkData();
  row->StartTime = Clock(9, 0);
  row->EndTime = Clock(12, 0);
  row->Subject = "survey";
  row->Content = "  measured the span  ";
  row->PID = 10;
  row->Project = "Bridge";
  auto* own = new CQReportWorkMemberData();
  own->UID = aoki_;
  own->Form = "day";
  own->Time = Clock(8, 30);
  own->Type = "civil";
  own->Benefit = "meal";
  row->Members.AddTail(own);
  auto* other = new CQReportWorkMemberData();
  other->UID = chiba_;  // User left empty: the name is looked up
  other->Form = "half";
  row->Members.AddTail(other);
  form->Works.AddTail(row);
  auto* office = new CQReportWorkData();
  office->Subject = "office";
  form->Works.AddTail(office);
  CQFileData upload;
  upload.Set(reinterpret_cast<const BYTE*>("pdf"), 3, "plan.pdf",
             "application/pdf");
  auto* file = new CQReportFileData();
  file->Name = "plan.pdf";
  file->Upload = &upload;
  form->Files.AddTail(file);

  DWORD rid = logic().WriteReport(*form, CQDWordArray());
  EXPECT_EQ(logic().NotifyReport(CQReportLogic::kNoticeWritten, *form, nullptr),
            0);
  Run(aoki_);

  auto mail = TakeMail("alice");
  EXPECT_EQ(Field(mail, "subject"),
            "\u65e5\u5831\u306e\u63d0\u51fa(Aoki 5/12)");  // 日報の提出
  EXPECT_EQ(Field(mail, "from"), "bob@mail.test");
  EXPECT_EQ(Field(mail, "to"), "alice@mail.test, bob@mail.test");
  EXPECT_EQ(Lines(Field(mail, "text")),
            "Aoki\u3055\u3093\u304c5/12\u306e"  // さんが…の
            "\u65e5\u5831\u3092\u63d0\u51fa\u3057\u307e\u3057\u305f\u3002\n"
            "\n"
            "\u3010\u65e5\u5831\u3011\n"  // 【日報】
            "9:00\u301c12:00 survey\n"
            "measured the span\n"
            "[Bridge]\n"
            "day(8:30) civil meal\n"
            "half(Chiba)\n"
            "\n"
            "----------------\n"
            "office\n"
            "\n"
            "----------------\n"
            "\u3010\u5831\u544a\u4e8b\u9805\u3011\n"  // 【報告事項】
            "all done\n"
            "\u3010\u30d5\u30a1\u30a4\u30eb\u3011\n"  // 【ファイル】
            "plan.pdf\n"
            "\n" +
                Link(rid));
  // The same message to Baba's mobile address; nothing more.
  TakeMail("bob");
  ExpectNoMail("alice");
}

TEST_F(ReportMailTest, ChangeAddedRecipientsAndCommentNotices) {
  Notify(baba_, 0, 1, 0);  // changes only, at her e-mail address
  Notify(aoki_, 1, 0, 1);  // written reports and comments
  Run(aoki_);
  std::unique_ptr<CQReportData> form = Form({baba_});
  DWORD rid = logic().WriteReport(*form, CQDWordArray());
  EXPECT_EQ(logic().NotifyReport(1, *form, nullptr), 0);  // Baba: no
  Run(chiba_);

  // His superior changes it and adds Aoki himself as a recipient.
  CQDWordArray before;
  before.Add(baba_);
  form = Form({baba_, aoki_});
  form->RID = rid;
  CQDWordArray added;
  logic().ModifyReport(*form, CQDWordArray(), added);
  std::unique_ptr<CQReportData> stored = Stored(rid);
  EXPECT_EQ(logic().NotifyReport(2, *stored, &before), 0);
  EXPECT_EQ(logic().NotifyReport(6, *stored, &added), 0);
  Run(baba_);

  auto changed = TakeMail("alice");
  EXPECT_EQ(Field(changed, "subject"),
            "\u65e5\u5831\u306e\u5909\u66f4(Chiba 5/12)");  // 日報の変更
  EXPECT_EQ(Field(changed, "from"), "chiba@mail.test");
  EXPECT_EQ(Lines(Field(changed, "text")),
            "Chiba\u3055\u3093\u304c5/12\u306eAoki\u3055\u3093\u306e"
            "\u65e5\u5831\u3092\u5909\u66f4\u3057\u307e\u3057\u305f\u3002\n"
            "\n"
            "\u3010\u5831\u544a\u4e8b\u9805\u3011\n"
            "\n" +
                Link(rid));
  auto added_mail = TakeMail("bob");  // reads as a written report
  EXPECT_EQ(Field(added_mail, "subject"),
            "\u65e5\u5831\u306e\u63d0\u51fa(Chiba 5/12)");
  EXPECT_EQ(Lines(Field(added_mail, "text")),
            "Chiba\u3055\u3093\u304c5/12\u306e"
            "\u65e5\u5831\u3092\u63d0\u51fa\u3057\u307e\u3057\u305f\u3002\n"
            "\n"
            "\u3010\u5831\u544a\u4e8b\u9805\u3011\n"
            "\n" +
                Link(rid));

  // Baba comments, then clears her comment: the author is told.
  logic().SetComment(rid, " good ");
  EXPECT_EQ(logic().NotifyReport(4, *Stored(rid), nullptr), 0);
  Run(baba_);
  EXPECT_EQ(Lines(Field(TakeMail("bob"), "text")),
            "Baba\u3055\u3093\u304c5/12\u306e\u65e5\u5831"
            "\u306b\u30b3\u30e1\u30f3\u30c8\u3092\u66f8\u304d\u307e\u3057"
            "\u305f\u3002\n"  // …にコメントを書きました。
            "\n"
            "\u3010\u30b3\u30e1\u30f3\u30c8\u3011\n"  // 【コメント】
            "good\n"
            "\n" +
                Link(rid));
  logic().SetComment(rid, "");
  auto cleared_report = Stored(rid);
  EXPECT_EQ(logic().NotifyReport(4, *cleared_report, nullptr), 0);
  Run(aoki_);
  auto cleared = TakeMail("bob");
  EXPECT_EQ(Field(cleared, "subject"),
            "\u65e5\u5831\u306e\u30b3\u30e1\u30f3\u30c8(Baba 5/12)");
  EXPECT_EQ(Lines(Field(cleared, "text")),
            "Baba\u3055\u3093\u304c5/12\u306e\u65e5\u5831"
            "\u306e\u30b3\u30e1\u30f3\u30c8\u3092\u524a\u9664\u3057\u307e"
            "\u3057\u305f\u3002\n"  // …のコメントを削除しました。
            "\n" +
                Link(rid));

  // The author commenting on his own report tells nobody.
  logic().SetComment(rid, "note to self");
  EXPECT_EQ(logic().NotifyReport(4, *Stored(rid), nullptr), 0);
  Run(aoki_);
  ExpectNoMail("alice");
  ExpectNoMail("bob");
}

TEST_F(ReportMailTest, FailedNoticesLeaveTheReportStored) {
  Notify(baba_, 1, 1, 1);
  Notify(eto_, 1, 1, 1);
  Run(aoki_);
  // The server refuses Eto's address: the code comes back, nothing raised.
  std::unique_ptr<CQReportData> refused = Form({eto_});
  DWORD first = logic().WriteReport(*refused, CQDWordArray());
  EXPECT_EQ(logic().NotifyReport(1, *refused, nullptr), 1016);
  EXPECT_NE(g_Error.GetMessage().Find("550"), -1)
      << g_Error.GetMessage().GetString();
  Run(aoki_);
  EXPECT_NE(logic().FindReportById(first, 0), nullptr);

  // The writer has no address: the notice cannot be composed (1013).
  users().DeleteProperty(users().FindUserRecord(aoki_, 1), "EMail");
  Run(aoki_);
  std::unique_ptr<CQReportData> silent = Form({baba_});
  silent->Date = system_test::Date(2024, 5, 14);
  DWORD second = logic().WriteReport(*silent, CQDWordArray());
  EXPECT_EQ(logic().NotifyReport(1, *silent, nullptr), 1013);
  Run(aoki_);
  EXPECT_NE(logic().FindReportById(second, 0), nullptr);
  ExpectNoMail("alice");

  // Mail switched off: nothing to send, no failure.
  site().DisableSMTPServer();
  Run(baba_);
  EXPECT_EQ(logic().NotifyReport(2, *Stored(second), nullptr), 0);
  Run(baba_);
  ExpectNoMail("alice");
}

TEST_F(ReportMailTest, AddressesFollowEachUsersSettings) {
  Notify(baba_, 1, 0, 0, 1);  // mobile only
  Notify(chiba_, 1, 0, 0);
  Notify(eto_, 0, 0, 0);
  // Chiba's settings ask for the mobile address, which he does not have
  // (it was taken away after he chose it).
  users().SetLongProperty(users().GetReportConfigRecord(chiba_, 1), "MailTo",
                          1);
  Run(aoki_);
  std::unique_ptr<CQReportData> form = Form({baba_, chiba_, eto_});
  CQString to;
  logic().CollectNoticeRecipients(1, *form, nullptr, to);
  EXPECT_STREQ(to.GetString(), "bob@mail.test,chiba@mail.test");
  logic().CollectNoticeRecipients(2, *form, nullptr, to);
  EXPECT_STREQ(to.GetString(), "");
  CQDWordArray only;
  only.Add(chiba_);
  logic().CollectNoticeRecipients(6, *form, &only, to);
  EXPECT_STREQ(to.GetString(), "chiba@mail.test");
  form->CUID = baba_;
  logic().CollectNoticeRecipients(4, *form, nullptr, to);
  EXPECT_STREQ(to.GetString(), "");  // Baba wants no comment notices
}

TEST_F(ReportMailTest, DateTextsAndTheLinkToTheInstalledProgram) {
  Notify(baba_, 1, 1, 1);
  Run(aoki_);
  struct Case {
    CQDate date;
    const char* program;  // null: the default
    bool request;
    const char* subject_date;
    std::string link;
  } cases[] = {
      {system_test::Date(2024, 5, 12), nullptr, true, "5/12",
       "http://127.0.0.1:8080/cgi-bin/tovi?_d=report&_f=view&rid=77"},
      {system_test::Date(2023, 12, 28), "tovi.cgi", true, "2023/12/28",
       "http://127.0.0.1:8080/cgi-bin/tovi.cgi?_d=report&_f=view&rid=77"},
      {system_test::Date(2024, 1, 2), nullptr, false, "1/2", ""},
  };
  for (const Case& c : cases) {
    site().SetProgramName(c.program != nullptr ? c.program : "");
    std::unique_ptr<tovi_test::CgiEnvironment> console;
    if (!c.request) console = std::make_unique<tovi_test::CgiEnvironment>();
    std::unique_ptr<CQReportData> form = Form({baba_});
    form->RID = 77;
    form->Date = c.date;
    CQMailComposer composer;
    ASSERT_EQ(logic().ComposeNotice(1, *form, nullptr, composer), 1);
    EXPECT_EQ(Utf8(composer.subject),
              std::string("\u65e5\u5831\u306e\u63d0\u51fa(Aoki ") +
                  c.subject_date + ")");
    std::string body = Utf8(composer.text);
    std::string tail = c.link.empty() ? "\r\n" : "\r\n\r\n" + c.link + "\r\n";
    ASSERT_GE(body.size(), tail.size());
    EXPECT_EQ(body.substr(body.size() - tail.size()), tail) << body;
  }
}

}  // namespace
}  // namespace report_test
