// The user application's login: the "Login" and "Logout" operations and
// their cookies, the automatic login from the signed tokens of "LOGINP"
// and "ALOGINP" (every forged, altered, expired or ended token refused),
// the failure counts of wrong passwords, the legacy MD5 store, the
// password form rule and the first-login mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/password_hash.h"
#include "tests/apps/user/user_app_support.h"

namespace {

using user_app_test::Digest;

// Fixture with two committed accounts. Each request runs in its own system over the same database
// directory, so what a request changes reaches the next one only through its Commit. The tests
// destroy a request before the fixture or another request opens the databases again.
class UserAppLoginTest : public user_app_test::UserAppTest {
 protected:
  // The users are committed before their passwords are set; SetPassword commits by itself, so
  // every test starts with nothing pending.
  void SetUp() override {
    uid_ = AddUser("Sato", "Ken", "sato@x.jp");
    other_ = AddUser("Ito", "", "ito@x.jp");
    Commit();
    SetPassword(uid_, "secret");
    SetPassword(other_, "other");
  }
  // The password goes in unescaped, so pass only characters that have no meaning in a form. The
  // same text serves as a POST body or as a URL query.
  std::string Form(const char* password) {
    return "uid=" + std::to_string(uid_) + "&password=" + password;
  }
  // The user logged in by the token alone.
  DWORD LoggedInBy(const std::string& cookies) {
    // The query is empty, so only the cookies can log in. The result is 0 when the token is
    // refused, and the request ends without a commit.
    auto request = Get("", cookies);
    request->app().AutoLogin();
    return request->app().GetLoginUserID();
  }
  // Checks a password against the committed store. The result tells a current hash
  // (kPasswordRight) from an old digest (kPasswordRightLegacy). Discard then closes the databases
  // that logic_ opened for the read.
  int Stored(DWORD uid, const char* password) {
    int match = CheckPassword(password, logic_.GetPassword(uid, 0));
    Discard();
    return match;
  }

  DWORD uid_ = 0;
  DWORD other_ = 0;
};

TEST_F(UserAppLoginTest, LoginSetsTheLoginAndLastLoginCookies) {
  auto request = Post(Form("secret"));
  EXPECT_EQ(request->app().Login(), 1);  // the page goes on
  EXPECT_EQ(request->app().GetLoginUserID(), uid_);
  EXPECT_STREQ(request->app().GetLoginUserName(), "Sato Ken");
  std::string token = request->Cookie("LOGINP");
  EXPECT_EQ(request->CookieLifetime("LOGINP"), 0);
  EXPECT_EQ(token.find("secret"), std::string::npos);
  EXPECT_EQ(request->Cookie("LASTLOGINID"), std::to_string(uid_));
  // 864000 seconds is 10 * 86400, ten days, whereas LOGINP above has lifetime 0.
  EXPECT_EQ(request->CookieLifetime("LASTLOGINID"), 864000);
  EXPECT_EQ(request->Cookie("ALOGINP"), "<none>");
  EXPECT_EQ(request->logic()->pauses, 0);
  request->Commit();
  request.reset();
  EXPECT_EQ(LoggedInBy("LOGINP=" + token), uid_);
}

// Credentials travel only in the body of a POST.
TEST_F(UserAppLoginTest, APasswordInTheUrlLogsNobodyIn) {
  // A GET with the right password is no failed login: Login returns 1 without raising, and no
  // cookie is set.
  auto get = Get(Form("secret"));
  EXPECT_EQ(get->app().Login(), 1);
  EXPECT_FALSE(get->app().IsLoggedIn());
  EXPECT_TRUE(get->CookieNames().empty());
  get.reset();

  // Here the credentials sit in the URL of a real POST whose body holds only x=1. The login fails
  // with 303, the code of a wrong password.
  tovi_test::HttpRequest mixed =
      tovi_test::HttpRequest::Form("POST", "x=1", Form("secret"));
  // Built directly because Post takes no query. This skips the Discard in Start, which the Get
  // above has already run.
  auto post = std::make_unique<user_app_test::Request>(dir_.path(), mixed);
  EXPECT_EQ(ErrorOf([&] { post->app().Login(); }), 303);
  EXPECT_FALSE(post->app().IsLoggedIn());
}

// The form asks for automatic login both times; only the stored number of days decides whether
// ALOGINP is issued.
TEST_F(UserAppLoginTest, AutomaticLoginCookieOnlyWhileExpireIsSet) {
  std::string form = Form("secret") + "&autologin=1";
  auto off = Post(form);
  off->app().Login();
  EXPECT_EQ(off->Cookie("ALOGINP"), "<none>");
  off.reset();

  SetExpire(30);
  auto on = Post(form);
  on->app().Login();
  std::string automatic = on->Cookie("ALOGINP");
  EXPECT_EQ(on->CookieLifetime("ALOGINP"), 30 * 86400);
  // The cookie lifetime, 30 * 86400 = 2592000 seconds, is also handed to the system once as
  // "_AExpire".
  EXPECT_EQ(on->system().expire_values, std::vector<int>{30 * 86400});
  on->Commit();
  on.reset();
  EXPECT_EQ(LoggedInBy("ALOGINP=" + automatic), uid_);
  // The automatic token is no session token, nor the other way round.
  EXPECT_EQ(LoggedInBy("LOGINP=" + automatic), 0u);
}

TEST_F(UserAppLoginTest, WrongLoginRaises303AfterAGrowingPauseThenRefuses) {
  // In order: wrong letter case, no password field, an empty password, an unknown user, no user at
  // all. All must fail alike with 303, so the answer does not tell which part was wrong.
  const std::string kForms[] = {
      Form("Secret"),    "uid=" + std::to_string(uid_),
      Form(""),          "uid=999&password=secret",
      "password=secret",
  };
  // Each failure is counted for the account and the client address; the
  // pause doubles with the address's failures (at most 30 s).
  std::vector<DWORD> lengths;
  // No request here is committed, yet the pauses grow from one to the next: the failure count has
  // to outlast a failed run.
  for (const std::string& form : kForms) {
    auto request = Post(form);
    EXPECT_EQ(ErrorOf([&] { request->app().Login(); }), 303) << form;
    EXPECT_EQ(request->logic()->pauses, 1) << form;
    lengths.push_back(request->logic()->pause_lengths.at(0));
    EXPECT_FALSE(request->app().IsLoggedIn()) << form;
    EXPECT_TRUE(request->CookieNames().empty()) << form;
  }
  // The pause starts at 2000 ms and doubles: 2000, 4000, 8000, 16000. The fifth would be 32000 and
  // is cut to 30000.
  EXPECT_EQ(lengths, (std::vector<DWORD>{2000, 4000, 8000, 16000, 30000}));
  // 50 more guesses: 5 answered after the longest pause, then the address
  // has 10 failures and every further try is refused at once.
  lengths.clear();
  int refused = 0;
  for (int i = 0; i < 50; ++i) {
    auto request = Post(Form("guess"));
    int error = ErrorOf([&] { request->app().Login(); });
    EXPECT_TRUE(error == 303 || error == 312) << i;
    if (error == 312) ++refused;
    // A try refused with 312 must add no pause; otherwise the list would hold more than the five
    // entries expected below.
    for (DWORD length : request->logic()->pause_lengths) {
      lengths.push_back(length);
    }
  }
  EXPECT_EQ(lengths, std::vector<DWORD>(5, 30000));
  // Five failures came from the forms above and five from this loop, which makes 10; the other 50
  // - 5 = 45 tries are refused.
  EXPECT_EQ(refused, 45);
  // Even the right password is refused while the window lasts.
  auto right = Post(Form("secret"));
  EXPECT_EQ(ErrorOf([&] { right->app().Login(); }), 312);
}

TEST_F(UserAppLoginTest, LegacyDigestLogsInOnceAndIsReplacedByAHash) {
  SetLegacyPassword(uid_, "secret");
  EXPECT_EQ(Stored(uid_, "secret"), kPasswordRightLegacy);
  auto request = Post(Form("secret"));
  request->app().Login();
  EXPECT_EQ(request->app().GetLoginUserID(), uid_);
  // The login itself replaces the digest, so the new hash is in the store only after this commit.
  request->Commit();
  request.reset();
  EXPECT_EQ(Stored(uid_, "secret"), kPasswordRight);
  // rfind with position 0 can match only at the start, so this tests the prefix of the stored
  // hash.
  EXPECT_EQ(std::string(logic_.GetPassword(uid_, 0)).rfind("$y$", 0), 0u);
}

TEST_F(UserAppLoginTest, FirstLoginSetsTheQueryOfTheFirstLoginPage) {
  auto first = Post(Form("secret"));
  first->app().Login();
  EXPECT_EQ(first->Arg("_q"), "_f=first_login");
  first.reset();

  // This pair of placeholders means "keep the password", so the first-login page is completed
  // while "secret" stays valid for the login below.
  auto done =
      As(uid_, "POST", "password=????????????????&retype=****************");
  EXPECT_EQ(done->Call("SetFirstLogin"), 0);
  done->Commit();
  done.reset();

  auto later = Post(Form("secret"));
  later->app().Login();
  EXPECT_EQ(later->Arg("_q"), "<none>");
  later.reset();
  // The first-login page no longer sets a password.
  auto again = As(uid_, "POST", "password=new&retype=new");
  EXPECT_EQ(ErrorOf([&] { again->Call("SetFirstLogin"); }), 401);
}

TEST_F(UserAppLoginTest, OnlyValidTokensLogIn) {
  SetExpire(30);
  std::string session = LoginToken(uid_);
  std::string automatic = LoginToken(uid_, kAutoLoginTokenKind, 30 * 86400);
  // A lifetime of -1 puts the end one second before the start of the request that issued the
  // token.
  std::string expired = LoginToken(uid_, kLoginTokenKind, -1);
  std::string altered = session;
  // Index 2 is the first digit of the user id, after the kind and a dot as in the hand-made token
  // below. Choosing between '1' and '2' guarantees a real change.
  altered[2] = altered[2] == '1' ? '2' : '1';  // another user id
  std::string other_mac = session;
  other_mac.back() = other_mac.back() == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    std::string cookies;
    DWORD logged_in;
    bool sets_loginp;
  };
  // An automatic token also yields a fresh LOGINP. An empty LOGINP, which is what Logout leaves,
  // still counts as present and keeps ALOGINP from being tried.
  const Case kCases[] = {
      {"session token", "LOGINP=" + session, uid_, false},
      {"automatic token", "ALOGINP=" + automatic, uid_, true},
      {"emptied session cookie wins", "LOGINP=; ALOGINP=" + automatic, 0,
       false},
      {"expired", "LOGINP=" + expired, 0, false},
      {"user id altered", "LOGINP=" + altered, 0, false},
      {"mac altered", "LOGINP=" + other_mac, 0, false},
      {"hand-made", "LOGINP=L." + std::to_string(uid_) + ".9999999999.0.00", 0,
       false},
      {"old reversible coding", "LOGINP=ABCDEFGH", 0, false},
      {"no cookie", "", 0, false},
  };
  for (const Case& c : kCases) {
    auto request = Get("", c.cookies);
    request->app().AutoLogin();
    EXPECT_EQ(request->app().GetLoginUserID(), c.logged_in) << c.what;
    if (c.sets_loginp) {
      EXPECT_NE(request->Cookie("LOGINP"), "<none>") << c.what;
    } else {
      // A refused token is ignored silently: no cookie is set, not even one to clear it.
      EXPECT_TRUE(request->CookieNames().empty()) << c.what;
    }
  }
}

TEST_F(UserAppLoginTest, LogoutAndPasswordChangeEndEveryEarlierToken) {
  // This copy stays in the test while Logout empties the cookies, so its later refusal must come
  // from the stored state, not from a missing cookie.
  std::string before = LoginToken(uid_);
  auto post = As(uid_, "POST", "_rf=bye&_rd=common");
  EXPECT_EQ(post->app().Logout(), 0);
  EXPECT_FALSE(post->app().IsLoggedIn());
  EXPECT_EQ(post->CookieNames(),
            (std::vector<std::string>{"LOGINP", "ALOGINP", "ADMINP"}));
  for (const char* name : {"LOGINP", "ALOGINP", "ADMINP"}) {
    EXPECT_EQ(post->Cookie(name), "") << name;
  }
  EXPECT_EQ(post->system().expire_values, std::vector<int>{0});
  post->Commit();
  post.reset();
  EXPECT_EQ(LoggedInBy("LOGINP=" + before), 0u);

  // A token issued after the logout works again; only the earlier ones are ended.
  std::string current = LoginToken(uid_);
  EXPECT_EQ(LoggedInBy("LOGINP=" + current), uid_);
  // The password is changed in the request of another user, and that too ends the tokens of the
  // account concerned.
  auto other = As(other_, "GET", "");
  other->app().StoreFormPassword(uid_, "changed", "changed");
  other->Commit();
  other.reset();
  EXPECT_EQ(LoggedInBy("LOGINP=" + current), 0u);
}

TEST_F(UserAppLoginTest, LogoutOnlyByPost) {
  auto get = As(uid_, "GET", "");
  // The return value is 1 here and 0 for the POST above. A GET leaves the login, the cookies and
  // the location untouched, so following a link cannot log a user out.
  EXPECT_EQ(get->app().Logout(), 1);
  EXPECT_TRUE(get->app().IsLoggedIn());
  EXPECT_TRUE(get->CookieNames().empty());
  EXPECT_EQ(get->Location(), "");
}

TEST_F(UserAppLoginTest, FormPasswordRule) {
  // The two placeholders differ from each other, so the pair has to be recognised as such before
  // the usual comparison of password and retype. A retype one asterisk short, or the pair swapped,
  // is an ordinary mismatch (301).
  const char* kKeep = "????????????????";
  const char* kKeepRetype = "****************";
  struct Case {
    const char* what;
    const char* password;
    const char* retype;
    int error;
    const char* stored;  // the password that logs in afterwards
  };
  const Case kCases[] = {
      {"placeholders", kKeep, kKeepRetype, 0, "secret"},
      {"retype differs in one character", "newpass", "newpasS", 301, "secret"},
      {"placeholder with another retype", kKeep, "***************", 301,
       "secret"},
      {"typed placeholder pair reversed", kKeepRetype, kKeep, 301, "secret"},
      {"new password", "newpass", "newpass", 0, "newpass"},
  };
  for (const Case& c : kCases) {
    // Puts the password back for each case, so that "secret" found afterwards shows that the case
    // itself changed nothing.
    SetPassword(uid_, "secret");
    auto request = Get("");
    int error = ErrorOf(
        [&] { request->app().StoreFormPassword(uid_, c.password, c.retype); });
    EXPECT_EQ(error, c.error) << c.what;
    if (error == 0) request->Commit();
    request.reset();
    EXPECT_EQ(Stored(uid_, c.stored), kPasswordRight) << c.what;
  }
  // An empty password leaves an account that nobody can enter.
  auto empty = Get("");
  empty->app().StoreFormPassword(uid_, "", "");
  empty->Commit();
  empty.reset();
  EXPECT_STREQ(logic_.GetPassword(uid_, 0), "");
  Discard();
  auto login = Post(Form(""));
  // The empty password typed here equals the stored one, but must not count as a match.
  EXPECT_EQ(ErrorOf([&] { login->app().Login(); }), 303);
  login.reset();

  auto unknown = Get("");
  EXPECT_EQ(ErrorOf([&] { unknown->app().StoreFormPassword(999, "a", "a"); }),
            306);
}

TEST_F(UserAppLoginTest, OwnPasswordChangeNeedsTheCurrentPassword) {
  auto wrong = As(uid_, "POST",
                  "email=sato@x.jp&password=fresh&retype=fresh&current=bad");
  EXPECT_EQ(ErrorOf([&] { wrong->Call("SetLoginUser"); }), 303);
  wrong.reset();
  EXPECT_EQ(Stored(uid_, "secret"), kPasswordRight);

  auto own = As(uid_, "POST",
                "email=sato@x.jp&password=fresh&retype=fresh&current=secret");
  EXPECT_EQ(own->Call("SetLoginUser"), 0);
  // A password change ends earlier tokens, so the request issues a new LOGINP to keep its own user
  // logged in. No ALOGINP is added.
  std::string renewed = own->Cookie("LOGINP");
  EXPECT_EQ(own->Cookie("ALOGINP"), "<none>");
  own->Commit();
  own.reset();
  EXPECT_EQ(Stored(uid_, "fresh"), kPasswordRight);
  EXPECT_EQ(LoggedInBy("LOGINP=" + renewed), uid_);

  // The profile alone needs no password.
  auto profile = As(uid_, "POST",
                    "email=sato@x.jp&password=????????????????"
                    "&retype=****************");
  EXPECT_EQ(profile->Call("SetLoginUser"), 0);
}

}  // namespace
