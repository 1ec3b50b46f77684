// Whole runs of the test system, in-process: CGI requests (pages, includes,
// operations, failures, redirects, downloads, uploads, HEAD), console
// commands, maintenance mode, env.ini and the page additions.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/date.h"
#include "tests/framework/memory_streams.h"
#include "tests/framework/request_runner.h"
#include "tests/framework/test_system.h"

namespace {

using tovi_test::BodyOf;
using tovi_test::CgiEnvironment;
using tovi_test::HeadOf;
using tovi_test::RunSystem;
using tovi_test::ScratchDir;
using tovi_test::TestSystem;

using Vars = std::map<std::string, std::string>;

// A site: the program "tovi" in a scratch directory with its templates.
class SiteFixture : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each one starts from these templates in a scratch
  // directory of its own. Files and records do persist between the runs inside one test, which the
  // tests that store first and read later depend on.
  SiteFixture() {
    // Three kinds of markup meet here: an include between /# and #/, an operation between /? and
    // ?/, and a request argument between /% and %/. The last two are HTML-escaped, so q=%3Cq%3E
    // comes out as &lt;q&gt;.
    dir_.Write("html/common/index.html",
               "<html><head><title>t</title></head><body class=\"x\">\n"
               "/#parts/menu#/|/?Test.Hello?/|/%q%/\n</body></html>");
    // With the & the operation's text goes in unescaped: Test.Hello gives <b>hi</b> here but
    // &lt;b&gt;hi&lt;/b&gt; in the index page.
    dir_.Write("html/parts/menu.html", "menu /?&Test.Hello?/");
    dir_.Write("html/plain.html", "<html>/%_f%/,/%_d%/</html>");
    // "op" names the operation: html/ops/<op>.html calls it.
    dir_.Write("html/common/op.html", "before/#ops//%&op%/#/after");
    // Each name must match a value of the op argument, which forms the include's path: op=Store
    // leads to html/ops/Store.html. The words "before" and "after" around that include show how
    // far a page got.
    for (const char* op : {"Fail", "Stop", "GoHome", "Download", "SaveUpload",
                           "Store", "StoreFail", "Show"}) {
      dir_.Write(std::string("html/ops/") + op + ".html",
                 std::string("/?Test.") + op + "?/");
    }
    // The blank after the code ends the number, so a search for "E8 " cannot match a longer code
    // that begins with 8.
    dir_.Write("html/error.html",
               "<html><head></head><body>E/%_ec%/ /%_ed%/"
               "</body></html>");
    // The operation at the end is a probe: the maintenance tests expect nothing after the last
    // colon, so Test.Hello must not produce its text in this mode.
    dir_.Write("html/maintenance.html", "M/%_mt%/:/%_mm%/:/?Test.Hello?/");
    dir_.Write("html/disk_warning.html", "[LOW DISK]");
  }

  // The default html, db and file directories lie beside the program, so a path inside the scratch
  // directory keeps a whole run within it.
  std::string Program() const { return dir_.path() + "/tovi"; }

  // A GET of `query` through a fresh system.
  std::string Get(const std::string& query, const Vars& extra = {},
                  UINT64 free_space = 0) {
    // These are defaults that `extra` can replace as well as extend: the HEAD test passes its own
    // REQUEST_METHOD.
    Vars vars = {{"SERVER_PROTOCOL", "HTTP/1.1"},
                 {"REQUEST_METHOD", "GET"},
                 {"QUERY_STRING", query},
                 {"SCRIPT_NAME", "/cgi-bin/tovi"}};
    for (const auto& [name, value] : extra) vars[name] = value;
    CgiEnvironment env(vars);
    TestSystem system;
    // The default 0 is not taken for a full disk: tests that leave it at 0 get ordinary pages,
    // while 10 MiB brings error 8.
    system.fake_free_space_ = free_space;
    return RunSystem(system, {Program()});
  }

  // A console run with the given arguments after the program path.
  std::string Console(std::vector<std::string> args, const Vars& vars = {}) {
    // Without SERVER_PROTOCOL or GATEWAY_INTERFACE among the variables the run counts as a console
    // run, and its first argument is obeyed as a command.
    CgiEnvironment env(vars);
    TestSystem system;
    // The arguments follow the layout of argv, so the program path has to come before the command.
    args.insert(args.begin(), Program());
    return RunSystem(system, args);
  }

  ScratchDir dir_;
};

// The whole response is compared, so this test pins the order of all additions: doctype, language,
// the two metas at the start of the head and the footer just before </body>. It also shows each
// "\n" of the templates leaving as "\r\n".
TEST_F(SiteFixture, PageWithIncludesAndOperationsIsWrittenWhole) {
  std::string response = Get("q=%3Cq%3E");
  EXPECT_EQ(response,
            "Content-Type: text/html; "
            "charset=Shift_JIS\r\nX-Content-Type-Options: nosniff\r\n\r\n"
            "<!DOCTYPE html><html lang=\"ja\"><head>"
            "<meta name=\"ROBOTS\" content=\"NONE\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=Shift_JIS\"><title>t</title></head><body class=\"x\">\r\n"
            "menu <b>hi</b>|&lt;b&gt;hi&lt;/b&gt;|&lt;q&gt;\r\n"
            "<p class=\"footer\">Powered by the tovi web framework</p>"
            "</body></html>");
}

TEST_F(SiteFixture, DefaultPageAndPageWithoutDirectory) {
  // Without _d the template comes straight from html/, and /%_d%/ is empty. A page that has
  // neither head nor body gains the language attribute but no doctype, metas or footer.
  EXPECT_EQ(BodyOf(Get("_f=plain")), "<html lang=\"ja\">plain,</html>");
  dir_.Write("html/common/index.html", "/%_f%/,/%_d%/");
  // An empty query falls back to both defaults, the page "index" and the directory "common".
  EXPECT_EQ(BodyOf(Get("")), "index,common");
}

TEST_F(SiteFixture, PageNamesThatWouldLeaveTheTemplateDirectoryAreRefused) {
  // The bait lies one level above html/, exactly where "_f=../secret" or "_d=common/../.." would
  // arrive if the names were joined to the template directory unchecked.
  dir_.Write("secret.html", "SECRET");
  for (const char* query :
       {"_f=..%2Fsecret", "_d=..&_f=secret", "_d=common%2F..%2F..&_f=secret",
        "_d=%2Ftmp&_f=x", "_f=a%5Cb", "_d=.&_f=index"}) {
    std::string body = BodyOf(Get(query));
    EXPECT_EQ(body.find("SECRET"), std::string::npos) << query;
    // The absence of SECRET alone would also hold for an empty page, so the refusal itself, error
    // 11, has to show.
    EXPECT_NE(body.find("E11 "), std::string::npos) << query << body;
  }
}

TEST_F(SiteFixture, FailingOperationShowsTheErrorPageAndCommitsNothing) {
  dir_.Write("file/down.txt", "download");
  // The template has put out "before" by the time the operation fails, yet the expected response
  // lacks it: the error page replaces the output gathered so far. The detail is escaped like any
  // other value.
  std::string response = Get("_d=common&_f=op&op=Fail");
  EXPECT_EQ(response,
            "Content-Type: text/html; "
            "charset=Shift_JIS\r\nX-Content-Type-Options: nosniff\r\n\r\n"
            "<!DOCTYPE html><html lang=\"ja\"><head>"
            "<meta name=\"ROBOTS\" content=\"NONE\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=Shift_JIS\"></head><body>E1301 the detail &lt;text&gt;"
            "</body></html>");
  // A failed run must also drop its file work, so nothing may appear under this name.
  EXPECT_FALSE(dir_.Exists("file/queued/f.txt"));
}

// Each Get is a run with a system of its own, so the last one can only show what reached the disk.
// "first" coming back proves that the failing run committed no part of "second".
TEST_F(SiteFixture, FailedRequestLeavesTheDatabaseAsItWas) {
  EXPECT_EQ(BodyOf(Get("_d=common&_f=op&op=Store&v=first")), "beforeafter");
  EXPECT_EQ(BodyOf(Get("_d=common&_f=op&op=StoreFail&v=second")),
            "<!DOCTYPE html><html lang=\"ja\"><head>"
            "<meta name=\"ROBOTS\" content=\"NONE\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=Shift_JIS\"></head><body>E1302 </body></html>");
  EXPECT_EQ(BodyOf(Get("_d=common&_f=op&op=Show")), "beforefirstafter");
}

TEST_F(SiteFixture, OperationAnsweringZeroEndsThePage) {
  // Unlike a failure, this ending keeps what was written: "before" and the operation's own text
  // stay, and only the rest of the template, "after", is missing.
  EXPECT_EQ(BodyOf(Get("_d=common&_f=op&op=Stop")), "beforestopped");
}

TEST_F(SiteFixture, RedirectCarriesCookiesAndNoBody) {
  // The server name and port are given to show that they stay out of Location, which is a bare
  // path. The _a argument of the request is carried over in front of the new page's arguments.
  std::string response =
      Get("_d=common&_f=op&op=GoHome&_a=xk",
          {{"SERVER_NAME", "www.example.jp"}, {"SERVER_PORT", "8080"}});
  std::string head = HeadOf(response);
  // rfind with position 0 tests for a prefix. The head is checked in two pieces because the expiry
  // time between them depends on the clock.
  EXPECT_EQ(head.rfind("Status: 302 Found\r\n"
                       "Location: /cgi-bin/"
                       "tovi?_a=xk&_d=common&_f=home&x=1\r\n"
                       "Set-Cookie: LOGINP=digest; expires=",
                       0),
            0u)
      << head;
  EXPECT_NE(head.find(" GMT; path=/cgi-bin/; HttpOnly; SameSite=Lax\r\n"
                      "Set-Cookie: pref=blue; path=/\r\n"),
            std::string::npos)
      << head;
  // A redirect has no body, so it must not announce a type for one either.
  EXPECT_EQ(head.find("Content-Type"), std::string::npos);
  EXPECT_EQ(BodyOf(response), "");
}

TEST_F(SiteFixture, DownloadSendsTheFileWithItsNameAndNoCookies) {
  dir_.Write("file/docs/report.txt", "line1\r\nline2");
  std::string response = Get("_d=common&_f=op&op=Download");
  // The name sent differs from the name on disk. Its two non-ASCII characters become one
  // underscore each in the plain filename, while filename* carries them as UTF-8, three escaped
  // bytes apiece. The exact comparison also rules out any Set-Cookie line and any text of the
  // page.
  EXPECT_EQ(response,
            "Content-Type: text/plain; charset=Shift_JIS\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "Content-Disposition: attachment; filename=\"__ report.txt\"; "
            "filename*=UTF-8''%E5%A0%B1%E5%91%8A%20report.txt\r\n\r\n"
            "line1\r\nline2");
}

TEST_F(SiteFixture, HeadGetsHeadersOnly) {
  // The query is the one of the default page, so the headers must equal those of a GET, and the
  // response must stop at the blank line.
  std::string response = Get("", {{"REQUEST_METHOD", "HEAD"}});
  EXPECT_EQ(response,
            "Content-Type: text/html; "
            "charset=Shift_JIS\r\nX-Content-Type-Options: nosniff\r\n\r\n");
}

TEST_F(SiteFixture, MultipartUploadIsSavedAtTheEndOfTheRun) {
  // 1 << 20 is 1048576, the size the page reports below.
  std::string file(1 << 20, 'u');
  // A part ends at "\r\n--B", so a lone '\r' in the data looks like the start of that delimiter
  // and must still be kept as data.
  file[12345] = '\r';
  // _f and op come from the body while _d comes from the query string, so the run has to merge
  // both sources. Of the client's path D:\data\..\plan.bin only the last component may survive as
  // the file name.
  std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" +
      tovi_test::FormTokenFor(dir_.path() + "/db") +
      "\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"_f\"\r\n\r\nop\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"op\"\r\n\r\n"
      "SaveUpload\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"upload\"; "
      "filename=\"D:\\data\\..\\plan.bin\"\r\n\r\n" +
      file + "\r\n--B--\r\n";
  // Origin has to match Host, and the cookie has to be the session for which the token was made;
  // otherwise the request ends in error 18 before the upload is handled. The length is taken from
  // the finished body.
  CgiEnvironment env(
      {{"SERVER_PROTOCOL", "HTTP/1.1"},
       {"REQUEST_METHOD", "POST"},
       {"QUERY_STRING", "_d=common"},
       {"CONTENT_TYPE", "multipart/form-data; boundary=B"},
       {"HTTP_HOST", "127.0.0.1:8080"},
       {"HTTP_ORIGIN", "http://127.0.0.1:8080"},
       {"HTTP_COOKIE", std::string("SESSIONP=") + tovi_test::kTestSession},
       {"CONTENT_LENGTH", std::to_string(body.size())}});
  TestSystem system;
  std::string response = RunSystem(system, {Program()}, body);
  EXPECT_EQ(BodyOf(response), "beforeplan.bin 1048576after");
  // The page is built before the file is in its final place, so the copy on disk is compared
  // separately, byte for byte.
  EXPECT_EQ(dir_.Read("file/uploads/plan.bin"), file);
}

// A POST changes data only as a form of the site itself: its Origin (or,
// without one, its Referer) is this site, and its body carries the form
// token of the session cookie it comes with. Anything else is refused
// with error 18 before any operation runs.
TEST_F(SiteFixture, CrossSiteOrStaleFormsAreRefused) {
  const std::string site = "http://127.0.0.1:8080";
  // The token belongs to one session and one database directory. All cases share it, so a case
  // fails the check only through the one thing it changes.
  const std::string token = tovi_test::FormTokenFor(dir_.path() + "/db");
  const std::string session =
      std::string("SESSIONP=") + tovi_test::kTestSession;
  // An empty string leaves that header or field out altogether. The table goes from the two
  // accepted forms to the refused ones, each of which spoils a single condition.
  struct Case {
    const char* what;
    std::string origin;
    std::string referer;
    std::string cookie;
    std::string csrf;  // the body's "_csrf" ("" sends none)
    std::string query_csrf;
    bool refused;
  } cases[] = {
      {"own form", site, "", session, token, "", false},
      {"referer of the site, no origin", "", site + "/cgi-bin/tovi?x", session,
       token, "", false},
      {"foreign origin", "http://evil.example", "", session, token, "", true},
      {"origin of another port", "http://127.0.0.1:9090", "", session, token,
       "", true},
      {"foreign referer", "", "http://evil.example/", session, token, "", true},
      {"referer that only begins like the site", "", site + ".evil.example/",
       session, token, "", true},
      {"neither origin nor referer", "", "", session, token, "", true},
      {"no form token", site, "", session, "", "", true},
      {"wrong form token", site, "", session, std::string(64, '0'), "", true},
      {"token of another session", site, "", "SESSIONP=other", token, "", true},
      {"no session cookie", site, "", "", token, "", true},
      {"token in the query string", site, "", session, "", token, true},
  };
  // Counts the accepted posts and also names the next value. The first two cases store v0 and v1;
  // every later case posts v2 and is refused, so Show must go on answering v1. A refused post that
  // still wrote would be seen at once.
  int stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string value = "v" + std::to_string(stored);
    std::string body = "_d=common&_f=op&op=Store&v=" + value;
    if (!c.csrf.empty()) body += "&_csrf=" + c.csrf;
    Vars vars{{"SERVER_PROTOCOL", "HTTP/1.1"},
              {"REQUEST_METHOD", "POST"},
              {"HTTP_HOST", "127.0.0.1:8080"},
              {"CONTENT_TYPE", tovi_test::kFormType},
              {"CONTENT_LENGTH", std::to_string(body.size())}};
    // The token itself is valid here; only its place is wrong, since a token counts in the body
    // alone.
    if (!c.query_csrf.empty()) vars["QUERY_STRING"] = "_csrf=" + c.query_csrf;
    if (!c.origin.empty()) vars["HTTP_ORIGIN"] = c.origin;
    if (!c.referer.empty()) vars["HTTP_REFERER"] = c.referer;
    if (!c.cookie.empty()) vars["HTTP_COOKIE"] = c.cookie;
    CgiEnvironment env(vars);
    TestSystem system;
    std::string page = BodyOf(RunSystem(system, {Program()}, body));
    // Comparing the two truth values checks both directions: a good form that is refused fails the
    // test just as a bad form that passes.
    EXPECT_EQ(page.find("E18 ") != std::string::npos, c.refused) << page;
    if (!c.refused) ++stored;
    EXPECT_EQ(BodyOf(Get("_d=common&_f=op&op=Show")),
              "before" +
                  (stored > 0 ? "v" + std::to_string(stored - 1)
                              : std::string("(none)")) +
                  "after");
  }
}

TEST_F(SiteFixture, CharsetProbeOfAPost) {
  // The first and the last probe are the same character, in Shift_JIS and in UTF-8. A browser that
  // sent the form in the wrong charset is thus recognised and gets error 17, while an empty probe
  // passes.
  struct {
    std::string probe;
    int refused;
  } cases[] = {{"%82%A0", 0}, {"", 0}, {"%E3%81%82", 1}};
  for (const auto& k : cases) {
    std::string body = "_f=plain&_ch=" + k.probe;
    CgiEnvironment env({{"SERVER_PROTOCOL", "HTTP/1.1"},
                        {"REQUEST_METHOD", "POST"},
                        {"CONTENT_LENGTH", std::to_string(body.size())}});
    TestSystem system;
    std::string page = BodyOf(RunSystem(system, {Program()}, body));
    EXPECT_EQ(page.find("E17 ") != std::string::npos, k.refused != 0)
        << k.probe << page;
  }
}

TEST_F(SiteFixture, DiskSpaceLimits) {
  const UINT64 mib = 1024 * 1024;
  // The lower limit is inclusive: exactly 10 MiB stops the run, and one byte more gives the page
  // with its warning directly after the body tag.
  EXPECT_NE(BodyOf(Get("", {}, 10 * mib)).find("E8 "), std::string::npos);
  std::string page = BodyOf(Get("", {}, 10 * mib + 1));
  EXPECT_NE(page.find("<body class=\"x\">[LOW DISK]\r\nmenu"),
            std::string::npos)
      << page;
  // _nn=1 suppresses the warning, though 50 MiB lies within the range that brings it.
  EXPECT_EQ(BodyOf(Get("_nn=1", {}, 50 * mib)).find("LOW DISK"),
            std::string::npos);
  EXPECT_EQ(BodyOf(Get("", {}, 200 * mib)).find("LOW DISK"), std::string::npos);
  // The file is read anew by each system, so it takes effect from the next Get. 5 MiB is below
  // both limits, and neither the warning nor the error may appear.
  dir_.Write("env.ini", "DISK=off\n");
  EXPECT_EQ(BodyOf(Get("", {}, 5 * mib)).find("LOW DISK"), std::string::npos);
  EXPECT_EQ(BodyOf(Get("", {}, 5 * mib)).find("E8 "), std::string::npos);
}

TEST_F(SiteFixture, NoCacheSwitchAndContentTypeFromTheRequest) {
  dir_.Write("env.ini", "CACHE=0\n");
  const std::string no_cache = "Cache-Control: no-cache\r\n";
  EXPECT_NE(Get("").find(no_cache), std::string::npos);
  // The request's own _nc overrides the CACHE setting of env.ini.
  EXPECT_EQ(Get("_nc=0").find(no_cache), std::string::npos);
  std::string page = Get("_nc=1&_ct=text/plain");
  EXPECT_NE(
      page.find("Content-Type: text/plain; "
                "charset=Shift_JIS\r\nX-Content-Type-Options: nosniff\r\n"),
      std::string::npos);
  // The footer tells which type took effect: a text/plain page gets none, while the ignored type
  // below leaves an HTML page with its footer.
  EXPECT_EQ(page.find("footer"), std::string::npos);
  // A content type with parameters or header text is ignored.
  page = Get("_ct=text/html%3B+charset%3DUTF-7");
  EXPECT_EQ(HeadOf(page).find("UTF-7"), std::string::npos);
  EXPECT_NE(page.find("footer"), std::string::npos);
}

TEST_F(SiteFixture, ArgumentsOfACgiRequestNeverRunACommand) {
  // Either variable alone has to mark the run as a CGI request. A maint_on that was obeyed would
  // leave mm.txt behind, and the output must be a page.
  for (const Vars& vars : {Vars{{"SERVER_PROTOCOL", "HTTP/1.1"}},
                           Vars{{"GATEWAY_INTERFACE", "CGI/1.1"}}}) {
    CgiEnvironment env(vars);
    TestSystem system;
    std::string out = RunSystem(system, {Program(), "maint_on", "x"});
    EXPECT_FALSE(dir_.Exists("mm.txt"));
    EXPECT_EQ(out.rfind("Content-Type: text/html", 0), 0u) << out;
  }
}

TEST_F(SiteFixture, MaintenanceModeFromTheConsole) {
  EXPECT_EQ(Console({"maint_on", "back at\r\nnoon"}), "");
  // The first line holds the mode and the rest is the message, which the page shows as /%_mt%/ and
  // /%_mm%/.
  EXPECT_EQ(dir_.Read("mm.txt"), "1\r\nback at\r\nnoon");
  std::string page = Get("");
  EXPECT_EQ(BodyOf(page), "M1:back at\r\nnoon:");
  // Commands are accepted in any case, and the second maint_off below shows that switching off
  // twice is no error.
  EXPECT_EQ(Console({"MAINT_OFF"}), "");
  EXPECT_FALSE(dir_.Exists("mm.txt"));
  EXPECT_NE(BodyOf(Get("")).find("menu"), std::string::npos);
  EXPECT_EQ(Console({"maint_off"}), "");
  // The mere presence of mm.txt switches the mode on: "0" and an empty file both count as mode 1.
  // In the last case the line breaks become "\r\n" and the final one is dropped.
  struct {
    std::string content;
    std::string shown;
  } files[] = {
      {"0", "M1::"}, {"", "M1::"}, {"2\nline1\nline2\n", "M2:line1\r\nline2:"}};
  for (const auto& k : files) {
    dir_.Write("mm.txt", k.content);
    EXPECT_EQ(BodyOf(Get("")), k.shown) << k.content;
  }
}

TEST_F(SiteFixture, ConsoleArgumentIsAQueryString) {
  dir_.Write("html/show.html", "/%a%/|/%b%/");
  // The system is built here and not through Console, because its arguments are read after the
  // run.
  CgiEnvironment env;
  TestSystem system;
  std::string out = RunSystem(system, {Program(), "none", "a=1&b=x%20y"});
  EXPECT_EQ(out, "");
  EXPECT_STREQ(system.GetRequestArg("a")->GetString(), "1");
  EXPECT_STREQ(system.GetRequestArg("b")->GetString(), "x y");
}

TEST_F(SiteFixture, FailedConsoleCommandWritesTheErrorLog) {
  CgiEnvironment env;
  TestSystem system;
  std::string out = RunSystem(system, {Program(), "fail"});
  // Name and line are built from the run's own start time, not from a second look at the clock, so
  // a minute or a day that turns meanwhile cannot break the test. Month and day are padded in the
  // file name but not in the line: 5 March gives 0305 in one and 3/5 in the other.
  CQDateTime start(system.GetStartTime());
  char name[32], line[128];
  snprintf(name, sizeof(name), "e%d%02d%02d.log", start.year, start.month,
           start.day);
  snprintf(line, sizeof(line),
           "%d/%d/%d %d:%02d ERROR(4242) console detail\r\n", start.year,
           start.month, start.day, start.hour, start.minute);
  EXPECT_EQ(out, "ERROR\r\n" + dir_.path() + "/db/log/" + name + "\r\n");
  EXPECT_EQ(dir_.Read(std::string("db/log/") + name), line);
  // A second failure appends.
  TestSystem again;
  RunSystem(again, {Program(), "fail"});
  // Only the size is compared, since the second run has a start time of its own.
  EXPECT_EQ(dir_.Read(std::string("db/log/") + name).size(), 2 * strlen(line));
}

TEST(SystemPaths, ExecutablePathTable) {
  // With a null buffer getcwd allocates the result itself, so it has to be freed.
  char* cwd = getcwd(nullptr, 0);
  std::string here = std::string(cwd) + "/";
  free(cwd);
  struct {
    const char* path;
    std::string directory;
    const char* name;
  } cases[] = {
      {"tools/tovi.exe", here + "tools/", "tovi.exe"},
      {"C:/srv/tovi.exe?x", "C:/srv/", "tovi.exe"},
      {"C:\\srv\\tovi.exe", "C:/srv/", "tovi.exe"},
      {"/usr/lib/cgi-bin/tovi", "/usr/lib/cgi-bin/", "tovi"},
      {"tovi", here, "tovi"},
  };
  // Relative paths are completed from the working directory, a drive letter counts as absolute,
  // backslashes become slashes, and anything from a '?' on is cut off.
  for (const auto& k : cases) {
    TestSystem system;
    system.SetExecutablePath(k.path);
    EXPECT_EQ(system.GetExecutableDirectory(), k.directory) << k.path;
    EXPECT_STREQ(system.GetExecutableName(), k.name) << k.path;
  }
}

TEST(SystemPaths, EnvIniLines) {
  ScratchDir dir;
  // Names match in any case, blanks around name and value are trimmed, and one closing slash or
  // backslash is dropped. The empty HTML= must not undo the html line before it, and the comment,
  // the unknown name and the line without '=' must disturb nothing.
  dir.Write("env.ini",
            "# comment\n html = D:/web/html/ \nHTML=\nDB=/data/db\\\n"
            "FILE=/data/file\nPATH=/static/\nDEBUG=/\nUNKNOWN=1\nnoequal\n");
  TestSystem system;
  // The program path has to be set first, because env.ini is looked for in its directory.
  system.SetExecutablePath((dir.path() + "/tovi").c_str());
  system.SetDefaultDirectories();
  EXPECT_STREQ(system.GetHtmlDirectory(), "D:/web/html");
  EXPECT_STREQ(system.GetDatabaseDirectory(), "/data/db");
  EXPECT_STREQ(system.GetFileDirectory(), "/data/file");
  EXPECT_STREQ(system.GetStaticPath(), "/static");
  EXPECT_STREQ(system.GetPageUrlValue()->GetString(), "/static");
  TestSystem defaults;
  defaults.SetExecutablePath("/srv/app/tovi");
  defaults.SetDefaultDirectories();
  EXPECT_STREQ(defaults.GetHtmlDirectory(), "/srv/app/html");
  EXPECT_STREQ(defaults.GetDatabaseDirectory(), "/srv/app/db");
  EXPECT_STREQ(defaults.GetFileDirectory(), "/srv/app/file");
}

// The redirect address is the site's own path from the script's name:
// never built from a Host header or SERVER_NAME that names another site,
// and nothing appended can end the query or the header line.
TEST(SystemOutput, RedirectAddressesAreThePathOfTheSite) {
  // In page and directory '&', '=' and '/' are data and get encoded; in `extra` '&' and '='
  // separate arguments and stay. A '#' there survives only before a plain name at the end, so
  // "#u\r\nX" turns into %23u%0D%0AX and cannot start a new header line.
  struct {
    const char* what;
    Vars vars;
    const char* extra;
    const char* page;
    const char* directory;
    const char* expected;
  } cases[] = {
      {"another site's Host",
       {{"SERVER_NAME", "evil.example"},
        {"HTTP_HOST", "evil.example"},
        {"SCRIPT_NAME", "/c/tovi"}},
       "&k=v",
       "top",
       "common",
       "/c/tovi?_d=common&_f=top&k=v"},
      {"values encoded",
       {{"SCRIPT_NAME", "/c/tovi"}},
       "&n=a b#c\"<",
       "a&b=c",
       "d/e",
       "/c/tovi?_d=d%2fe&_f=a%26b%3dc&n=a%20b%23c%22%3C"},
      {"a trailing fragment name kept",
       {{"SCRIPT_NAME", "/c/tovi"}},
       "&k=v#u",
       "top",
       "common",
       "/c/tovi?_d=common&_f=top&k=v#u"},
      {"a fragment that is not a plain name encoded",
       {{"SCRIPT_NAME", "/c/tovi"}},
       "&k=v#u\r\nX",
       "top",
       "common",
       "/c/tovi?_d=common&_f=top&k=v%23u%0D%0AX"},
      {"no request", {}, nullptr, "top", "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Vars vars = k.vars;
    // The last case keeps its environment empty and so is no request at all; its address must come
    // out as "".
    if (!vars.empty()) vars["SERVER_PROTOCOL"] = "HTTP/1.1";
    CgiEnvironment env(vars);
    TestSystem system;
    system.SetExecutablePath("/srv/tovi");
    // The request has to be read before the redirect, which takes the script's path from it.
    system.GetController().ReadRequest();
    system.RedirectToPage(k.extra, k.page, k.directory, 1);
    EXPECT_STREQ(system.GetController().GetRedirectUrl(), k.expected);
  }
}

TEST(SystemOutput, PageWithoutHeadGetsNoMetasButTheLanguage) {
  CgiEnvironment env;
  TestSystem system;
  // The text goes straight into the output buffer, so no template or operation takes part and only
  // the final output step is tested.
  system.GetOutputBuffer() = "<html><body>x</body></html>";
  // This turns off the additions, yet the language attribute is still set.
  system.SetNoAdditions(1);
  tovi_test::MemoryStreams streams;
  system.GetController().SetStreams(nullptr, streams.out());
  system.OutputPage();
  EXPECT_EQ(streams.Written(),
            "Content-Type: text/html; "
            "charset=Shift_JIS\r\nX-Content-Type-Options: nosniff\r\n\r\n"
            "<html lang=\"ja\"><body>x</body></html>");
}

TEST(SystemOutput, DownloadNamesCannotLeaveTheFileDirectory) {
  TestSystem system;
  system.SetExecutablePath("/srv/tovi");
  system.SetDefaultDirectories();
  // The bad part may be in either argument: a climb in the name or the directory, an absolute
  // directory, or a separator inside the name.
  for (std::pair<const char*, const char*> bad :
       {std::pair<const char*, const char*>{nullptr, "../x"},
        {"..", "x"},
        {"a/../../b", "x"},
        {"/etc", "passwd"},
        {"a", "b/c"}}) {
    EXPECT_THROW(system.SetDownloadFile(bad.first, bad.second, nullptr),
                 CQException);
    EXPECT_EQ(g_Error.GetCode(), 7);
  }
  // Subdirectories as such are allowed, so the refusals above are not simply due to the slash in a
  // directory.
  system.SetDownloadFile("a/b", "c.txt", nullptr);
  EXPECT_STREQ(system.GetDownloadFilePath(), "/srv/file/a/b/c.txt");
  // Deleting follows the same rule and already throws when the file is queued, not at the end of
  // the run.
  EXPECT_THROW(system.QueueDeleteFile("x", ".."), CQException);
}

}  // namespace
