// The gate behind the real web server: a browser-like client that keeps
// its cookies goes from the site-password page through the page "gate"
// and the login page to an application page, and a logout takes the
// login away again; and the attacks on it, each refused: forged, altered,
// expired and ended cookies of every kind, series of wrong guesses on every
// path that checks a password, passwords in URLs, a redirect asked with
// another site's Host, and downloads of the files that must stay private.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/signed_token.h"
#include "platform/os_crypto.h"
#include "tests/common/gate_test_support.h"
#include "tests/framework/test_site.h"

namespace {

// A client that stores the cookies it is sent (for the browser session)
// and sends them back with every request.
class Browser {
 public:
  explicit Browser(TestSite* site) : site_(site) {}

  HttpResponse Get(const std::string& query) {
    return Keep(site_->Get(query, CookieHeader()));
  }
  // A form of the site (its Origin, session cookie and form token).
  HttpResponse Post(const std::string& query, const std::string& body) {
    return Keep(site_->Send(site_->FormPost(
        query, "application/x-www-form-urlencoded", body, Cookies())));
  }
  std::string Cookie(const std::string& name) const {
    auto found = jar_.find(name);
    return found != jar_.end() ? found->second : "<none>";
  }
  void SetCookie(const std::string& name, const std::string& value) {
    jar_[name] = value;
  }
  void Forget(const std::string& name) { jar_.erase(name); }

 private:
  HttpResponse Keep(const HttpResponse& response) {
    for (const std::string& line : response.Headers("Set-Cookie")) {
      size_t equal = line.find('=');
      jar_[line.substr(0, equal)] =
          line.substr(equal + 1, line.find(';') - equal - 1);
    }
    return response;
  }
  std::string Cookies() const {
    std::string text;
    for (const auto& [name, value] : jar_) {
      text += (text.empty() ? "" : "; ") + name + "=" + value;
    }
    return text;
  }
  std::string CookieHeader() const {
    return jar_.empty() ? "" : "Cookie: " + Cookies() + "\r\n";
  }

  TestSite* site_;
  std::map<std::string, std::string> jar_;
};

class GateWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Page("auth", "auth page");
    site_.Page("gate", "gate passed");
    site_.Page("login", "login page");
    site_.Page("error", "error /%_ec%/");
    site_.Page("dologin", "/?Login?/logged in /%_LID%/");
    site_.Page("logout", "/?Logout?/");
    site_.Page("app/home", "home of /%_LName%/");
    uid_ = site_.Console({"adduser", "last=Sato&email=sato@x.jp&password=pw"});
    while (!uid_.empty() && (uid_.back() == '\n' || uid_.back() == '\r')) {
      uid_.pop_back();
    }
    ASSERT_GT(atoi(uid_.c_str()), 0) << uid_;
    // An older site's file: the MD5 digest, rewritten at the first pass.
    site_.Write(site_.prog + "/auth.txt", gate_test::Digest("site"));
    site_.StartServer();
  }

  TestSite site_;
  std::string uid_;
};

TEST_F(GateWebTest, SitePasswordLoginAndLogout) {
  Browser browser(&site_);
  EXPECT_EQ(browser.Get("_d=app&_f=home").body, "auth page");

  HttpResponse wrong = browser.Post("_f=gate", "password=guess");
  EXPECT_EQ(wrong.body, "error 311");
  EXPECT_EQ(browser.Cookie("AUTHP"), "<none>");

  EXPECT_EQ(browser.Post("_f=gate", "password=site").body, "gate passed");
  std::string site = browser.Cookie("AUTHP");
  EXPECT_EQ(site.rfind("S.", 0), 0u) << site;
  EXPECT_EQ(browser.Get("_d=app&_f=home").body, "login page");

  EXPECT_EQ(browser.Post("_f=dologin", "uid=" + uid_ + "&password=pw").body,
            "logged in " + uid_);
  EXPECT_EQ(browser.Cookie("LASTLOGINID"), uid_);
  EXPECT_EQ(browser.Get("_d=app&_f=home").body, "home of Sato");

  HttpResponse logout = browser.Post("_f=logout", "_rf=bye&_rd=app");
  EXPECT_EQ(logout.status, 302);
  EXPECT_NE(logout.Header("Location").find("/cgi-bin/tovi?_d=app&_f=bye"),
            std::string::npos)
      << logout.head;
  EXPECT_EQ(browser.Cookie("LOGINP"), "");
  EXPECT_EQ(browser.Get("_d=app&_f=home").body, "login page");
  // The site password still holds.
  EXPECT_EQ(browser.Get("_d=app&_f=home").body, "login page");
}

// A site with a site password, an administrator password, a user and
// automatic login for 30 days, and a browser that has every cookie.
class GateAttackTest : public GateWebTest {
 protected:
  void SetUp() override {
    GateWebTest::SetUp();
    site_.Console({"passwords", "site=site&admin=boss&expire=30"});
    site_.Page("gate", "gate passed");
    site_.Page("adminlogin", "/?LoginAdmin?/admin [/%_IsAdmin%/]");
    site_.Page("system/home", "system home");
    site_.Page("admin", "admin page");
    site_.Page("api", "");
    site_.Page("download", "/?Download?/");
    site_.Page("changesite", "/?SetAuthPassword?/");
  }
  // Signs a token with the site's own secret, as only the program can.
  std::string Sign(char kind, DWORD uid, INT64 expiry,
                   const std::string& generation) {
    std::string secret;
    EXPECT_EQ(
        OsReadOrCreateSecret((site_.db + "/secret.key").c_str(), 32, &secret),
        0);
    CQSignedToken fields;
    fields.kind = kind;
    fields.uid = uid;
    fields.expiry = expiry;
    fields.generation = generation.c_str();
    CQString token;
    MakeSignedToken(secret, fields, token);
    return token.GetString();
  }
  // A browser with valid cookies of every kind.
  Browser LoggedIn() {
    Browser browser(&site_);
    EXPECT_EQ(browser.Post("_f=gate", "password=site").body, "gate passed");
    browser.Post("_f=dologin", "uid=" + uid_ + "&password=pw&autologin=1");
    EXPECT_EQ(browser.Post("_f=adminlogin", "password=boss").body, "admin [1]");
    return browser;
  }
  std::string Home(const std::map<std::string, std::string>& cookies) {
    std::string header = "Cookie: ";
    for (const auto& [name, value] : cookies)
      header += name + "=" + value + "; ";
    return site_.Get("_d=app&_f=home", header + "\r\n").body;
  }
  std::string System(const std::map<std::string, std::string>& cookies) {
    std::string header = "Cookie: ";
    for (const auto& [name, value] : cookies)
      header += name + "=" + value + "; ";
    return site_.Get("_d=system&_f=home", header + "\r\n").body;
  }
};

TEST_F(GateAttackTest, EveryCookieKindRefusesForgedAlteredExpiredAndEnded) {
  Browser browser = LoggedIn();
  std::map<std::string, std::string> valid;
  for (const char* name : {"AUTHP", "LOGINP", "ALOGINP", "ADMINP"}) {
    valid[name] = browser.Cookie(name);
    ASSERT_NE(valid[name], "<none>") << name;
  }
  const std::string site = valid["AUTHP"];
  EXPECT_EQ(Home({{"AUTHP", site}, {"LOGINP", valid["LOGINP"]}}),
            "home of Sato");
  EXPECT_EQ(Home({{"AUTHP", site}, {"ALOGINP", valid["ALOGINP"]}}),
            "home of Sato");
  EXPECT_EQ(System({{"AUTHP", site}, {"ADMINP", valid["ADMINP"]}}),
            "system home");
  EXPECT_EQ(Home({{"LOGINP", valid["LOGINP"]}}), "auth page");

  DWORD uid = static_cast<DWORD>(atol(uid_.c_str()));
  auto altered = [](std::string token) {
    token[token.size() / 2] = token[token.size() / 2] == '0' ? '1' : '0';
    return token;
  };
  auto generation = [](const std::string& token) {
    size_t last = token.rfind('.');
    size_t before = token.rfind('.', last - 1);
    return token.substr(before + 1, last - before - 1);
  };
  struct Kind {
    const char* cookie;
    char kind;
    DWORD uid;
  } kinds[] = {{"LOGINP", 'L', uid},
               {"ALOGINP", 'A', uid},
               {"AUTHP", 'S', 0},
               {"ADMINP", 'M', 0}};
  for (const Kind& k : kinds) {
    std::string token = valid[k.cookie];
    std::vector<std::pair<std::string, std::string>> forged = {
        {"hand-made", std::string(1, k.kind) + "." + std::to_string(k.uid) +
                          ".9999999999." + generation(token) + "." +
                          std::string(64, 'a')},
        {"altered", altered(token)},
        {"expired", Sign(k.kind, k.uid, 1000, generation(token))},
        {"old MD5 digest", gate_test::Digest(k.kind == 'M' ? "boss" : "site")},
    };
    for (const auto& [what, value] : forged) {
      SCOPED_TRACE(std::string(k.cookie) + ": " + what);
      std::map<std::string, std::string> jar = valid;
      jar[k.cookie] = value;
      if (k.kind == 'L') jar.erase("ALOGINP");
      if (k.kind == 'A') jar.erase("LOGINP");
      if (k.kind == 'M') {
        EXPECT_EQ(System(jar), "admin page");
      } else if (k.kind == 'S') {
        EXPECT_EQ(Home(jar), "auth page");
      } else {
        EXPECT_EQ(Home(jar), "login page");
      }
    }
  }
  std::filesystem::remove_all(site_.db + "/attempts");

  // A logout ends the user's tokens and the administrator's, in every
  // browser; the site token lasts.
  browser.Post("_f=logout", "");
  EXPECT_EQ(Home({{"AUTHP", site}, {"LOGINP", valid["LOGINP"]}}), "login page");
  EXPECT_EQ(Home({{"AUTHP", site}, {"ALOGINP", valid["ALOGINP"]}}),
            "login page");
  EXPECT_EQ(System({{"AUTHP", site}, {"ADMINP", valid["ADMINP"]}}),
            "admin page");

  // A new password ends every token made before it.
  Browser again = LoggedIn();
  std::map<std::string, std::string> before;
  for (const char* name : {"AUTHP", "LOGINP", "ALOGINP", "ADMINP"}) {
    before[name] = again.Cookie(name);
  }
  site_.Console(
      {"passwords", "site=site2&admin=boss2&uid=" + uid_ + "&password=pw2"});
  EXPECT_EQ(Home({{"AUTHP", before["AUTHP"]}}), "auth page");
  site_.Console({"passwords", "site=site"});
  Browser fresh(&site_);
  fresh.Post("_f=gate", "password=site");
  std::string now_site = fresh.Cookie("AUTHP");
  EXPECT_EQ(Home({{"AUTHP", now_site}, {"LOGINP", before["LOGINP"]}}),
            "login page");
  EXPECT_EQ(Home({{"AUTHP", now_site}, {"ALOGINP", before["ALOGINP"]}}),
            "login page");
  EXPECT_EQ(System({{"AUTHP", now_site}, {"ADMINP", before["ADMINP"]}}),
            "admin page");
}

// 50 wrong guesses on each path that checks a password: after 10
// failures from the address every further try is refused (error 312),
// the right password too. (The pause that grows with every failure is
// left out of this test program; the in-process tests count it.)
TEST_F(GateAttackTest, FiftyWrongGuessesOnEveryPathAreRefused) {
  struct Path {
    const char* what;
    std::string query;
    std::string guess;
    std::string right;
    const char* wrong_answer;
  } paths[] = {
      {"login form", "_f=dologin", "uid=" + uid_ + "&password=guess",
       "uid=" + uid_ + "&password=pw", "error 303"},
      {"site password page", "_f=gate", "password=guess", "password=site",
       "error 311"},
      {"administrator password", "_f=adminlogin", "password=guess",
       "password=boss", "error 302"},
      {"api page, site password", "_f=api", "command=x&auth=guess",
       "command=x&auth=site", "error 311"},
      {"api page, user login", "_f=api",
       "command=x&auth=site&uid=" + uid_ + "&password=guess",
       "command=x&auth=site&uid=" + uid_ + "&password=pw", "error 303"},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    std::filesystem::remove_all(site_.db + "/attempts");
    Browser browser(&site_);
    if (path.query != "_f=gate" && path.query != "_f=api") {
      browser.Post("_f=gate", "password=site");
    }
    int wrong = 0, refused = 0;
    for (int i = 0; i < 50; ++i) {
      std::string body = browser.Post(path.query, path.guess).body;
      if (body.find(path.wrong_answer) != std::string::npos) ++wrong;
      if (body.find("error 312") != std::string::npos) ++refused;
    }
    EXPECT_EQ(wrong, 10);
    EXPECT_EQ(refused, 40);
    EXPECT_NE(browser.Post(path.query, path.right).body.find("error 312"),
              std::string::npos);
  }

  // Guessing through the login cookie: every forged token counts against
  // the address, which is then refused on the login form as well.
  std::filesystem::remove_all(site_.db + "/attempts");
  Browser guesser(&site_);
  guesser.Post("_f=gate", "password=site");
  for (int i = 0; i < 50; ++i) {
    guesser.SetCookie("LOGINP", "L." + uid_ + ".9999999999.0." +
                                    std::string(63, 'a') +
                                    std::to_string(i % 10));
    EXPECT_EQ(guesser.Get("_d=app&_f=home").body, "login page");
  }
  guesser.Forget("LOGINP");
  EXPECT_NE(guesser.Post("_f=dologin", "uid=" + uid_ + "&password=pw")
                .body.find("error 312"),
            std::string::npos);
}

TEST_F(GateAttackTest, PasswordsInUrlsLogNobodyIn) {
  Browser browser(&site_);
  EXPECT_NE(browser.Get("_f=gate&password=site").body.find("error 311"),
            std::string::npos);
  EXPECT_EQ(browser.Cookie("AUTHP"), "<none>");
  browser.Post("_f=gate", "password=site");
  EXPECT_EQ(browser.Get("_f=dologin&uid=" + uid_ + "&password=pw").body,
            "logged in 0");
  EXPECT_EQ(browser.Cookie("LOGINP"), "<none>");
  EXPECT_EQ(browser.Get("_f=adminlogin&password=boss").body, "admin []");
  EXPECT_EQ(browser.Cookie("ADMINP"), "<none>");
  // Credentials of the api page in the query of a POST are not read.
  EXPECT_NE(
      browser.Post("_f=api&auth=site&uid=" + uid_ + "&password=pw", "command=x")
          .body.find("error 303"),
      std::string::npos);
}

// A redirect names the site's own path, whatever Host the request gave.
TEST_F(GateAttackTest, RedirectIgnoresTheHostOfAnotherSite) {
  Browser browser = LoggedIn();
  std::string cookies = "AUTHP=" + browser.Cookie("AUTHP") +
                        "; LOGINP=" + browser.Cookie("LOGINP");
  std::string form = "_rf=bye&_rd=app&_csrf=" + site_.FormToken();
  HttpResponse response = site_.Send(
      "POST /cgi-bin/tovi?_f=logout HTTP/1.0\r\nHost: evil.example\r\n"
      "Origin: http://evil.example\r\nCookie: " +
      cookies + "; SESSIONP=" + TestSite::kSession +
      "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(form.size()) + "\r\n\r\n" + form);
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.Header("Location"), "/cgi-bin/tovi?_d=app&_f=bye");
}

// The files that hold secrets, logs, imports or data are never served:
// neither by their URL nor through "Download"; a stored HTML file comes as
// an attachment that no browser runs.
TEST_F(GateAttackTest, PrivateFilesAreNeverDownloaded) {
  site_.Write(site_.prog + "/smtp.key", std::string(64, '7'));
  std::filesystem::create_directories(site_.file + "/user");
  std::filesystem::create_directories(site_.file + "/download");
  std::filesystem::create_directories(site_.db + "/log");
  site_.Write(site_.file + "/user/user.csv", "Sato,,s@x.jp,,,,,secret");
  site_.Write(site_.file + "/e20260101.log", "old log");
  site_.Write(site_.db + "/log/e20260101.log", "log");
  site_.Write(site_.file + "/download/page.html", "<script>x</script>");
  site_.Write(site_.file + "/download/ok.txt", "public");
  Browser browser(&site_);
  browser.Post("_f=gate", "password=site");
  struct Case {
    const char* query;
  } refused[] = {
      {"id=e20260101.log"},           {"id=e20260101.log&_sd=../db/log"},
      {"id=user.csv&_sd=user"},       {"id=ap.txt&_sd=.."},
      {"id=smtp.key&_sd=.."},         {"id=secret.key&_sd=../db"},
      {"id=user.dbf&_sd=../db/user"}, {"id=..%2Fap.txt"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.query);
    HttpResponse response = browser.Get(std::string("_f=download&") + c.query);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.Header("Content-Disposition"), "");
  }
  EXPECT_EQ(browser.Get("_f=download&_sd=download&id=ok.txt").body, "public");
  HttpResponse html = browser.Get("_f=download&_sd=download&id=page.html");
  EXPECT_EQ(html.Header("Content-Type"), "application/octet-stream");
  EXPECT_NE(html.Header("Content-Disposition").find("attachment"),
            std::string::npos);
  EXPECT_EQ(html.Header("X-Content-Type-Options"), "nosniff");

  for (const char* url :
       {"/cgi-bin/ap.txt", "/cgi-bin/auth.txt", "/cgi-bin/smtp.key",
        "/cgi-bin/db/secret.key", "/cgi-bin/db/log/e20260101.log",
        "/cgi-bin/db/user/user.dbf", "/cgi-bin/file/user/user.csv"}) {
    SCOPED_TRACE(url);
    HttpResponse direct = site_.Send(std::string("GET ") + url +
                                     " HTTP/1.0\r\n" + site_.Host() + "\r\n");
    EXPECT_TRUE(direct.status == 403 || direct.status == 404) << direct.status;
  }
}

}  // namespace
