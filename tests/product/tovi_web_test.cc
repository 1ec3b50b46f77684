// The program "tovi" itself behind lighttpd: a fresh site's first page
// and the machine answers of the page "api".
#include <gtest/gtest.h>

#include <string>

#include "apps/project/ja_texts.h"
#include "tests/framework/test_site.h"
#include "tests/product/product_site.h"

namespace {

using product_test::SiteSetup;

// The bodies below are written already encoded for this type, with %0D%0A as the line break inside
// the import data.
constexpr char kForm[] = "application/x-www-form-urlencoded";

TEST(ToviWebTest, AFreshSiteServesItsFirstPublicPage) {
  TestSite site;
  site.Page("hello", "hello /%_LID%/");
  site.StartServer();
  HttpResponse response = site.Get("_f=hello");
  EXPECT_EQ(response.status, 200) << response.head;
  EXPECT_EQ(response.body, "hello 0");
  EXPECT_TRUE(TestSite::Exists(site.db + "/user/user.dbf"));
  EXPECT_TRUE(TestSite::Exists(site.db + "/setup.txt"));
}

TEST(ToviWebTest, TheApiPageAnswersCommandsAndTheirErrors) {
  TestSite site;
  std::string login;
  {
    // The inner scope destroys the setup object before StartServer(), so the server starts only
    // after the user and the site password are in place.
    SiteSetup setup(site.prog + "/tovi");
    login = "uid=" + std::to_string(setup.AddUser("Sato", "pw"));
    setup.SetSitePassword("site");
  }
  site.StartServer();
  struct Case {
    std::string body;
    std::string answer;
  };
  const Case cases[] = {
      {"command=report&auth=site&" + login + "&password=pw", "success"},
      {"auth=site&" + login + "&password=pw", "error 702"},
      {"command=report&auth=wrong&" + login + "&password=pw", "error 311"},
      {"command=report&auth=site&" + login + "&password=wrong", "error 303"},
      {"command=import&auth=site&" + login +
           "&password=pw&data=P1,One%0D%0A,Two%0D%0A",
       std::string("error 1202\n(2) 404 ") + kProjectCodeLabel},
  };
  for (const Case& c : cases) {
    HttpResponse response = site.Post("_f=api", kForm, c.body);
    // Refused commands also answer with status 200; only the body tells success from error.
    EXPECT_EQ(response.status, 200) << c.body;
    EXPECT_EQ(response.body, c.answer) << c.body;
  }
  // These are the parameters of the successful row, so error 701 comes from sending them by GET.
  HttpResponse get =
      site.Get("_f=api&command=report&auth=site&" + login + "&password=pw");
  EXPECT_EQ(get.body, "error 701");
}

}  // namespace
