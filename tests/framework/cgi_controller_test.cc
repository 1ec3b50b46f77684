// The CGI request parser and response writer, fed through the environment
// and an in-memory standard input.
#include "framework/cgi_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "tests/file_bytes.h"
#include "tests/framework/memory_streams.h"
#include "tests/framework/test_system.h"
#include "tests/temp_dir.h"

namespace {

using tovi_test::CgiEnvironment;
using tovi_test::ScratchDir;

// A controller that reads `body` as standard input and writes into a
// string.
class ControllerHarness {
 public:
  // The controller gets its streams here, before a test can call it, so nothing touches the
  // process's real standard input or output.
  explicit ControllerHarness(const std::string& body = "") : streams_(body) {
    controller_.SetStreams(streams_.in(), streams_.out());
  }
  CQCGIController& controller() { return controller_; }
  std::string Output() { return streams_.Written(); }
  // "name=value" of every argument, in order ("name=<file>" for uploads).
  std::string Args() {
    // Names are kept in arrival order and repeated names are listed again, so one string
    // comparison checks order, duplicates and dropped arguments together.
    std::string all;
    CQCGIArgList& args = controller_.GetArgs();
    for (CQPosition pos = args.GetHeadPosition(); pos != nullptr;) {
      CQCGIArg* arg = args.GetNext(pos);
      all += std::string(arg->GetName()) + "=";
      // Uploads are told apart by their file data. A value without text adds nothing after the
      // "=", because appending a null pointer to a std::string is undefined.
      if (arg->GetFileData() != nullptr) {
        all += "<file>";
      } else if (arg->GetValue()->GetString() != nullptr) {
        all += arg->GetValue()->GetString();
      }
      all += ";";
    }
    return all;
  }

 private:
  // Declared before controller_, so it is built first and destroyed last; the stream pointers
  // handed to the controller stay valid for its whole life.
  tovi_test::MemoryStreams streams_;
  CQCGIController controller_;
};

// Traced through the input: "b=" has no value, "c" no equals sign and "=4" no name, so all three
// are dropped. In the second "a", %41 becomes A, %% a single % and + a space. The # ends the
// query, so z=9 is lost.
TEST(CgiRequest, QueryStringKeepsOnlyCompletePairsAndDecodesValues) {
  CgiEnvironment env({{"SERVER_PROTOCOL", "HTTP/1.1"},
                      {"REQUEST_METHOD", "GET"},
                      {"QUERY_STRING", "a=1&b=&c&=4&a=%41%%x+y#frag&z=9"}});
  ControllerHarness harness;
  harness.controller().ReadRequest();
  EXPECT_EQ(harness.Args(), "a=1;a=A%x y;");
  EXPECT_EQ(harness.controller().GetMethod(), CQCGIController::kGet);
}

// The body's pairs are appended to those of the URL, and the last one needs no closing "&". %82%A0
// decodes to the two raw bytes of one Shift_JIS character, with no conversion of the character
// set.
TEST(CgiRequest, UrlEncodedPostComesAfterTheQueryString) {
  std::string body = "name=%82%A0&msg=hello+world&extra=tail";
  CgiEnvironment env({{"SERVER_PROTOCOL", "HTTP/1.1"},
                      {"REQUEST_METHOD", "POST"},
                      {"QUERY_STRING", "_f=page"},
                      {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                      {"CONTENT_LENGTH", std::to_string(body.size())}});
  ControllerHarness harness(body);
  harness.controller().ReadRequest();
  EXPECT_EQ(harness.Args(),
            "_f=page;name=\x82\xa0;msg=hello world;extra=tail;");
  EXPECT_TRUE(harness.controller().IsPostRequest());
}

// The length promises 100 bytes but only 7 arrive; the end of input stops the reading and the
// pairs received still count. The method is matched without regard to case, and a body without a
// content type is read as URL encoded.
TEST(CgiRequest, ShortBodyReadsWhatIsThere) {
  CgiEnvironment env({{"SERVER_PROTOCOL", "HTTP/1.1"},
                      {"REQUEST_METHOD", "post"},
                      {"CONTENT_LENGTH", "100"}});
  ControllerHarness harness("a=1&b=2");
  harness.controller().ReadRequest();
  EXPECT_EQ(harness.Args(), "a=1;b=2;");
}

// A multipart body with a 1 MB file whose name is a Windows path, a text
// field, an empty text field, a file field without a file, a header
// continued with a TAB and a file name in MIME encoded words.
TEST(CgiRequest, MultipartBodyWithLargeFileAndEdgeParts) {
  std::string file(1 << 20, '\0');
  // As 7 is odd, the bytes run through all 256 values in every 256 positions, so zero bytes, CR
  // and LF all occur in the file.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  // The file holds CR LF and a line that starts like the boundary.
  file.replace(1000, 10, "\r\n--XY no!");
  // A delimiter is two dashes plus the boundary parameter. The file's own "--XY no!" shares its
  // first four characters, so a parser that gives up on a partial match must still keep those
  // bytes.
  const std::string b = "--XYZ";
  // The text before the first delimiter and after the closing "--" belongs to no part and must not
  // turn up as an argument.
  std::string body =
      "preamble\r\n" + b +
      "\r\n"
      "Content-Disposition: form-data; name=\"upload\"; "
      "filename=\"C:\\Users\\taro\\My Docs\\plan.bin\"\r\n"
      "Content-Type: application/octet-stream\r\nX-Content-Type-Options: "
      "nosniff\r\n\r\n" +
      file + "\r\n" + b +
      "\r\n"
      "Content-Disposition: form-data;\r\n\tname=\"title\"\r\n\r\n"
      "line1\r\nline2\r\n" +
      b +
      "\r\n"
      "Content-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n" +
      b +
      "\r\n"
      "Content-Disposition: form-data; name=\"nofile\"; filename=\"\"\r\n"
      "Content-Type: application/octet-stream\r\nX-Content-Type-Options: "
      "nosniff\r\n\r\n\r\n" +
      b +
      "\r\n"
      "Content-Disposition: form-data; name=\"enc\"; "
      "filename=\"=?ISO-2022-JP?B?GyRCJCIbKEI=?=.txt\"\r\n\r\n"
      "E\r\n" +
      b +
      "\r\n"
      "Content-Disposition: form-data; name=\"dots\"; filename=\"..\"\r\n\r\n"
      "D\r\n" +
      b +
      "--\r\n"
      "epilogue";
  // The boundary value ends at the comma, giving "XYZ" and not "XYZ, charset=x".
  CgiEnvironment env(
      {{"SERVER_PROTOCOL", "HTTP/1.1"},
       {"REQUEST_METHOD", "POST"},
       {"CONTENT_TYPE", "multipart/form-data; boundary=XYZ, charset=x"},
       {"CONTENT_LENGTH", std::to_string(body.size())}});
  ControllerHarness harness(body);
  harness.controller().ReadRequest();
  // The empty field and the file field without a file name leave no argument. The title keeps its
  // inner CR LF, while the CR LF just before the next delimiter is not part of the value.
  EXPECT_EQ(harness.Args(),
            "upload=<file>;title=line1\r\nline2;enc=<file>;dots=<file>;");
  CQCGIArgList& args = harness.controller().GetArgs();
  // The field was sent as "upload", so this lookup also shows that names are found without regard
  // to case.
  CQFileData* upload = args.Find("UPLOAD")->GetFileData();
  ASSERT_NE(upload, nullptr);
  // Only the part after the last backslash of the Windows path is kept.
  EXPECT_STREQ(upload->GetFileName(), "plan.bin");
  EXPECT_STREQ(upload->GetContentType(), "application/octet-stream");
  // Fatal on a mismatch, because the next check reads GetSize() bytes from the data.
  ASSERT_EQ(upload->GetSize(), 1 << 20);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(upload->GetData()),
                        upload->GetSize()),
            file);
  // The encoded word is converted from ISO-2022-JP to Shift_JIS, and the plain ".txt" after it is
  // kept.
  EXPECT_STREQ(args.Find("enc")->GetFileData()->GetFileName(), "\x82\xa0.txt");
  // As a path ".." would mean the parent directory; the name is replaced by "_".
  EXPECT_STREQ(args.Find("dots")->GetFileData()->GetFileName(), "_");
}

// Blanks around name and value are cut, and the name is looked up without regard to case. A cookie
// without "=" or without a value reads as absent, just like a null name. Unlike query values, %41
// is not decoded.
TEST(CgiRequest, CookiesAreTrimmedAndIncompleteOnesSkipped) {
  CgiEnvironment env({{"SERVER_PROTOCOL", "HTTP/1.1"},
                      {"REQUEST_METHOD", "GET"},
                      {"HTTP_COOKIE", " LOGINP = abc ; bad; empty=; x=%41"}});
  ControllerHarness harness;
  harness.controller().ReadRequest();
  EXPECT_STREQ(harness.controller().GetCookie("loginp"), "abc");
  EXPECT_STREQ(harness.controller().GetCookie("x"), "%41");
  EXPECT_EQ(harness.controller().GetCookie("empty"), nullptr);
  EXPECT_EQ(harness.controller().GetCookie(nullptr), nullptr);
}

// HEAD gets the same header lines a page would have, up to and including the blank line, and then
// nothing.
TEST(CgiResponse, HeadGetsTheHeaderBlockWithoutBody) {
  CgiEnvironment env(
      {{"SERVER_PROTOCOL", "HTTP/1.1"}, {"REQUEST_METHOD", "HEAD"}});
  ControllerHarness harness;
  harness.controller().ReadRequest();
  harness.controller().WriteResponse("<html>body</html>");
  EXPECT_EQ(harness.Output(),
            "Content-Type: text/html; "
            "charset=Shift_JIS\r\nX-Content-Type-Options: nosniff\r\n\r\n");
}

TEST(CgiResponse, RedirectHasLocationAndCookiesOnly) {
  CgiEnvironment env({{"SCRIPT_NAME", "/cgi-bin/tovi"}, {"HTTPS", "on"}});
  ControllerHarness harness;
  CQCGIController& c = harness.controller();
  // Line ends are removed both raw and percent-encoded, in either letter case. What followed them
  // stays as harmless text within the one Location line instead of starting a new header.
  c.SetRedirectUrl("http://h/x?a=1%0d%0ASet-Cookie:%0D%0ax=1\r\nEvil: 1");
  // A null path falls back to the directory of SCRIPT_NAME: "/cgi-bin/tovi" gives "/cgi-bin/". A
  // lifetime of 0 writes no expires attribute.
  c.SetCookie("pref", "blue\r\nX: y", 0, nullptr);
  // The login cookie gains HttpOnly and SameSite, which "pref" does not, and Secure because HTTPS
  // is "on" in this environment.
  c.SetCookie("ALOGINP", "digest", 0, "/");
  // A redirect writes neither the cache headers asked for here nor the body passed below.
  c.SetNoCache(1);
  c.WriteResponse("body");
  EXPECT_EQ(harness.Output(),
            "Status: 302 Found\r\n"
            "Location: http://h/x?a=1Set-Cookie:x=1Evil: 1\r\n"
            "Set-Cookie: pref=blueX: y; path=/cgi-bin/\r\n"
            "Set-Cookie: ALOGINP=digest; path=/; HttpOnly; SameSite=Lax; "
            "Secure\r\n\r\n");
}

TEST(CgiResponse, CookieLifetimeGivesAnExpiresDateOneDayAhead) {
  CgiEnvironment env;
  ControllerHarness harness;
  harness.controller().SetCookie("LOGINP", "d", 86400, "/p");
  time_t before = time(nullptr) + 86400;
  harness.controller().WriteCookies();
  std::string out = harness.Output();
  struct tm when;
  // Cookie dates are in GMT, so the expected text must not use local time.
  gmtime_r(&before, &when);
  char expected[64];
  // The format stops at the date, so the seconds between this clock reading and the controller's
  // do not enter the comparison.
  strftime(expected, sizeof(expected), "%A, %d-%b-%y", &when);
  EXPECT_NE(out.find(std::string("; expires=") + expected), std::string::npos)
      << out;
  EXPECT_NE(out.find("; path=/p; HttpOnly; SameSite=Lax\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Secure"), std::string::npos);
}

// The debug log receives the response but never a Set-Cookie line: the
// cookies carry logins.
TEST(CgiResponse, DebugLogLeavesTheCookiesOut) {
  TempDir dir("tovi_debug_");
  std::string path = dir.path() + "/d.log";
  ControllerHarness harness;
  CQCGIController& c = harness.controller();
  ASSERT_TRUE(c.OpenDebugLog(path.c_str()));
  c.SetCookie("LOGINP", "L.1.2.3.secret-token", 0, "/");
  c.WriteResponse("page text");
  // The log is closed before it is read, so that no text is still waiting in a buffer.
  c.CloseDebugLog();
  // First proves that the cookie did go out to the browser; otherwise its absence from the log
  // would prove nothing.
  EXPECT_NE(harness.Output().find("Set-Cookie: LOGINP=L.1.2.3.secret-token"),
            std::string::npos);
  std::string log = ReadFileBytes(path);
  EXPECT_NE(log.find("page text"), std::string::npos) << log;
  EXPECT_EQ(log.find("Set-Cookie"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret-token"), std::string::npos) << log;
}

TEST(CgiResponse, PageWithNoCacheAndAttachmentHeaders) {
  CgiEnvironment env(
      std::map<std::string, std::string>{{"REQUEST_METHOD", "GET"}});
  ControllerHarness harness;
  CQCGIController& c = harness.controller();
  c.ReadRequest();
  c.SetNoCache(1);
  // Changing the type leaves the default charset in place, so it still follows "text/csv" in the
  // output.
  c.SetContentType("text/csv");
  c.WriteResponse("a,b");
  EXPECT_EQ(harness.Output(),
            "Content-Type: text/csv; "
            "charset=Shift_JIS\r\nX-Content-Type-Options: nosniff\r\n"
            "Cache-Control: no-cache\r\nPragma: no-cache\r\n"
            "Expires: Sun, 10 Jan 1990 01:01:01 GMT\r\n\r\na,b");
}

TEST(CgiResponse, ExtraHeadersFollowTheContentTypeOfPagesAndFilesOnly) {
  CgiEnvironment env(
      std::map<std::string, std::string>{{"REQUEST_METHOD", "GET"}});
  ScratchDir dir;
  dir.Write("a.txt", "A");
  ControllerHarness page, file, redirect;
  for (ControllerHarness* harness : {&page, &file, &redirect}) {
    harness->controller().ReadRequest();
    // An empty charset removes the whole "; charset=" part from the Content-Type line.
    harness->controller().SetCharset("");
    // CR and LF are taken out of the name as well as the value, so this call can yield only one
    // header line.
    harness->controller().AddHeader("X-Evil\r\nSet-Cookie", "a\r\nb");
  }
  const char* kHeaders =
      "X-EvilSet-Cookie: ab\r\nX-Content-Type-Options: nosniff\r\n";
  page.controller().WriteResponse("p");
  EXPECT_EQ(page.Output(),
            std::string("Content-Type: text/html\r\n") + kHeaders + "\r\np");
  file.controller().SendFile((dir.path() + "/a.txt").c_str());
  EXPECT_EQ(file.Output(),
            std::string("Content-Type: text/html\r\n") + kHeaders + "\r\nA");
  redirect.controller().SetRedirectUrl("http://h/");
  redirect.controller().WriteResponse("p");
  // Neither the added header nor the nosniff line appears in a redirect.
  EXPECT_EQ(redirect.Output(),
            "Status: 302 Found\r\nLocation: http://h/\r\n\r\n");
}

TEST(CgiResponse, AttachmentNameIsEncodedWithAnAsciiFallback) {
  CgiEnvironment env;
  ControllerHarness harness;
  CQCGIController& c = harness.controller();
  c.SetCharset("");
  // The two Shift_JIS characters, the quote and the semicolon each become one "_" in the plain
  // name, and the CR LF vanishes. The second form carries the same name as percent-encoded UTF-8,
  // where the quote is %22 and the semicolon %3B.
  c.SetDownloadName("\x95\xf1\x8d\x90\"a;b\r\n.csv");
  c.WriteAttachmentHeader();
  EXPECT_EQ(harness.Output(),
            "Content-Disposition: attachment; filename=\"___a_b.csv\"; "
            "filename*=UTF-8''%E5%A0%B1%E5%91%8A%22a%3Bb.csv\r\n");
}

TEST(CgiResponse, SendFileCopiesLargeFilesAndEmptyOnes) {
  ScratchDir dir;
  std::string big(200000, 'q');
  // One odd byte far into the file makes blocks copied in the wrong order show up, which a uniform
  // filling would hide.
  big[150000] = 'Z';
  dir.Write("big.bin", big);
  dir.Write("empty.bin", "");
  // A missing file gives the same output as an empty one: the header block and no body.
  for (std::string name : {"big.bin", "empty.bin", "missing.bin"}) {
    ControllerHarness harness;
    harness.controller().SetContentType("application/octet-stream");
    harness.controller().SetCharset("");
    harness.controller().SendFile((dir.path() + "/" + name).c_str());
    std::string expected =
        "Content-Type: application/octet-stream\r\nX-Content-Type-Options: "
        "nosniff\r\n\r\n";
    if (name == "big.bin") expected += big;
    EXPECT_EQ(harness.Output(), expected) << name;
  }
}

// HTML escaping treats "&lt;" as plain text and escapes its "&" again. Script escaping folds CR
// LF, a lone CR and a lone LF each into one \n. CSV escaping doubles quotes and turns CR LF into
// LF, but keeps a lone CR.
TEST(CgiEscaping, TableOfEscapings) {
  CQCGIController c;
  struct Case {
    const char* in;
    const char* html;
    const char* script;
    const char* csv;
  } cases[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;", "a<b>&\\\"c\\'",
       "a<b>&\"\"c'"},
      {"&lt;", "&amp;lt;", "&lt;", "&lt;"},
      {"x\\y\"\r\nz\rw\n", "x\\y&quot;\r\nz\rw\n", "x\\\\y\\\"\\nz\\nw\\n",
       "x\\y\"\"\nz\rw\n"},
      // A trail byte equal to '\' belongs to its character.
      {"\x95\x5c", "\x95\x5c", "\x95\x5c", "\x95\x5c"},
  };
  for (const Case& k : cases) {
    // The escapers change their argument in place, so each one needs its own copy of the input.
    CQString html(k.in), script(k.in), csv(k.in);
    c.EscapeHtml(html);
    c.EscapeScriptString(script);
    c.EscapeCsv(csv);
    EXPECT_STREQ(html.GetString(), k.html) << k.in;
    EXPECT_STREQ(script.GetString(), k.script) << k.in;
    EXPECT_STREQ(csv.GetString(), k.csv) << k.in;
  }
}

TEST(CgiEscaping, CharacterClassesOfLinks) {
  CQCGIController c;
  for (char ch : std::string("#%&+,-./09:;=?AZaz\\_|~")) {
    EXPECT_TRUE(c.IsUrlChar(ch)) << ch;
  }
  for (char ch : std::string(" @!$()*\"'<>"))
    EXPECT_FALSE(c.IsUrlChar(ch)) << ch;
  // 0x82 is the lead byte of a Shift_JIS character, so a link in running text ends where Japanese
  // text begins.
  EXPECT_FALSE(c.IsUrlChar(0x82));
  // The two classes differ in both directions: the quote is a link character but no URL character,
  // while the comma and "?" are the reverse.
  EXPECT_TRUE(c.IsLinkChar('"'));
  EXPECT_TRUE(c.IsLinkChar('['));
  EXPECT_FALSE(c.IsLinkChar(','));
  EXPECT_FALSE(c.IsLinkChar('?'));
  EXPECT_TRUE(c.IsLinkChar('.'));
}

}  // namespace
