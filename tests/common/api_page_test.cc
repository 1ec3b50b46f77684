// The machine answer page "api": its answers, and the gate's checks that
// stop a command from running.
#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "tests/common/gate_test_support.h"

namespace {

using gate_test::Digest;
using gate_test::Response;

// Adds the user's login arguments to the gate fixture, whose responses also count the commands run
// and the pauses taken.
class ApiPageTest : public gate_test::GateTest {
 protected:
  // The leading '&' lets this follow other arguments; a body that starts with it drops that
  // character with substr(1).
  std::string Login() {
    return "&uid=" + std::to_string(uid_) + "&password=secret";
  }
};

// Both a missing and an unknown command answer 702, but the unknown one counts as a command run
// and the missing one does not.
TEST_F(ApiPageTest, Answers) {
  struct Case {
    const char* name;
    const char* method;
    std::string body;
    const char* answer;
    int commands;  // commands run
  } cases[] = {
      {"GET with a valid command", "GET", "command=ping" + Login(), "error 701",
       0},
      {"POST without command", "POST", Login().substr(1), "error 702", 0},
      {"unknown command", "POST", "command=nothing" + Login(), "error 702", 1},
      {"failed command with its own answer", "POST", "command=own" + Login(),
       "error 1202\n(1) 404", 1},
      {"success", "POST", "command=ping" + Login(), "success", 1},
      {"no login", "POST", "command=ping", "error 303", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string method(c.method);
    // A GET carries everything in the query string; a POST keeps only the page name there and
    // sends the rest as its body.
    Response response =
        method == "GET" ? Get("_f=api&" + c.body) : Post("_f=api", c.body);
    EXPECT_EQ(response.body, c.answer);
    EXPECT_EQ(response.commands, c.commands);
    EXPECT_NE(response.head.find("Content-Type: text/html"), std::string::npos);
  }
}

TEST_F(ApiPageTest, SitePasswordInClearOrByCookie) {
  WriteFile("auth.txt", Digest("site"));
  // The capital S alone makes the password wrong, and the correct user login does not help.
  Response wrong = Post("_f=api", "auth=Site&command=ping" + Login());
  EXPECT_EQ(wrong.body, "error 311");
  EXPECT_EQ(wrong.pauses, 1);
  EXPECT_EQ(wrong.commands, 0);

  Response right = Post("_f=api", "auth=site&command=ping" + Login());
  EXPECT_EQ(right.body, "success");
  EXPECT_EQ(right.pauses, 0);

  // No auth argument is sent, so the cookie alone has to satisfy the site password check.
  Response cookie =
      Post("_f=api", "command=ping" + Login(), SiteCookie("site"));
  EXPECT_EQ(cookie.body, "success");
}

TEST_F(ApiPageTest, FailedUserLoginStopsTheCommand) {
  WriteFile("auth.txt", Digest("site"));
  // The site password is right, so the request gets as far as the user check, whose pauses are
  // counted apart from the site's.
  Response response =
      Post("_f=api", "auth=site&command=ping&uid=" + std::to_string(uid_) +
                         "&password=x");
  EXPECT_EQ(response.body, "error 303");
  EXPECT_EQ(response.user_pauses, 1);
  EXPECT_EQ(response.commands, 0);
}

TEST_F(ApiPageTest, ErrorTextFollowsOnTheNextLine) {
  WriteFile("auth.txt", Digest("site"));
  // Another process holds the password file while it writes it.
  CQFile holder;
  // The exclusive share lasts until holder is destroyed at the end of the test, so the file is
  // still locked during the request.
  ASSERT_TRUE(holder.Open((prog_ + "/auth.txt").c_str(),
                          CQFile::modeReadWrite | CQFile::shareExclusive));
  Response response = Post("_f=api", "auth=site&command=ping" + Login());
  EXPECT_EQ(response.body, "error 3\n" + prog_ + "/auth.txt");
  EXPECT_EQ(response.commands, 0);
}

TEST_F(ApiPageTest, OnlyTheExactNameIsTheApiPage) {
  Response response = Post("_f=API", "command=ping" + Login());
  EXPECT_NE(response.body.find("error 11"), std::string::npos) << response.body;
  EXPECT_EQ(response.commands, 0);
}

}  // namespace
