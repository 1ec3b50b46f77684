// The framework behind a real web server: the test program served by
// lighttpd through mod_cgi, driven with HTTP requests.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "framework/app_csv.h"
#include "tests/framework/test_site.h"

namespace {

// The tests share one running server with its database and file directory, and what one test
// stores stays for the next. A test that reads stored state therefore stores its own value first.
class WebServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new TestSite();
    // The page covers each kind of marker: includes, one nested in the other, then operations and
    // values, where the plain form is HTML-escaped and the form with & is written raw. An
    // operation of the unknown application Nope leaves nothing. The two backslashes and the line
    // breaks do not appear in the expected body.
    site_->Page("page",
                "// a comment line, dropped\r\n"
                "<html><head><title>/%title%/</title></head><body>\\\\\n"
                "/#inc/top#/|/?Test.Hello?/|/?&Test.Hello?/|/%msg%/|"
                "/%&msg%/|/?Nope.Hello?/|</body></html>\n");
    site_->Page("inc/top", "top[/#inc/inner#/]");
    site_->Page("inc/inner", "inner");
    site_->Page("error",
                "code=/%_ec%/ detail=/%_ed%/ csv=[/?Test.CsvErrors?/]");
    site_->Page("maintenance", "maintenance state=/%_mt%/ text=/%_mm%/");
    site_->Page("post", "/%q%/|/%a%/|/%b%/");
    site_->Page("store", "/?Test.Store?/stored");
    site_->Page("read", "/?Test.Read?/");
    site_->Page("fail", "before /?Test.Fail?/ after");
    site_->Page("upload", "/?Test.Upload?/|/%note%/");
    // Text after a marker such as this one shows up in the response if the operation fails to end
    // the page.
    site_->Page("login", "/?Test.Login?/never shown");
    site_->Page("welcome", "cookie=/?Test.Cookie?/");
    site_->Page("download", "/?Test.Download?/never shown");
    site_->Page("sleep", "/?Test.Sleep?/");
    site_->Page("csvsave", "/?Test.SaveCsv?/saved");
    site_->Page("csvimport", "/?Test.ImportCsv?/");
    site_->Page("csvcount", "/?Test.CsvCount?/");
    site_->StartServer();
  }
  static void TearDownTestSuite() {
    // The destructor stops lighttpd before the temporary directory it serves from is removed.
    delete site_;
    site_ = nullptr;
  }
  // An ASSERT that fails in StartServer leaves only that function, and port is 0 when no port
  // number could be read, so each test checks it before sending anything.
  void SetUp() override { ASSERT_GT(site_->port, 0); }

  // A multipart/form-data body of (name, file name, bytes) parts; an
  // empty file name makes a plain field.
  struct Part {
    std::string name;
    std::string file_name;
    std::string bytes;
  };
  // The CR LF after the bytes belongs to the next delimiter, not to the part. The boundary must
  // equal the one in the content type passed to Post, which puts the token part in front of this
  // body using that text.
  static std::string Multipart(const std::string& boundary,
                               const std::vector<Part>& parts) {
    std::string body;
    for (const Part& part : parts) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
              part.name + "\"";
      if (!part.file_name.empty()) {
        body += "; filename=\"" + part.file_name +
                "\"\r\nContent-Type: application/octet-stream";
      }
      body += "\r\n\r\n" + part.bytes + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
  }

  static TestSite* site_;
};

TestSite* WebServerTest::site_ = nullptr;

TEST_F(WebServerTest, PageWithIncludesOperationsAndValues) {
  // The query carries msg as %3Cb%3E, which decodes to <b>, so the body shows it once escaped and
  // once raw.
  HttpResponse page = site_->Get("_f=page&_nn=1&title=T&msg=%3Cb%3E");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=Shift_JIS");
  EXPECT_EQ(page.body,
            "<!DOCTYPE html><html lang=\"ja\"><head>"
            "<meta name=\"ROBOTS\" content=\"NONE\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=Shift_JIS\"><title>T</title></head><body>"
            "top[inner]|Hello &lt;world&gt; &amp; you|Hello <world> & you|"
            "&lt;b&gt;|<b>||</body></html>");

  // HEAD: the same header block and no body.
  HttpResponse head = site_->Get("_f=page&_nn=1&title=T", "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Type"), "text/html; charset=Shift_JIS");
  EXPECT_EQ(head.body, "");
}

TEST_F(WebServerTest, UrlEncodedPostFollowsTheQueryString) {
  // The name q comes in both places and the query string's value wins; of the two values of b the
  // first is taken. In a, the plus sign becomes a space and %21 an exclamation mark.
  HttpResponse page =
      site_->Post("_f=post&_nn=1&q=query", "application/x-www-form-urlencoded",
                  "a=x+y%21&b=1&b=2&q=body");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "query|x y!|1");
}

TEST_F(WebServerTest, MultipartUploadOfAMegabyteWithAWindowsPath) {
  // Bytes of every value, with line breaks and a near-boundary inside and
  // a CR LF at the very end of the file.
  std::string data(1 << 20, '\0');
  // The fixed seed gives the same bytes on each run; the unsigned arithmetic wraps by definition,
  // and bits 16 to 23 of each step make one byte.
  unsigned seed = 12345;
  for (char& c : data) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  // These 16 bytes are a full delimiter short of its last letter, so a parser has to give back
  // what it had matched so far. Replacing 16 bytes by 16 keeps the size at 1048576, the number
  // expected in the answer.
  data.replace(1000, 16, "\r\n--boundary-tov");
  // With the CR LF that Multipart adds, the file's end reads CR LF CR LF, and only the second pair
  // may be cut off.
  data.replace(data.size() - 2, 2, "\r\n");
  std::string body = Multipart(
      "boundary-tovi",
      {{"note", "", "hello"},
       {"file", "C:\\Users\\taro\\My Documents\\report 1.bin", data}});
  HttpResponse page = site_->Post(
      "_f=upload&_nn=1", "multipart/form-data; boundary=boundary-tovi", body);
  EXPECT_EQ(page.status, 200);
  // Only the part after the last backslash of the sent path is left as the file name, with its
  // space kept.
  EXPECT_EQ(page.body, "report 1.bin 1048576|hello");
  std::string saved = TestSite::Read(site_->file + "/uploads/report 1.bin");
  EXPECT_EQ(saved.size(), data.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing a megabyte of binary data.
  EXPECT_TRUE(saved == data);
}

TEST_F(WebServerTest, RedirectCarriesCookiesAndNoBody) {
  HttpResponse login = site_->Get("_f=login");
  EXPECT_EQ(login.status, 302);
  // The site's own path, whatever host the request named.
  EXPECT_EQ(login.Header("Location"), "/cgi-bin/tovi?_d=&_f=welcome");
  // Sent as raw text because Get would add the site's own Host line.
  HttpResponse other = site_->Send(
      "GET /cgi-bin/tovi?_f=login HTTP/1.0\r\nHost: evil.example\r\n\r\n");
  EXPECT_EQ(other.status, 302);
  EXPECT_EQ(other.Header("Location"), "/cgi-bin/tovi?_d=&_f=welcome");
  EXPECT_EQ(login.body, "");
  std::vector<std::string> cookies = login.Headers("Set-Cookie");
  ASSERT_EQ(cookies.size(), 2u);
  // The login cookie is out of reach of scripts and other sites.
  EXPECT_EQ(cookies[0].rfind("LOGINP=token-1", 0), 0u) << cookies[0];
  EXPECT_NE(cookies[0].find("HttpOnly"), std::string::npos) << cookies[0];
  EXPECT_NE(cookies[0].find("SameSite=Lax"), std::string::npos);
  // Without an expiry date the browser drops the login cookie at the end of its session, whereas
  // the theme cookie carries a date.
  EXPECT_EQ(cookies[0].find("expires="), std::string::npos);
  EXPECT_EQ(cookies[1].rfind("theme=dark; expires=", 0), 0u) << cookies[1];

  // The browser comes back with the cookies.
  HttpResponse welcome = site_->Get("_d=&_f=welcome&name=theme",
                                    "Cookie: LOGINP=token-1; theme=dark\r\n");
  EXPECT_EQ(welcome.body, "cookie=dark");
}

TEST_F(WebServerTest, DownloadSendsTheFileAsAnAttachment) {
  std::string csv;
  // The file is larger than the 65536-byte buffer in Send, so the body takes several reads to
  // arrive.
  for (int i = 0; csv.size() < 200000; ++i) {
    csv += std::to_string(i) + ",row\r\n";
  }
  TestSite::Write(site_->file + "/downloads/report.csv", csv);
  HttpResponse download = site_->Get("_f=download");
  EXPECT_EQ(download.status, 200);
  EXPECT_NE(download.Header("Content-Disposition").find("attachment"),
            std::string::npos);
  EXPECT_NE(download.Header("Content-Disposition").find("report.csv"),
            std::string::npos);
  EXPECT_TRUE(download.body == csv) << download.body.size();
  EXPECT_TRUE(download.Headers("Set-Cookie").empty());
}

TEST_F(WebServerTest, FailingOperationShowsTheErrorPageAndKeepsNothing) {
  // Stores a known value first, so that the read after the failure can tell kept from dropped.
  EXPECT_EQ(site_->Get("_f=store&v=kept").body, "stored");
  HttpResponse failed = site_->Get("_f=fail&v=dropped");
  // The 404 in the body is the operation's own error code; the HTTP status of the error page stays
  // 200.
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.body, "code=404 detail=no such thing csv=[]");
  // Neither the database change nor the queued file reached the disk.
  EXPECT_EQ(site_->Get("_f=read").body, "kept");
  EXPECT_FALSE(TestSite::Exists(site_->file + "/queued.txt"));
}

TEST_F(WebServerTest, MaintenanceModeAnswersEveryPage) {
  EXPECT_EQ(site_->Get("_f=store&v=before").body, "stored");
  // The console run works on the same program directory as the server, so the mode applies from
  // the next request without a restart.
  EXPECT_EQ(site_->Console({"maint_on", "closed for <repairs>"}), "");
  EXPECT_EQ(TestSite::Read(site_->prog + "/mm.txt"),
            "1\r\nclosed for <repairs>");
  // The switch file holds the text as typed; it is escaped when the page shows it.
  const std::string maintenance =
      "maintenance state=1 text=closed for &lt;repairs&gt;";
  EXPECT_EQ(site_->Get("_f=page&title=T").body, maintenance);
  EXPECT_EQ(site_->Get("_f=store&v=during").body, maintenance);
  EXPECT_EQ(
      site_->Post("_f=store", "application/x-www-form-urlencoded", "v=posted")
          .body,
      maintenance);
  // The switch file itself is never served.
  EXPECT_EQ(site_->Send("GET /cgi-bin/mm.txt HTTP/1.0\r\n\r\n").status, 403);

  EXPECT_EQ(site_->Console({"maint_off"}), "");
  EXPECT_FALSE(TestSite::Exists(site_->prog + "/mm.txt"));
  // Still the value from before the switch: neither the GET nor the POST made during maintenance
  // ran its store operation.
  EXPECT_EQ(site_->Get("_f=read").body, "before");
}

TEST_F(WebServerTest, CsvImportInChunksStoresNothingOfAFailedChunk) {
  std::string csv;
  for (int n = 1; n <= 2500; ++n) {
    // Both bad records lie in the second chunk, 1001 to 2000, so the first and the last chunk
    // import without errors.
    bool bad = n == 1500 || n == 1700;
    csv += "k" + std::to_string(n) + (bad ? ",bad\r\n" : ",v\r\n");
  }
  HttpResponse saved =
      site_->Post("_f=csvsave", "multipart/form-data; boundary=b0",
                  Multipart("b0", {{"csv", "rows.csv", csv}}));
  EXPECT_EQ(saved.body, "saved");

  // The answer names the record where the next chunk starts: 1 to 1000 are done, so it is 1001.
  EXPECT_EQ(site_->Get("_f=csvimport&first=1").body, "more 1001");
  EXPECT_EQ(site_->Get("_f=csvcount").body, "1000");
  // The second chunk meets the two bad records: the error page lists them
  // and none of the chunk's 998 good records is stored.
  EXPECT_EQ(site_->Get("_f=csvimport&first=1001").body,
            "code=501 detail= csv=[1500 77 refused k1500\n"
            "1700 77 refused k1700\n]");
  EXPECT_EQ(site_->Get("_f=csvcount").body, "1000");
  EXPECT_EQ(site_->Get("_f=csvimport&first=2001").body, "done");
  // The last chunk adds records 2001 to 2500, so 1000 + 500 are stored.
  EXPECT_EQ(site_->Get("_f=csvcount").body, "1500");
}

TEST_F(WebServerTest, CgiTimeOutStaysAboveTheLongestSilentRun) {
  // The longest a request works before it writes anything is an import
  // chunk: the engine's deadline, then the commit.
  struct Logic : CQAppCSV {
    int ImportRecord(CQStringList&, CQString&) override { return 0; }
    void GetImportDirectory(CQString&) override {}
    void GetImportFileName(CQString&) override {}
  } logic;
  // The deadline is a point in time; taking off the current time gives the seconds a chunk may
  // run.
  long chunk = static_cast<long>(logic.GetImportDeadline() - time(nullptr));
  std::string conf =
      TestSite::Read(site_->ServerDirectory() + "/lighttpd.conf");
  size_t at = conf.find("\"read-timeout\" => ");
  ASSERT_NE(at, std::string::npos);
  // The searched text is 18 characters long, so the number starts right behind it, and atol stops
  // at the first character that is not a digit.
  long timeout = atol(conf.c_str() + at + 18);
  // Twice the chunk time leaves the commit as long again as the import itself.
  EXPECT_GE(timeout, 2 * chunk);

  // A program that stays silent for two seconds still answers.
  EXPECT_EQ(site_->Get("_f=sleep&s=2").body, "awake");
}

TEST(WebServerTimeOutTest, ShortCgiTimeOutCutsOffASilentProgram) {
  // The time-out is set when the server starts, so this test needs a site of its own: the program
  // sleeps three seconds against a limit of one, and the server answers 504 in its place.
  TestSite site;
  site.Page("sleep", "/?Test.Sleep?/");
  site.StartServer(1);
  EXPECT_EQ(site.Get("_f=sleep&s=3").status, 504);
}

}  // namespace
