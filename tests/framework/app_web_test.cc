// The application base behind the real web server: the demonstration
// program (tests/framework/app_demo) with its two applications, served by
// lighttpd, reads typed arguments, writes view values that a page's script
// reads, changes data only on a POST and then redirects to its return page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/framework/app_script_reader.h"
#include "tests/framework/test_site.h"

namespace {

using tovi_test::HtmlDecode;
using tovi_test::Lower;
using tovi_test::ScriptLiteralReader;

// Form URL encoding of every byte but letters and digits.
std::string Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The texts a user may type that try to leave their string or the script.
const char kHostileTitle[] =
    "</script><script>alert('x')</script> it's \\ \"q\" \x95\x5c\r\nend";
const char kHostileTag[] = "'+alert(1)+'";

class AppWebTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new TestSite();
    // The site runs the demonstration program under the name "tovi".
    std::string program = site_->prog + "/tovi";
    unlink(program.c_str());
    ASSERT_EQ(symlink(TOVI_APP_DEMO, program.c_str()), 0);
    site_->Page("error", "error=/%_ec%/");
    site_->Page("notes/save", "before|/?Notes.Save?/|after");
    site_->Page("notes/show",
                "<html><body><script>var note = /?&Notes.View?/;</script>"
                "</body></html>");
    site_->Page("echo/args", "<script>var a = /?&Echo.Args?/;</script>");
    site_->Page("echo/home", "/?Echo.Home?/stayed");
    site_->Page("common/both",
                "/?&Echo.Args?/|/?&Notes.View?/|/?notes.NoSuchOp?/|"
                "/?Nobody.Op?/|end");
    site_->StartServer();
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(site_->port, 0); }

  // The object literal assigned by "var NAME = " in the page's script,
  // checked to be the only script block and read like a browser does.
  static std::vector<std::string> ScriptStrings(const std::string& body,
                                                const std::string& name,
                                                std::string* shape) {
    std::string lower = Lower(body);
    size_t open = lower.find("<script>");
    size_t close = lower.find("</script");
    EXPECT_NE(open, std::string::npos);
    EXPECT_EQ(lower.find("<script", open + 1), std::string::npos) << body;
    EXPECT_EQ(lower.find("</script", close + 1), std::string::npos) << body;
    std::string head = "<script>var " + name + " = ";
    EXPECT_EQ(body.compare(open, head.size(), head), 0) << body;
    EXPECT_EQ(body.compare(close - 1, 1, ";"), 0) << body;
    std::string literal =
        body.substr(open + head.size(), close - 1 - open - head.size());
    std::vector<std::string> strings;
    EXPECT_TRUE(ScriptLiteralReader(literal).Read(&strings, shape)) << literal;
    return strings;
  }

  static TestSite* site_;
};

TestSite* AppWebTest::site_ = nullptr;

TEST_F(AppWebTest, TwoApplicationsAnswerByName) {
  HttpResponse page = site_->Get("_d=common&_f=both&_nn=1&n=5");
  EXPECT_EQ(page.status, 200);
  // Echo's view, Notes' view (nothing stored yet), then nothing for an
  // unknown operation or application, and the page goes on.
  EXPECT_EQ(page.body,
            "{ n:'5', dw:'7', big:'0', text:'', ymd:[ '-1', '-1', '-1' ], "
            "ids:[  ] }|{  }|||end");
}

TEST_F(AppWebTest, TypedArgumentsReachThePageScript) {
  // Sent as a form: the web server refuses control characters in a URL.
  std::string form =
      "n=12abc&dw=4000000000&big=1234567890123&y=2024&m=3&d=9"
      "&id=3&id=x&id=7&text=" +
      Encode(kHostileTitle);
  HttpResponse page = site_->Post("_d=echo&_f=args&_nn=1",
                                  "application/x-www-form-urlencoded", form);
  ASSERT_EQ(page.status, 200);
  std::string shape;
  std::vector<std::string> strings = ScriptStrings(page.body, "a", &shape);
  EXPECT_EQ(shape,
            "{ n:'', dw:'', big:'', text:'', ymd:[ '', '', '' ], "
            "ids:[ '', '', '' ] }");
  const std::vector<std::string> want = {
      "12", "-294967296", "1,234,567,890,123",
      // The line end arrives as "\n", everything else as typed.
      "</script><script>alert('x')</script> it's \\ \"q\" \x95\x5c\nend",
      "2024", "3", "9", "3", "0", "7"};
  ASSERT_EQ(strings.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(HtmlDecode(strings[i]), want[i]) << i;
  }
}

TEST_F(AppWebTest, PostStoresAndRedirectsGetChangesNothing) {
  std::string note = site_->db + "/notes.dbf";
  std::string form = "title=" + Encode(kHostileTitle) +
                     "&count=-3&id=4000000000&big=9876543210&y=2024&m=2&d=29"
                     "&tag=" +
                     Encode(kHostileTag) + "&tag=&tag=plain";

  // A GET runs the operation, which does nothing and lets the page go on
  // (without the line end, which the web server refuses in a URL).
  HttpResponse get = site_->Get(
      "_d=notes&_f=save&_nn=1&title=" + Encode(kHostileTag) + "&count=1");
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "before||after");
  EXPECT_FALSE(TestSite::Exists(note));

  // A POST stores the note and sends the browser to its return page.
  HttpResponse post = site_->Post("_d=notes&_f=save&_rf=show&_ra=%26x%3D1",
                                  "application/x-www-form-urlencoded", form);
  EXPECT_EQ(post.status, 302);
  std::string location = post.Header("Location");
  EXPECT_EQ(location, "/cgi-bin/tovi?_d=notes&_f=show&x=1");
  EXPECT_EQ(post.body, "");
  EXPECT_TRUE(TestSite::Exists(note));

  // The return page's script reads the stored values back.
  HttpResponse show = site_->Get("_d=notes&_f=show&_nn=1");
  ASSERT_EQ(show.status, 200);
  std::string shape;
  std::vector<std::string> strings = ScriptStrings(show.body, "note", &shape);
  EXPECT_EQ(shape,
            "{ title:'', count:'', id:'', big:'', date:'', tags:[ '', '' ], "
            "nested:{ rows:[ { n:'', tag:'' }, { n:'', tag:'' } ], "
            "empty:[  ] } }");
  const std::vector<std::string> want = {
      "</script><script>alert('x')</script> it's \\ \"q\" \x95\x5c\nend",
      "-3",
      "-294967296",
      "9,876,543,210",
      "2024/02/29",
      kHostileTag,
      "plain",
      "1",
      kHostileTag,
      "2",
      "plain"};
  ASSERT_EQ(strings.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(HtmlDecode(strings[i]), want[i]) << i;
  }
  // Byte for byte, the part without user text.
  EXPECT_NE(show.body.find(", count:'-3', id:'-294967296', "
                           "big:'9,876,543,210', date:'2024/02/29', tags:[ '"),
            std::string::npos)
      << show.body;
}

TEST_F(AppWebTest, RefusedArgumentsStoreNothing) {
  std::string long_title(4097, 'a');
  struct Case {
    std::string form;
    const char* error;
  };
  const Case cases[] = {
      {"count=1", "error=404"},              // the title is required
      {"title=" + long_title, "error=406"},  // longer than 4096 bytes
  };
  for (const Case& c : cases) {
    HttpResponse post =
        site_->Post("_d=notes&_f=save&_rf=show&_nn=1",
                    "application/x-www-form-urlencoded", c.form);
    EXPECT_EQ(post.status, 200) << c.error;
    EXPECT_EQ(post.Header("Location"), "") << c.error;
    EXPECT_NE(post.body.find(c.error), std::string::npos) << post.body;
  }
  // A title of exactly 4096 bytes is taken.
  HttpResponse post = site_->Post("_d=notes&_f=save&_rf=show",
                                  "application/x-www-form-urlencoded",
                                  "title=" + std::string(4096, 'b'));
  EXPECT_EQ(post.status, 302);
  HttpResponse show = site_->Get("_d=notes&_f=show&_nn=1");
  EXPECT_NE(show.body.find("title:'" + std::string(4096, 'b') + "'"),
            std::string::npos);
}

TEST_F(AppWebTest, IndexRedirectOnlyAfterPost) {
  HttpResponse get = site_->Get("_d=echo&_f=home&_nn=1");
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "stayed");
  HttpResponse post = site_->Post("_d=echo&_f=home",
                                  "application/x-www-form-urlencoded", "a=1");
  EXPECT_EQ(post.status, 302);
  std::string location = post.Header("Location");
  EXPECT_NE(location.find("/cgi-bin/tovi?_d=echo&_f=index"), std::string::npos)
      << location;
}

}  // namespace
