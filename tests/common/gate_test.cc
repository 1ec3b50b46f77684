// The gate in front of every page: which page a visitor gets for each
// combination of site password, user login and administrator password,
// the signed cookies of the site and administrator passwords, the legacy
// MD5 password files, the first administrator password, the console runs
// it lets through, and the template values of the login.
#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "base/password_hash.h"
#include "base/qstring.h"
#include "tests/common/gate_test_support.h"

namespace {

using gate_test::Digest;
using gate_test::GateSystem;
using gate_test::Response;

// One request against a site. In `cookies`, %S stands for a site token of
// the site password "site", %A for an administrator token of "boss", %L
// for the user's login cookie; in `query`, `body` and `expected`, %U for
// the user id. A case with a body is a POST (with the form token).
struct GateCase {
  const char* name;
  int site_password;   // auth.txt holds a hash of "site"
  int admin_password;  // ap.txt holds a hash of "boss"
  const char* cookies;
  const char* query;
  const char* body;
  const char* expected;  // the page text the response must contain
};

const GateCase kGateCases[] = {
    // 2. The api page answers without a template.
    {"api page by GET", 0, 0, "", "_f=api&uid=%U&password=secret", "",
     "error 701"},
    // 3. The page "gate" checks the site password from the body.
    {"gate page, right password", 1, 0, "", "_f=gate", "password=site",
     "gate page"},
    {"gate page, wrong password", 1, 0, "", "_f=gate", "password=bad",
     "error 311"},
    {"gate page, password in the URL", 1, 0, "", "_f=gate&password=site", "",
     "error 311"},
    {"gate page without a site password", 0, 0, "", "_f=gate", "password=x",
     "error 311"},
    {"capital Gate is an ordinary page", 1, 0, "", "_f=Gate", "password=site",
     "auth page"},
    // 4. The site password.
    {"no site cookie", 1, 0, "", "_f=top", "", "auth page"},
    {"hand-made site cookie", 1, 0, "AUTHP=0123", "_f=top", "", "auth page"},
    {"old digest as site cookie", 1, 0,
     "AUTHP=98defd6ee70dfb1dea416cecdf391f58", "_f=top", "", "auth page"},
    {"site cookie passes", 1, 0, "AUTHP=%S", "_f=top", "", "top page"},
    {"no site password: everybody passes", 0, 0, "AUTHP=%S", "_f=top", "",
     "top page"},
    {"login alone does not pass the site password", 1, 0, "%L",
     "_d=app&_f=page", "", "auth page"},
    {"administrator token is no site token", 1, 1, "AUTHP=%A", "_f=top", "",
     "auth page"},
    // 5 and 6. Application pages need a user login.
    {"application page without login", 0, 0, "", "_d=app&_f=page", "",
     "login page"},
    {"application page with login", 0, 0, "%L", "_d=app&_f=page", "",
     "app page %U"},
    {"application page with both", 1, 0, "AUTHP=%S; %L", "_d=app&_f=page", "",
     "app page %U"},
    {"application page, broken login cookie", 0, 0, "LOGINP=XYZ",
     "_d=app&_f=page", "", "login page"},
    // 7. Administration pages need only the administrator password, and
    // stay closed until one is stored.
    {"administration closed without ap.txt", 0, 0, "", "_d=system&_f=page", "",
     "admin page"},
    {"administration without cookie", 0, 1, "", "_d=system&_f=page", "",
     "admin page"},
    {"administration, site token", 0, 1, "ADMINP=%S", "_d=system&_f=page", "",
     "admin page"},
    {"administration, old digest", 0, 1,
     "ADMINP=ceb8447cc4ab78d2ec34cd9f11e4bed2", "_d=system&_f=page", "",
     "admin page"},
    {"administration without user login", 0, 1, "ADMINP=%A",
     "_d=system&_f=page", "", "system page [1]"},
    {"administration, token but no ap.txt", 0, 0, "ADMINP=%A",
     "_d=system&_f=page", "", "admin page"},
    // 8. Public pages.
    {"public page", 0, 0, "", "_f=top", "", "top page"},
    {"public page ignores the administrator test", 0, 1, "", "_f=top", "",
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

std::string Hash(const char* password) {
  CQString hash;
  HashPassword(password, hash);
  return hash.GetString();
}

class GateTest : public gate_test::GateTest {
 protected:
  // Both password files with fixed hashes (a new hash would end the
  // tokens made under the old one).
  void SetUp() override {
    site_hash_ = Hash("site");
    admin_hash_ = Hash("boss");
  }
  void Passwords(int site, int admin) {
    RemoveFile((prog_ + "/auth.txt").c_str());
    RemoveFile((prog_ + "/ap.txt").c_str());
    if (site) WriteFile("auth.txt", site_hash_);
    if (admin) WriteFile("ap.txt", admin_hash_);
  }
  Response Send(const std::string& query, const std::string& body,
                const std::string& cookies = "") {
    return body.empty() ? Get(query, cookies) : Post(query, body, cookies);
  }

  std::string site_hash_;
  std::string admin_hash_;
};

TEST_F(GateTest, PageOfEachVisitor) {
  std::string login = LoginCookie();
  Passwords(1, 1);
  std::string site = SiteCookie("site").substr(6);
  std::string admin = AdminCookie("boss", "AUTHP=" + site).substr(7);
  for (const GateCase& c : kGateCases) {
    SCOPED_TRACE(c.name);
    Passwords(c.site_password, c.admin_password);
    std::string cookies = Replace(c.cookies, "%S", site);
    cookies = Replace(cookies, "%A", admin);
    cookies = Replace(cookies, "%L", login);
    std::string id = std::to_string(uid_);
    Response response =
        Send(Replace(c.query, "%U", id), Replace(c.body, "%U", id), cookies);
    EXPECT_NE(response.body.find(Replace(c.expected, "%U", id)),
              std::string::npos)
        << response.body;
  }
}

TEST_F(GateTest, SitePasswordPageGetsNoAdditionsAndGatePageSetsCookie) {
  Passwords(1, 0);
  EXPECT_EQ(Get("_f=top").body,
            "<html lang=\"ja\"><body>auth page</body></html>");
  Response gate = Post("_f=gate", "password=site");
  EXPECT_EQ(gate.body, "gate page");
  EXPECT_FALSE(gate.expires["AUTHP"]);
  EXPECT_EQ(gate.pauses, 0);
  EXPECT_EQ(gate.Cookie("AUTHP").find(site_hash_), std::string::npos);
  Response passed = Get("_f=top", "AUTHP=" + gate.Cookie("AUTHP"));
  EXPECT_NE(passed.body.find("footer"), std::string::npos) << passed.body;

  Response wrong = Post("_f=gate", "password=Site");
  EXPECT_EQ(wrong.pauses, 1);
  EXPECT_EQ(wrong.last_pause, 2000u);
  EXPECT_EQ(wrong.Cookie("AUTHP"), "<none>");
}

TEST_F(GateTest, PasswordFileIsReadUpToItsFirstLineEnd) {
  WriteFile("auth.txt", site_hash_ + "\r\nanything");
  EXPECT_NE(Get("_f=top", SiteCookie("site")).body.find("top page"),
            std::string::npos);
}

// Older sites keep MD5 digests: the right password still passes once and
// the file then holds a hash.
TEST_F(GateTest, LegacyDigestFilesPassOnceAndAreRewrittenAsHashes) {
  WriteFile("auth.txt", Digest("site"));
  WriteFile("ap.txt", Digest("boss"));
  EXPECT_NE(Post("_f=gate", "password=Site").body.find("error 311"),
            std::string::npos);
  EXPECT_EQ(dir_.Read("prog/auth.txt"), Digest("site"));
  Response site = Post("_f=gate", "password=site");
  EXPECT_EQ(site.body, "gate page");
  std::string rewritten = dir_.Read("prog/auth.txt");
  EXPECT_EQ(rewritten.rfind("$y$", 0), 0u) << rewritten;
  EXPECT_EQ(CheckPassword("site", rewritten.c_str()), kPasswordRight);
  EXPECT_NE(Get("_f=top", "AUTHP=" + site.Cookie("AUTHP")).body.find("top"),
            std::string::npos);

  Response admin =
      Post("_f=adminlogin", "password=boss", "AUTHP=" + site.Cookie("AUTHP"));
  EXPECT_EQ(admin.body, "admin [1]");
  EXPECT_EQ(CheckPassword("boss", dir_.Read("prog/ap.txt").c_str()),
            kPasswordRight);
}

TEST_F(GateTest, ConsoleRunPassesWithoutCookies) {
  Passwords(1, 1);
  tovi_test::CgiEnvironment env;
  GateSystem system;
  tovi_test::RunSystem(system, {prog_ + "/tovi", "maint_on", "busy"});
  EXPECT_EQ(dir_.Read("prog/mm.txt"), "1\r\nbusy");
}

TEST_F(GateTest, LoginValuesForTemplates) {
  Page("values",
       "[/%_LName%/|/%_LID%/|/%_LastLID%/|/%_LEMail%/|/%_LMAddress%/|"
       "/%_fgid%/|/%_dpw%/|/%_drt%/|/%_maxlen%/|/%_uc%/|/%_auth%/|/%_ap%/|"
       "/%_LExpire%/]");
  std::string login = LoginCookie();
  std::string id = std::to_string(uid_);
  EXPECT_EQ(Get("_f=values").body,
            "[|0||||0|????????????????|****************|4096|1|false|false|"
            "0]");
  Passwords(1, 1);
  EXPECT_EQ(Get("_f=values",
                SiteCookie("site") + "; " + login + "; LASTLOGINID=" + id)
                .body,
            "[Sato Ken|" + id + "|" + id +
                "|sato@x.jp||0|????????????????|****************|4096|1|"
                "true|true|0]");
}

TEST_F(GateTest, IsAdminHasNoValueForAVisitorWhoFailsTheTest) {
  Passwords(0, 1);
  Page("admin_value", "[/%_IsAdmin%/]");
  EXPECT_EQ(Get("_f=admin_value&_IsAdmin=1").body, "[]");
  Run(Request("GET", "_f=admin_value"), nullptr, [](GateSystem& system) {
    EXPECT_EQ(system.GetValue("_IsAdmin"), nullptr);
  });
  EXPECT_EQ(Get("_f=admin_value", "ADMINP=" + Digest("boss")).body, "[]");
  EXPECT_EQ(Get("_f=admin_value", AdminCookie("boss")).body, "[1]");
}

TEST_F(GateTest, AdministratorLoginPausesOnWrongPasswordAndHoldsForTheRequest) {
  // Without ap.txt no password is right.
  Response none = Post("_f=adminlogin", "password=");
  EXPECT_NE(none.body.find("error 302"), std::string::npos) << none.body;
  EXPECT_EQ(none.pauses, 1);

  Passwords(0, 1);
  Response wrong = Post("_f=adminlogin", "password=Boss");
  EXPECT_NE(wrong.body.find("error 302"), std::string::npos) << wrong.body;
  EXPECT_EQ(wrong.pauses, 1);
  EXPECT_EQ(wrong.Cookie("ADMINP"), "<none>");

  // A password in the URL is not read.
  Response url = Get("_f=adminlogin&password=boss");
  EXPECT_EQ(url.body, "admin []");
  EXPECT_EQ(url.Cookie("ADMINP"), "<none>");

  Response right = Post("_f=adminlogin", "password=boss");
  EXPECT_EQ(right.body, "admin [1]");
  EXPECT_EQ(right.pauses, 0);
  EXPECT_NE(right.Cookie("ADMINP"), "<none>");
  EXPECT_FALSE(right.expires["ADMINP"]);
}

// The tokens of "AUTHP" and "ADMINP" end with a new password, and the
// administrator's with a logout of a browser that holds one.
TEST_F(GateTest, PasswordChangeAndLogoutEndTheGateTokens) {
  Passwords(1, 1);
  std::string site = SiteCookie("site");
  std::string admin = AdminCookie("boss", site);
  Page("system/page", "system page [/%_IsAdmin%/]");
  std::string both = site + "; " + admin;
  EXPECT_NE(Get("_d=system&_f=page", both).body.find("[1]"), std::string::npos);

  Page("dologout", "/?Logout?/");
  Post("_f=dologout", "", both);
  EXPECT_NE(Get("_d=system&_f=page", both).body.find("admin page"),
            std::string::npos);
  // The site token outlives a logout.
  EXPECT_NE(Get("_f=top", site).body.find("top page"), std::string::npos);

  admin = AdminCookie("boss", site);
  both = site + "; " + admin;
  Page("system/setsite", "/?SetAuthPassword?/");
  Response changed =
      Post("_d=system&_f=setsite", "auth=1&password=new&retype=new", both);
  EXPECT_NE(changed.Location(), "") << changed.body;
  // The old site token no longer passes; the response's new one does.
  EXPECT_NE(Get("_f=top", site).body.find("auth page"), std::string::npos);
  EXPECT_NE(
      Get("_f=top", "AUTHP=" + changed.Cookie("AUTHP")).body.find("top page"),
      std::string::npos);
  // Storing the administrator password anew ends the administrator token.
  StoreAdminPassword("boss");
  EXPECT_NE(Get("_d=system&_f=page",
                "AUTHP=" + changed.Cookie("AUTHP") + "; " + admin)
                .body.find("admin page"),
            std::string::npos);
}

// A fresh site's administrator password: only with the one-time link the
// console prints, or from the console itself; a cross-site POST of the
// first visitor sets nothing.
TEST_F(GateTest, FirstAdministratorPasswordNeedsTheSetupLink) {
  // The page "admin" stands in for every administration page and carries
  // the form of the first password.
  Page("admin", "admin page/?SetAdminPassword?/");
  Response plain = Post("_d=system&_f=setadmin", "password=mine&retype=mine");
  EXPECT_NE(plain.body.find("error 314"), std::string::npos) << plain.body;
  EXPECT_FALSE(Exists("ap.txt"));

  tovi_test::CgiEnvironment env;
  GateSystem console;
  std::string link = tovi_test::RunSystem(
      console, {prog_ + "/tovi", "admin_setup", "http://site/cgi-bin/tovi"});
  const std::string prefix = "http://site/cgi-bin/tovi?_d=system&setup=";
  ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
  std::string token = link.substr(prefix.size(), 32);

  Response wrong = Post("_d=system&_f=setadmin",
                        "password=mine&retype=mine&setup=" + token + "0");
  EXPECT_NE(wrong.body.find("error 314"), std::string::npos);
  Response empty =
      Post("_d=system&_f=setadmin", "password=&retype=&setup=" + token);
  EXPECT_NE(empty.body.find("error 404"), std::string::npos);
  Response set =
      Post("_d=system&_f=setadmin", "password=mine&retype=mine&setup=" + token);
  EXPECT_NE(set.Location(), "") << set.body;
  EXPECT_EQ(CheckPassword("mine", dir_.Read("prog/ap.txt").c_str()),
            kPasswordRight);
  // The link was good once; now only the administrator changes it.
  Response again =
      Post("_d=system&_f=setadmin", "password=x&retype=x&setup=" + token);
  EXPECT_NE(again.body.find("error 313"), std::string::npos) << again.body;

  RemoveFile((prog_ + "/ap.txt").c_str());
  GateSystem typed;
  tovi_test::RunSystem(typed, {prog_ + "/tovi", "admin_password"},
                       "typed\ntyped\n");
  EXPECT_EQ(CheckPassword("typed", dir_.Read("prog/ap.txt").c_str()),
            kPasswordRight);
}

TEST_F(GateTest, SiteCookieLastsAsLongAsTheAutomaticLogin) {
  {
    user_test::UserSystem seed(db_);
    user_test::TestUserLogic logic(&seed);
    logic.SetLoginExpire(30);
    seed.EndRun();
  }
  Passwords(1, 0);
  std::string site = SiteCookie("site");
  std::string form = "uid=" + std::to_string(uid_) + "&password=secret";
  Response login = Post("_f=dologin", "autologin=1&" + form, site);
  EXPECT_EQ(login.body, "logged " + std::to_string(uid_));
  EXPECT_NE(login.Cookie("AUTHP"), "<none>");
  EXPECT_TRUE(login.expires["AUTHP"]);
  EXPECT_TRUE(login.expires["ALOGINP"]);
  EXPECT_NE(
      Get("_f=top", "AUTHP=" + login.Cookie("AUTHP")).body.find("top page"),
      std::string::npos);

  // A visitor without the site cookie gets none from the login.
  Passwords(0, 0);
  EXPECT_EQ(Post("_f=dologin", "autologin=1&" + form).Cookie("AUTHP"),
            "<none>");

  // Logout gives it back the browser session's lifetime.
  Passwords(1, 0);
  Page("dologout", "/?Logout?/still here");
  Response logout = Post("_f=dologout", "", site + "; " + LoginCookie(site));
  EXPECT_NE(logout.Cookie("AUTHP"), "<none>");
  EXPECT_FALSE(logout.expires["AUTHP"]);
  EXPECT_EQ(logout.Cookie("LOGINP"), "");
  EXPECT_EQ(logout.body, "");
  EXPECT_NE(logout.Location().find("tovi?_d=&_f="), std::string::npos);
}

// Every state-changing operation of the gate refuses a POST that is not a
// form of the site itself, before it changes anything; the administrator's
// settings also need the administrator on an administration page.
TEST_F(GateTest, OperationsRefuseForgedPostsAndVisitorsWithoutTheRight) {
  Passwords(0, 1);
  std::string admin = AdminCookie("boss");
  struct Operation {
    const char* name;
    const char* body;
    bool administrator;
  } operations[] = {
      {"Initialize", "", false},
      {"Login", "uid=%U&password=secret", false},
      {"Logout", "", false},
      {"SetAuthPassword", "auth=1&password=x&retype=x", true},
      {"SetAutoLogin", "autologin=1&expire=9", true},
      {"LoginAdmin", "password=boss", false},
      {"SetAdminPassword", "password=x&retype=x", true},
  };
  std::string id = std::to_string(uid_);
  for (const Operation& op : operations) {
    Page(std::string("op") + op.name, std::string("/?") + op.name + "?/done");
    Page(std::string("system/op") + op.name,
         std::string("/?") + op.name + "?/done");
    std::string body = Replace(op.body, "%U", id);
    for (const tovi_test::ForgedPost& forged : tovi_test::ForgedPosts()) {
      SCOPED_TRACE(std::string(op.name) + ": " + forged.what);
      tovi_test::HttpRequest http = Request(
          "POST", std::string("_d=system&_f=op") + op.name, admin, body);
      forged.forge(http);
      Response response = Run(http);
      EXPECT_NE(response.body.find("error 18"), std::string::npos)
          << response.body;
      EXPECT_EQ(response.Location(), "");
      EXPECT_EQ(response.setups, 0);
    }
    SCOPED_TRACE(op.name);
    // A visitor without the administrator's token on a public page.
    Response visitor = Post(std::string("_f=op") + op.name, body);
    EXPECT_EQ(visitor.body.find("error 313") != std::string::npos,
              op.administrator)
        << visitor.body;
  }
  // Nothing changed: the administrator password and the settings hold.
  EXPECT_EQ(CheckPassword("boss", dir_.Read("prog/ap.txt").c_str()),
            kPasswordRight);
  EXPECT_FALSE(Exists("auth.txt"));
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
