// The gate behind the real web server: a browser-like client that keeps
// its cookies goes from the site-password page through the page "gate"
// and the login page to an application page, and a logout takes the
// login away again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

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

}  // namespace
