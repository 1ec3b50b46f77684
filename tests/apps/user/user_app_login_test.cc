// The user application's login: the "Login" and "Logout" operations and
// their cookies, the automatic login from "LOGINP" and "ALOGINP" (bad
// cookies ignored without a pause), the password form rule and the
// first-login mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apps/user/user_app_support.h"

namespace {

using user_app_test::Decoded;
using user_app_test::Digest;
using user_app_test::Token;

class UserAppLoginTest : public user_app_test::UserAppTest {
 protected:
  void SetUp() override {
    uid_ = AddUser("Sato", "Ken", "sato@x.jp");
    other_ = AddUser("Ito", "", "ito@x.jp");
    Commit();
    SetPassword(uid_, "secret");
    SetPassword(other_, "other");
  }
  std::string Valid() { return std::to_string(uid_) + "+" + Digest("secret"); }

  DWORD uid_ = 0;
  DWORD other_ = 0;
};

TEST_F(UserAppLoginTest, LoginSetsTheLoginAndLastLoginCookies) {
  auto request = Post("uid=" + std::to_string(uid_) + "&password=secret");
  EXPECT_EQ(request->app().Login(), 1);  // the page goes on
  EXPECT_EQ(request->app().GetLoginUserID(), uid_);
  EXPECT_TRUE(request->app().IsLoggedIn());
  EXPECT_STREQ(request->app().GetLoginUserName(), "Sato Ken");
  EXPECT_STREQ(request->app().GetLoginUserEMail(), "sato@x.jp");

  EXPECT_EQ(Decoded(request->Cookie("LOGINP")), Valid());
  EXPECT_EQ(request->CookieLifetime("LOGINP"), 0);
  EXPECT_EQ(request->Cookie("LASTLOGINID"), std::to_string(uid_));
  EXPECT_EQ(request->CookieLifetime("LASTLOGINID"), 864000);
  EXPECT_EQ(request->Cookie("ALOGINP"), "<none>");
  EXPECT_TRUE(request->system().expire_values.empty());
  EXPECT_EQ(request->logic()->pauses, 0);

  // "Login" is not limited to POST, and the last login id is read back.
  request.reset();
  auto again = Get("uid=" + std::to_string(uid_) + "&password=secret",
                   "LASTLOGINID=" + std::to_string(other_));
  EXPECT_EQ(again->app().Login(), 1);
  EXPECT_EQ(again->app().GetLoginUserID(), uid_);
  EXPECT_STREQ(again->app().GetLastLoginID(), std::to_string(other_).c_str());
}

TEST_F(UserAppLoginTest, AutomaticLoginCookieOnlyWhileExpireIsSet) {
  std::string form =
      "uid=" + std::to_string(uid_) + "&password=secret&autologin=1";
  auto off = Post(form);
  off->app().Login();
  EXPECT_EQ(off->Cookie("ALOGINP"), "<none>");
  EXPECT_TRUE(off->system().expire_values.empty());
  off.reset();

  SetExpire(30);
  auto on = Post(form);
  on->app().Login();
  EXPECT_EQ(Decoded(on->Cookie("ALOGINP")), Valid());
  EXPECT_EQ(on->CookieLifetime("ALOGINP"), 30 * 86400);
  EXPECT_EQ(on->system().expire_values, std::vector<int>{30 * 86400});
  // Without the flag no automatic-login cookie even while it is on.
  on.reset();
  auto plain = Post("uid=" + std::to_string(uid_) + "&password=secret");
  plain->app().Login();
  EXPECT_EQ(plain->Cookie("ALOGINP"), "<none>");
}

TEST_F(UserAppLoginTest, WrongLoginRaises303AfterThePauseAndSetsNothing) {
  const std::string kForms[] = {
      "uid=" + std::to_string(uid_) + "&password=Secret",
      "uid=" + std::to_string(uid_),
      "uid=999&password=secret",
      "password=secret",
  };
  for (const std::string& form : kForms) {
    auto request = Post(form);
    EXPECT_EQ(ErrorOf([&] { request->app().Login(); }), 303) << form;
    EXPECT_EQ(request->logic()->pauses, 1) << form;
    EXPECT_FALSE(request->app().IsLoggedIn()) << form;
    EXPECT_TRUE(request->CookieNames().empty()) << form;
  }
}

TEST_F(UserAppLoginTest, FirstLoginSetsTheQueryOfTheFirstLoginPage) {
  std::string form = "uid=" + std::to_string(uid_) + "&password=secret";
  auto first = Post(form);
  first->app().Login();
  EXPECT_EQ(first->Arg("_q"), "_f=first_login");
  first.reset();

  auto done =
      As(uid_, "POST", "password=????????????????&retype=****************");
  EXPECT_EQ(done->Call("SetFirstLogin"), 0);
  done->Commit();
  done.reset();

  auto later = Post(form);
  later->app().Login();
  EXPECT_EQ(later->Arg("_q"), "<none>");
}

TEST_F(UserAppLoginTest, AutoLoginFromTheCookies) {
  std::string valid = Token(Valid());
  std::string digest = Digest("secret");
  struct Case {
    const char* what;
    std::string cookies;
    INT64 expire;
    DWORD logged_in;
    bool sets_loginp;
  };
  const Case kCases[] = {
      {"session cookie", "LOGINP=" + valid, 0, uid_, false},
      {"automatic cookie while off", "ALOGINP=" + valid, 0, 0, false},
      {"automatic cookie while on", "ALOGINP=" + valid, 30, uid_, true},
      {"emptied session cookie wins", "LOGINP=; ALOGINP=" + valid, 30, 0,
       false},
      {"bad session cookie wins", "LOGINP=ABC; ALOGINP=" + valid, 30, 0, false},
      {"not a token", "LOGINP=" + std::to_string(uid_) + "+" + digest, 0, 0,
       false},
      {"user id 0", "LOGINP=" + Token("0+" + digest), 0, 0, false},
      {"user id missing", "LOGINP=" + Token("+" + digest), 0, 0, false},
      {"no plus", "LOGINP=" + Token(std::to_string(uid_) + digest), 0, 0,
       false},
      {"other digest",
       "LOGINP=" + Token(std::to_string(uid_) + "+" + Digest("other")), 0, 0,
       false},
      {"unknown user", "LOGINP=" + Token("999+" + digest), 0, 0, false},
      {"no cookie", "", 30, 0, false},
  };
  INT64 expire = -1;
  for (const Case& c : kCases) {
    if (c.expire != expire) {
      Discard();
      SetExpire(c.expire);
      expire = c.expire;
    }
    auto request = Get("", c.cookies);
    request->app().AutoLogin();
    EXPECT_EQ(request->app().GetLoginUserID(), c.logged_in) << c.what;
    EXPECT_EQ(request->logic()->pauses, 0) << c.what;
    if (c.sets_loginp) {
      EXPECT_EQ(Decoded(request->Cookie("LOGINP")), Valid()) << c.what;
      EXPECT_EQ(request->CookieLifetime("LOGINP"), 0) << c.what;
    } else {
      EXPECT_TRUE(request->CookieNames().empty()) << c.what;
    }
  }
}

TEST_F(UserAppLoginTest, LogoutOnlyByPostEmptiesTheCookies) {
  auto get = As(uid_, "GET", "");
  EXPECT_EQ(get->app().Logout(), 1);
  EXPECT_TRUE(get->app().IsLoggedIn());
  EXPECT_TRUE(get->CookieNames().empty());
  EXPECT_EQ(get->Location(), "");
  get.reset();

  auto post = As(uid_, "POST", "_rf=bye&_rd=common");
  EXPECT_EQ(post->app().Logout(), 0);
  EXPECT_FALSE(post->app().IsLoggedIn());
  EXPECT_EQ(post->CookieNames(),
            (std::vector<std::string>{"LOGINP", "ALOGINP", "ADMINP"}));
  for (const char* name : {"LOGINP", "ALOGINP", "ADMINP"}) {
    EXPECT_EQ(post->Cookie(name), "") << name;
    EXPECT_EQ(post->CookieLifetime(name), 0) << name;
  }
  EXPECT_EQ(post->system().expire_values, std::vector<int>{0});
  EXPECT_NE(post->Location(), "");
}

TEST_F(UserAppLoginTest, FormPasswordRule) {
  const char* kKeep = "????????????????";
  const char* kKeepRetype = "****************";
  struct Case {
    const char* what;
    const char* password;
    const char* retype;
    int error;
    const char* stored;  // the password whose digest is stored afterwards
  };
  const Case kCases[] = {
      {"placeholders", kKeep, kKeepRetype, 0, "secret"},
      {"retype differs in one character", "newpass", "newpasS", 301, "secret"},
      {"placeholder with another retype", kKeep, "***************", 301,
       "secret"},
      {"typed placeholder pair reversed", kKeepRetype, kKeep, 301, "secret"},
      {"new password", "newpass", "newpass", 0, "newpass"},
      {"empty password", "", "", 0, ""},
  };
  for (const Case& c : kCases) {
    SetPassword(uid_, "secret");
    auto request = Get("");
    int error = ErrorOf(
        [&] { request->app().StoreFormPassword(uid_, c.password, c.retype); });
    EXPECT_EQ(error, c.error) << c.what;
    if (error == 0) request->Commit();
    request.reset();
    EXPECT_EQ(std::string(logic_.GetPassword(uid_, 0)), Digest(c.stored))
        << c.what;
    // Nobody is logged in: no cookie is renewed.
  }
  auto unknown = Get("");
  EXPECT_EQ(ErrorOf([&] { unknown->app().StoreFormPassword(999, "a", "a"); }),
            306);
}

TEST_F(UserAppLoginTest, OwnPasswordChangeRenewsTheSessionCookieOnly) {
  auto own = As(uid_, "GET", "");
  own->app().StoreFormPassword(uid_, "fresh", "fresh");
  EXPECT_EQ(Decoded(own->Cookie("LOGINP")),
            std::to_string(uid_) + "+" + Digest("fresh"));
  EXPECT_EQ(own->Cookie("ALOGINP"), "<none>");
  own.reset();

  auto other = As(uid_, "GET", "");
  other->app().StoreFormPassword(other_, "fresh", "fresh");
  EXPECT_TRUE(other->CookieNames().empty());
}

}  // namespace
