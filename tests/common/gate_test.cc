// The gate in front of every page: which page a visitor gets for each
// combination of site password, user login and administrator password,
// the console runs it lets through, and the template values of the login.
#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "tests/common/gate_test_support.h"

namespace {

using gate_test::Digest;
using gate_test::GateSystem;
using gate_test::Response;

// One request against a site. In `cookies`, %S stands for the digest of
// the site password "site", %A for that of the administrator password
// "boss", %L for the user's login cookie; in `query` and `expected`, %U
// for the user id.
struct GateCase {
  const char* name;
  int site_password;   // auth.txt holds the digest of "site"
  int admin_password;  // ap.txt holds the digest of "boss"
  const char* cookies;
  const char* query;
  const char* expected;  // the page text the response must contain
};

const GateCase kGateCases[] = {
    // 2. The api page answers without a template.
    {"api page", 0, 0, "", "_f=api&uid=%U&password=secret", "error 701"},
    // 3. The page "gate" checks the site password, byte for byte.
    {"gate page, right password", 1, 0, "", "_f=gate&password=site",
     "gate page"},
    {"gate page, wrong password", 1, 0, "", "_f=gate&password=bad",
     "error 311"},
    {"gate page without a site password", 0, 0, "", "_f=gate&password=x",
     "error 311"},
    {"capital Gate is an ordinary page", 1, 0, "", "_f=Gate&password=site",
     "auth page"},
    // 4. The site password.
    {"no site cookie", 1, 0, "", "_f=top", "auth page"},
    {"wrong site cookie", 1, 0, "AUTHP=0123", "_f=top", "auth page"},
    {"site cookie passes", 1, 0, "AUTHP=%S", "_f=top", "top page"},
    {"stale site cookie, no site password", 0, 0, "AUTHP=%S", "_f=top",
     "auth page"},
    {"login alone does not pass the site password", 1, 0, "%L",
     "_d=app&_f=page", "auth page"},
    // 5 and 6. Application pages need a user login.
    {"application page without login", 0, 0, "", "_d=app&_f=page",
     "login page"},
    {"application page with login", 0, 0, "%L", "_d=app&_f=page",
     "app page %U"},
    {"application page with both", 1, 0, "AUTHP=%S; %L", "_d=app&_f=page",
     "app page %U"},
    {"application page, broken login cookie", 0, 0, "LOGINP=XYZ",
     "_d=app&_f=page", "login page"},
    // 7. Administration pages need only the administrator password.
    {"administration open without ap.txt", 0, 0, "", "_d=system&_f=page",
     "system page [1]"},
    {"administration without cookie", 0, 1, "", "_d=system&_f=page",
     "admin page"},
    {"administration, wrong cookie", 0, 1, "ADMINP=%S", "_d=system&_f=page",
     "admin page"},
    {"administration without user login", 0, 1, "ADMINP=%A",
     "_d=system&_f=page", "system page [1]"},
    {"administration, cookie but no ap.txt", 0, 0, "ADMINP=%A",
     "_d=system&_f=page", "admin page"},
    // 8. Public pages.
    {"public page", 0, 0, "", "_f=top", "top page"},
    {"public page ignores the administrator test", 0, 1, "", "_f=top",
     "top page"},
};

std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class GateTest : public gate_test::GateTest {};

TEST_F(GateTest, PageOfEachVisitor) {
  std::string login = LoginCookie();
  for (const GateCase& c : kGateCases) {
    SCOPED_TRACE(c.name);
    RemoveFile((prog_ + "/auth.txt").c_str());
    RemoveFile((prog_ + "/ap.txt").c_str());
    if (c.site_password) WriteFile("auth.txt", Digest("site"));
    if (c.admin_password) WriteFile("ap.txt", Digest("boss"));
    std::string cookies = Replace(c.cookies, "%S", Digest("site"));
    cookies = Replace(cookies, "%A", Digest("boss"));
    cookies = Replace(cookies, "%L", login);
    std::string expected = Replace(c.expected, "%U", std::to_string(uid_));
    Response response =
        Get(Replace(c.query, "%U", std::to_string(uid_)), cookies);
    EXPECT_NE(response.body.find(expected), std::string::npos) << response.body;
  }
}

TEST_F(GateTest, SitePasswordPageGetsNoAdditionsAndGatePageSetsCookie) {
  WriteFile("auth.txt", Digest("site"));
  EXPECT_EQ(Get("_f=top").body,
            "<html lang=\"ja\"><body>auth page</body></html>");
  Response passed = Get("_f=top", gate_test::GateTest::SiteCookie("site"));
  EXPECT_NE(passed.body.find("footer"), std::string::npos) << passed.body;

  Response gate = Get("_f=gate&password=site");
  EXPECT_EQ(gate.Cookie("AUTHP"), Digest("site"));
  EXPECT_FALSE(gate.expires["AUTHP"]);
  EXPECT_EQ(gate.pauses, 0);
  Response wrong = Get("_f=gate&password=Site");
  EXPECT_EQ(wrong.pauses, 1);
  EXPECT_EQ(wrong.Cookie("AUTHP"), "<none>");
}

TEST_F(GateTest, DigestFileIsReadUpToItsFirstLineEnd) {
  WriteFile("auth.txt", Digest("site") + "\r\nanything");
  EXPECT_NE(Get("_f=top", SiteCookie("site")).body.find("top page"),
            std::string::npos);
}

TEST_F(GateTest, ConsoleRunPassesWithoutCookies) {
  WriteFile("auth.txt", Digest("site"));
  WriteFile("ap.txt", Digest("boss"));
  tovi_test::CgiEnvironment env;
  GateSystem system;
  tovi_test::RunSystem(system, {prog_ + "/tovi", "maint_on", "busy"});
  EXPECT_EQ(dir_.Read("prog/mm.txt"), "1\r\nbusy");
}

TEST_F(GateTest, LoginValuesForTemplates) {
  Page("values",
       "[/%_LName%/|/%_LID%/|/%_LastLID%/|/%_LEMail%/|/%_LMAddress%/|"
       "/%_fgid%/|/%_dpw%/|/%_drt%/|/%_maxlen%/|/%_uc%/|/%_auth%/|"
       "/%_LExpire%/]");
  std::string login = LoginCookie();
  std::string id = std::to_string(uid_);
  EXPECT_EQ(Get("_f=values").body,
            "[|0||||0|????????????????|****************|4096|1|false|0]");
  WriteFile("auth.txt", Digest("site"));
  EXPECT_EQ(Get("_f=values",
                SiteCookie("site") + "; " + login + "; LASTLOGINID=" + id)
                .body,
            "[Sato Ken|" + id + "|" + id +
                "|sato@x.jp||0|????????????????|****************|4096|1|"
                "true|0]");
}

TEST_F(GateTest, IsAdminHasNoValueForAVisitorWhoFailsTheTest) {
  WriteFile("ap.txt", Digest("boss"));
  Page("admin_value", "[/%_IsAdmin%/]");
  EXPECT_EQ(Get("_f=admin_value&_IsAdmin=1").body, "[]");
  Run(Request("GET", "_f=admin_value"), nullptr, [](GateSystem& system) {
    EXPECT_EQ(system.GetValue("_IsAdmin"), nullptr);
  });
  EXPECT_EQ(Get("_f=admin_value", "ADMINP=" + Digest("boss")).body, "[1]");
}

TEST_F(GateTest, AdministratorLoginPausesOnWrongPasswordAndHoldsForTheRequest) {
  Page("adminlogin", "/?LoginAdmin?/[/%_IsAdmin%/]");
  // Without ap.txt no password is right.
  Response none = Get("_f=adminlogin&password=");
  EXPECT_NE(none.body.find("error 302"), std::string::npos) << none.body;
  EXPECT_EQ(none.pauses, 1);

  WriteFile("ap.txt", Digest("boss"));
  Response wrong = Get("_f=adminlogin&password=Boss");
  EXPECT_NE(wrong.body.find("error 302"), std::string::npos) << wrong.body;
  EXPECT_EQ(wrong.pauses, 1);
  EXPECT_EQ(wrong.Cookie("ADMINP"), "<none>");

  Response right = Get("_f=adminlogin&password=boss");
  EXPECT_EQ(right.body, "[1]");
  EXPECT_EQ(right.pauses, 0);
  EXPECT_EQ(right.Cookie("ADMINP"), Digest("boss"));
  EXPECT_FALSE(right.expires["ADMINP"]);
}

TEST_F(GateTest, SiteCookieLastsAsLongAsTheAutomaticLogin) {
  {
    user_test::UserSystem seed(db_);
    user_test::TestUserLogic logic(&seed);
    logic.SetLoginExpire(30);
    seed.EndRun();
  }
  WriteFile("auth.txt", Digest("site"));
  std::string form = "uid=" + std::to_string(uid_) + "&password=secret";
  Response login = Get("_f=dologin&autologin=1&" + form, SiteCookie("site"));
  EXPECT_EQ(login.body, "logged " + std::to_string(uid_));
  EXPECT_EQ(login.Cookie("AUTHP"), Digest("site"));
  EXPECT_TRUE(login.expires["AUTHP"]);
  EXPECT_TRUE(login.expires["ALOGINP"]);

  // A visitor without the site cookie gets none from the login.
  RemoveFile((prog_ + "/auth.txt").c_str());
  EXPECT_EQ(Get("_f=dologin&autologin=1&" + form).Cookie("AUTHP"), "<none>");

  // Logout gives it back the browser session's lifetime.
  WriteFile("auth.txt", Digest("site"));
  Page("dologout", "/?Logout?/still here");
  Response logout =
      Post("_f=dologout", "", SiteCookie("site") + "; " + LoginCookie());
  EXPECT_EQ(logout.Cookie("AUTHP"), Digest("site"));
  EXPECT_FALSE(logout.expires["AUTHP"]);
  EXPECT_EQ(logout.Cookie("LOGINP"), "");
  EXPECT_EQ(logout.body, "");
  EXPECT_NE(logout.Location().find("tovi?_d=&_f="), std::string::npos);
}

TEST_F(GateTest, OnlyPersonalDatabasesMayBeDeletedWhenBroken) {
  Run(Request("GET", "_f=top"), nullptr, [this](GateSystem& system) {
    std::string user_dir = db_ + "/user";
    EXPECT_TRUE(system.CanDeleteBrokenDatabase(user_dir.c_str(), "7"));
    EXPECT_FALSE(system.CanDeleteBrokenDatabase(user_dir.c_str(), "user"));
    EXPECT_FALSE(system.CanDeleteBrokenDatabase(db_.c_str(), "7"));
    EXPECT_FALSE(system.CanDeleteBrokenDatabase((user_dir + "/").c_str(), "7"));
  });
}

// Overwrites the first bytes of both sides of a database.
void Damage(const std::string& base) {
  for (const char* extension : {".dbf", ".dbb"}) {
    std::string path = base + extension;
    if (!IsFile(path.c_str())) continue;
    std::string bytes = ReadFileBytes(path);
    bytes.replace(0, 16, std::string(16, '\x7f'));
    WriteFileBytes(path, bytes);
  }
}

TEST_F(GateTest, CheckDeletesABrokenPersonalDatabaseButKeepsTheUserDatabase) {
  std::string personal = db_ + "/user/" + std::to_string(uid_);
  ASSERT_TRUE(IsFile((personal + ".dbf").c_str()));
  Damage(personal);
  tovi_test::CgiEnvironment env;
  GateSystem check;
  tovi_test::RunSystem(check, {prog_ + "/tovi", "check"});
  EXPECT_FALSE(IsFile((personal + ".dbf").c_str()));

  Damage(db_ + "/user/user");
  GateSystem again;
  tovi_test::RunSystem(again, {prog_ + "/tovi", "check"});
  EXPECT_TRUE(IsFile((db_ + "/user/user.dbf").c_str()));
  EXPECT_NE(dir_.Read("prog/check.txt").find(db_ + "/user/user.dbf"),
            std::string::npos);
}

}  // namespace
