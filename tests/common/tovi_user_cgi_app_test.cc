// The product user application's pages: settings written only by a POST,
// the schedule mail form (absent "memo" means omit), "deliver" 0 clearing
// the daily mail, the top page user list, schedule access pages, report
// notice form, "Logout" on a GET and the first-login settings.
#include <gtest/gtest.h>

#include <string>

#include "base/value.h"
#include "tests/common/tovi_user_test_support.h"

namespace tovi_user_test {
namespace {

// A view text without blanks and quotes, so expectations stay short.
std::string Compact(const std::string& view) {
  std::string out;
  for (char c : view) {
    if (c != ' ' && c != '\'') out += c;
  }
  return out;
}

class ToviUserAppTest : public ToviUserTest {
 protected:
  void SetUp() override {
    uid_ = AddUser("Sato", "sato@mobile.test");
    mate_ = AddUser("Ito");
    other_ = AddUser("Kato");
    team_ = AddGroup("Team", {uid_, mate_});
    far_ = AddGroup("Far", {other_});
    Commit();
  }
  // POSTs the form as the logged-in user; the operation redirects (0) and
  // the run is committed.
  void Post(const char* operation, const std::string& form) {
    auto request = Start("POST", form, uid_);
    EXPECT_EQ(0, request->Call(operation)) << operation;
    EXPECT_FALSE(request->Location().empty()) << operation;
    request->Commit();
  }
  // A view of the logged-in user in a GET request.
  std::string View(const char* operation, const std::string& args = "") {
    auto request = Start("GET", args, uid_);
    return Compact(request->View(operation));
  }
  CQObject* Deliver() {
    return logic_.GetDeliverListName(logic_.GetScheduleConfigRecord(uid_, 0));
  }
  std::string Id(DWORD id) { return std::to_string(id); }

  DWORD uid_ = 0, mate_ = 0, other_ = 0, team_ = 0, far_ = 0;
};

TEST_F(ToviUserAppTest, WriteOperationsNeedAPost) {
  const char* const operations[] = {"SetTopPage",      "SetReloadTime",
                                    "SetScheduleMail", "SetScheduleUserAccess",
                                    "SetReportMail",   "SetReportView"};
  std::string args =
      "gid=5&myself=1&reload=1000&mailto=0&deliver=1&span=2"
      "&uid=" +
      Id(uid_) + "&access=1&notify=1";
  for (const char* operation : operations) {
    auto request = Start("GET", args, uid_);
    EXPECT_EQ(1, request->Call(operation)) << operation;
    EXPECT_EQ("", request->Location()) << operation;
    request->Commit();
  }
  EXPECT_EQ(nullptr, logic_.GetUserConfigRecord(uid_, 0));
  EXPECT_EQ(nullptr, logic_.GetAccessRecord(uid_, 0));
}

TEST_F(ToviUserAppTest, ScheduleMailForm) {
  // "memo" absent: the memo is left out (1); "member" sent: kept (0).
  Post("SetScheduleMail",
       "mailto=2&remindtime=10&deliver=1&hour=8&minute=15&span=2&member=1"
       "&holiday=1");
  CQScheduleMailConfig config;
  logic_.GetScheduleMailSettings(uid_, config);
  EXPECT_EQ(2, config.mail_to);
  EXPECT_EQ(10, config.remind_time);
  EXPECT_EQ(2, config.span);
  EXPECT_EQ(8, config.hour);
  EXPECT_EQ(15, config.minute);
  EXPECT_EQ(0, config.second);
  EXPECT_EQ(1, config.memo);
  EXPECT_EQ(0, config.member);
  EXPECT_EQ(1, config.holiday);
  EXPECT_EQ(
      "{mobile_address:sato@mobile.test,mailto:2,remindtime:10,hour:8,"
      "minute:15,span:2,memo:true,holiday:true}",
      View("ViewScheduleMail"));

  // "deliver" 0 removes the time and the three flags.
  Post("SetScheduleMail", "mailto=0&deliver=0&hour=9&memo=1");
  CQObject* deliver = Deliver();
  ASSERT_NE(nullptr, deliver);
  EXPECT_EQ(0, logic_.GetLongProperty(deliver, "Span", -1));
  for (const char* name : {"Time", "Memo", "Member", "Holiday"}) {
    EXPECT_EQ(nullptr, logic_.GetProperty(deliver, name)) << name;
  }
  EXPECT_EQ("{mobile_address:sato@mobile.test,mailto:0}",
            View("ViewScheduleMail"));
}

TEST_F(ToviUserAppTest, TopPageAndReportView) {
  Post("SetTopPage", "gid=" + Id(team_) + "&myself=1");
  EXPECT_EQ("{gid:" + Id(team_) + ",myself:true}", View("ViewTopPageConfig"));
  // A user list leaves "Myself" as it was.
  Post("SetTopPage",
       "member=1&uid=" + Id(other_) + "&uid=" + Id(mate_) + "&myself=0");
  EXPECT_EQ("{gid:-2,uids:[" + Id(other_) + "," + Id(mate_) + "]}",
            View("ViewTopPageConfig"));
  logic_.SetLoginUserID(uid_);
  CQObject* top =
      logic_.GetLinked(logic_.GetUserConfigRecord(uid_, 0), "TopPage", -1);
  EXPECT_EQ(1, logic_.GetLongProperty(top, "Myself", 0));

  EXPECT_EQ("300000", View("GetReloadTime"));
  Post("SetReloadTime", "reload=60000");
  EXPECT_EQ("60000", View("getreloadtime"));

  Post("SetReportView", "member=1&uid=" + Id(mate_) + "&toread_once=1");
  EXPECT_EQ("{gid:-2,uids:[" + Id(mate_) + "],toread_once:1}",
            View("ViewReportView"));
  Post("SetReportView", "gid=" + Id(far_));
  EXPECT_EQ("{gid:" + Id(far_) + ",toread_once:0}", View("ViewReportView"));
}

TEST_F(ToviUserAppTest, ReportMailForm) {
  EXPECT_EQ(
      "{mobile_address:sato@mobile.test,notify:0,notify_modify:0,"
      "notify_comment:0,mailto:0}",
      View("ViewReportMail"));
  // "notify_modify" counts only with "notify"; "mailto" defaults to 1.
  Post("SetReportMail", "notify=0&notify_modify=1&notify_comment=1");
  EXPECT_EQ(
      "{mobile_address:sato@mobile.test,notify:0,notify_modify:0,"
      "notify_comment:1,mailto:1}",
      View("ViewReportMail"));
  Post("SetReportMail", "notify=1&notify_modify=1&mailto=0");
  EXPECT_EQ(
      "{mobile_address:sato@mobile.test,notify:1,notify_modify:1,"
      "notify_comment:0,mailto:0}",
      View("ViewReportMail"));
  // Without a mobile address the default destination is refused.
  auto request = Start("POST", "notify=1", mate_);
  EXPECT_EQ(1002, ErrorOf([&] { request->Call("SetReportMail"); }));
}

TEST_F(ToviUserAppTest, ScheduleAccessPages) {
  Post("SetScheduleUserAccess",
       "uid=" + Id(mate_) + "&access=2&access_gids=" + Id(far_));
  Post("SetScheduleUserAccess", "uid=" + Id(uid_) + "&access=1");
  std::string sato = "{id:" + Id(uid_) + ",name:Sato,access:1,access_gids:[" +
                     Id(team_) + "]}";
  std::string ito =
      "{id:" + Id(mate_) + ",name:Ito,access:2,access_gids:[" + Id(far_) + "]}";
  std::string kato = "{id:" + Id(other_) + ",name:Kato,access:0}";
  EXPECT_EQ(ito, View("ViewScheduleUserAccess", "uid=" + Id(mate_)));
  EXPECT_EQ(sato, View("ViewScheduleLoginUserAccess"));
  EXPECT_EQ("[" + sato + "," + ito + "," + kato + "]",
            View("ViewScheduleAccessUsers", "gid=0"));
  EXPECT_EQ("[" + kato + "]",
            View("ViewScheduleAccessUsers", "gid=" + Id(far_)));
  auto request = Start("GET", "uid=999", uid_);
  EXPECT_EQ(306, ErrorOf([&] { request->Call("ViewScheduleUserAccess"); }));
  request.reset();

  // With access 1 the logged-in user sees the own group only.
  EXPECT_EQ("[{id:" + Id(uid_) + ",name:Sato},{id:" + Id(mate_) + ",name:Ito}]",
            View("ViewScheduleUsers"));
  EXPECT_EQ("[{id:" + Id(team_) + ",name:Team,uids:[" + Id(uid_) + "," +
                Id(mate_) + "]},{id:" + Id(far_) + ",name:Far,uids:[]}]",
            View("ViewScheduleGroups"));
  EXPECT_EQ("[" + Id(uid_) + "]", View("ViewScheduleRelativeUsers"));
}

TEST_F(ToviUserAppTest, LogoutOnlyByPostAndTheTemplateGoesOn) {
  // A link (a GET) logs nobody out.
  auto get = Start("GET", "", uid_);
  EXPECT_EQ(1, get->Call("Logout"));
  EXPECT_EQ(uid_, get->logic()->GetLoginUserID());
  EXPECT_TRUE(get->CookieNames().empty());
  get.reset();

  auto request = Start("POST", "", uid_);
  EXPECT_EQ(uid_, request->logic()->GetLoginUserID());
  EXPECT_EQ(1, request->Call("Logout"));
  EXPECT_EQ(0u, request->logic()->GetLoginUserID());
  EXPECT_EQ("", request->Location());
  for (const char* cookie : {"LOGINP", "ALOGINP", "ADMINP"}) {
    EXPECT_EQ("", request->Cookie(cookie)) << cookie;
  }
}

TEST_F(ToviUserAppTest, FirstLoginStoresTheMobileAddressAndScheduleMail) {
  // Without "smtp" only the mobile address.
  auto plain = Start("POST", "mobile_address=ito@mobile.test&mailto=1", mate_);
  EXPECT_EQ(0, plain->Call("SetFirstLogin"));
  plain->Commit();
  plain.reset();
  EXPECT_STREQ("ito@mobile.test", logic_.GetUserMobileAddress(mate_, 0));
  EXPECT_EQ(nullptr, logic_.GetScheduleConfigRecord(mate_, 0));

  // With "smtp" the schedule mail form too, after the new address.
  auto full = Start("POST",
                    "mobile_address=kato@mobile.test&smtp=1&mailto=1"
                    "&remindtime=5&deliver=1&hour=7&minute=0&span=1",
                    other_);
  EXPECT_EQ(0, full->Call("SetFirstLogin"));
  full->Commit();
  full.reset();
  CQScheduleMailConfig config;
  logic_.GetScheduleMailSettings(other_, config);
  EXPECT_STREQ("kato@mobile.test", logic_.GetUserMobileAddress(other_, 0));
  EXPECT_EQ(1, config.mail_to);
  EXPECT_EQ(5, config.remind_time);
  EXPECT_EQ(1, config.span);
  EXPECT_EQ(7, config.hour);
  EXPECT_EQ(1, config.memo);
  EXPECT_EQ(1, config.member);
}

}  // namespace
// The personal settings are written only by forms of the site itself;
// the schedule access rules of a named user are the administrator's.
TEST_F(ToviUserAppTest, WritesRefuseForgedPostsAndVisitorsWithoutTheRight) {
  struct Operation {
    const char* name;
    bool administrator;
  } operations[] = {{"SetTopPage", false},      {"SetReloadTime", false},
                    {"SetScheduleMail", false}, {"SetScheduleUserAccess", true},
                    {"SetReportMail", false},   {"SetReportView", false},
                    {"Logout", false}};
  for (const Operation& op : operations) {
    for (const tovi_test::ForgedPost& forged : tovi_test::ForgedPosts()) {
      SCOPED_TRACE(std::string(op.name) + ": " + forged.what);
      tovi_test::HttpRequest http = tovi_test::HttpRequest::Form("POST", "");
      forged.forge(http);
      Discard();
      auto request =
          std::make_unique<tovi_user_test::Request>(dir_.path(), http, uid_);
      EXPECT_EQ(ErrorOf([&] { request->Call(op.name); }), kErrCrossSite);
      EXPECT_EQ(request->logic()->GetLoginUserID(), uid_);
    }
    SCOPED_TRACE(op.name);
    auto visitor = Start("POST", "uid=" + std::to_string(uid_), uid_);
    visitor->system().admin_right = 0;
    int error = ErrorOf([&] { visitor->Call(op.name); });
    EXPECT_EQ(error == kErrAdminRight, op.administrator) << error;
  }
}

}  // namespace tovi_user_test
