// The template engine: marker language, flags, assignments, includes and
// the line rules of template files, as exact expected bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/date.h"
#include "base/value.h"
#include "tests/framework/test_system.h"

namespace {

using tovi_test::CgiEnvironment;
using tovi_test::ScratchDir;
using tovi_test::TestSystem;

// A test system over a scratch directory (program "tovi" in it, templates
// in its "html"), with the request arguments of `query`.
class TemplateFixture : public ::testing::Test {
 protected:
  void Prepare(const char* query) {
    system_.SetExecutablePath((dir_.path() + "/tovi").c_str());
    system_.SetDefaultDirectories();
    system_.GetController().ParseQueryString(query);
    system_.ReadProductCode();
    system_.RegisterApplications();
  }
  // Expands `text`; answers the output, or "ERROR(n)" for a raised error.
  std::string Expand(const char* text) {
    CQString out;
    try {
      system_.ExpandTemplate(text, out);
    } catch (const CQException&) {
      return "ERROR(" + std::to_string(g_Error.GetCode()) + ")";
    }
    return out.GetString();
  }
  // Writes the files (names below "html") and renders "html/page.html".
  std::string Render(const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files)
      dir_.Write("html/" + name, content);
    CQString out;
    try {
      if (!system_.RenderTemplate((dir_.path() + "/html/page.html").c_str(),
                                  out)) {
        return "MISSING";
      }
    } catch (const CQException&) {
      return "ERROR(" + std::to_string(g_Error.GetCode()) + ")";
    }
    return out.GetString();
  }

  CgiEnvironment env_;
  ScratchDir dir_;
  TestSystem system_;
};

struct ExpandCase {
  const char* text;
  const char* expected;
};

// Request arguments of every expansion case.
const char kQuery[] =
    "q=%3Cx%3E&_a=xk&s=a%5Cb%0D%0Ac%22&sp=a+b%0D%0Ac&"
    "m=a%22onfocus%3Dx%40e.com&u=..%2Fx&dup=1&dup=2&lb=%81%3Cx%3E%E0%22";

TEST_F(TemplateFixture, MarkerTable) {
  Prepare(kQuery);
  const ExpandCase cases[] = {
      // Ordinary slashes, and a second '/' that starts a marker.
      {"a/b c//d /", "a/b c//d /"},
      {"//?Test.Hello?/", "/&lt;b&gt;hi&lt;/b&gt;"},
      // Operation markers and their flags.
      {"[/?Test.Hello?/]", "[&lt;b&gt;hi&lt;/b&gt;]"},
      {"[/?&Test.Hello?/]", "[<b>hi</b>]"},
      {"[/?&*Test.Hello?/]", "[<b>hi</b>]"},
      {"[/?&!test.hello?/]", "[%3cb%3ehi%3c%2fb%3e]"},
      // An unknown application or operation gives nothing.
      {"A/?Nope.Hello?/B/?Test.Nope?/C/?Hello?/D", "ABCD"},
      // An operation answering 0 keeps its output and ends the page.
      {"A/?Test.Stop?/B/%q%/", "Astopped"},
      // Value markers: request arguments, application values, numbers.
      {"/%q%/|/%&q%/", "&lt;x&gt;|<x>"},
      {"/%Test.amp%/|/%&Test.amp%/", "A&amp;B|A&B"},
      {"/%!Test.amp%/|/%&!Test.amp%/", "A%26amp%3bB|A%26B"},
      {"/%*s%/|/%&*s%/", "a\\\\b\\nc&quot;|a\\\\b\\nc\\\""},
      {"/%*!s%/", "a%5cb%0d%0ac%26quot%3b"},
      {"/%Test.num%/|/%nothing%/|/%Nope.x%/|", "42|||"},
      // A lead byte hides no markup: '<' and '"' are no trail bytes.
      {"/%lb%/", "\x81&lt;x&gt;\xE0&quot;"},
      {"/%dup%/", "1"},
      // "+": blanks, line breaks and links; "+&" leaves other bytes raw.
      {"/%+sp%/", "a&nbsp;b<br />\r\nc"},
      {"/?+Test.Link?/",
       "see&nbsp;<a href=\"http://ex.com/a?b=1&amp;c=2\" target=\"_blank\">"
       "http://ex.com/a?b=1&amp;c=2</a>&nbsp;or&nbsp;mail&nbsp;"
       "<a href=\"mailto:a.b@ex.com\">a.b@ex.com</a>"},
      {"/%+&q%/", "<x>"},
      {"/%+m%/",
       "<a href=\"mailto:a&quot;onfocus=x@e.com\">a&quot;onfocus=x@e.com</a>"},
      {"/%+!q%/", "%26lt%3bx%26gt%3b"},
      {"/%+*sp%/", "a&nbsp;b<br />\\nc"},
      // Built-in values.
      {"/%_x%/|/%_xa%/|/%_a%/|/%_debug%/|/%_ch%/",
       "tovi|tovi?_a=xk|xk|0|\x82\xa0"},
      // Assignments: set (expanded, then escaped again when shown), empty,
      // removed; an operation inside runs once.
      {"/$v=x/%q%/y$//%v%/", "x&amp;lt;x&amp;gt;y"},
      {"/$q=$/[/%q%/]/$q$/[/%q%/]", "[][]"},
      {"/$c=/?Test.Counter?/$//%c%/,/?Test.Counter?/", "1,2"},
      {"/$dup$//%dup%/.", "."},
      // Unclosed markers.
      {"/%q", "ERROR(14)"},
      {"text /?Test.Hello", "ERROR(14)"},
      {"/$x=1", "ERROR(14)"},
      {"end/", "end/"},
  };
  for (const ExpandCase& k : cases) {
    EXPECT_EQ(Expand(k.text), k.expected) << k.text;
  }
}

TEST_F(TemplateFixture, AutomaticLinksAndTheirSwitches) {
  Prepare("");
  struct {
    const char* text;
    int flags;
    const char* expected;
  } cases[] = {
      {"http://a.jp/x y@z.jp", kFlagLinks,
       "<a href=\"http://a.jp/x\" target=\"_blank\">http://a.jp/x</a>&nbsp;"
       "<a href=\"mailto:y@z.jp\">y@z.jp</a>"},
      {"http:/a.jp y@z.jp", kFlagLinks | kFlagNoUrlLinks,
       "http:/a.jp&nbsp;<a href=\"mailto:y@z.jp\">y@z.jp</a>"},
      {"https://a.jp y@z.jp", kFlagLinks | kFlagNoMailLinks,
       "<a href=\"https://a.jp\" target=\"_blank\">https://a.jp</a>&nbsp;"
       "y@z.jp"},
      {"go tovi?_d=a&_f=b!", kFlagLinks,
       "go&nbsp;<a href=\"tovi?_d=a&amp;_f=b\" target=\"_blank\">"
       "tovi?_d=a&amp;_f=b</a>!"},
      // A trail byte 'h' never starts a link.
      {"\x83http://x", kFlagLinks,
       "\x83h"
       "ttp://x"},
  };
  for (const auto& k : cases) {
    CQString text(k.text);
    system_.ApplyEscaping(text, k.flags);
    EXPECT_STREQ(text.GetString(), k.expected) << k.text;
  }
}

TEST_F(TemplateFixture, FormattingOfValues) {
  Prepare("");
  CQDateTime when;
  when.CQDate::Set(2025, 1, 5);
  when.hour = 9;
  when.minute = 7;
  when.second = 3;
  CQString out;
  system_.FormatDate(when, out, 0x60);
  EXPECT_STREQ(out.GetString(),
               "2025\x94\x4e"
               "01\x8c\x8e"
               "05\x93\xfa(\x93\xfa)");
  system_.FormatDate(when, out, 0);
  EXPECT_STREQ(out.GetString(), "2025/01/05");
  system_.FormatDateTimeDefault(when, out, 0);
  EXPECT_STREQ(out.GetString(),
               "2025\x94\x4e"
               "01\x8c\x8e"
               "05\x93\xfa(\x93\xfa) 09:07");
  system_.FormatDateTime(when, out, 0);
  EXPECT_STREQ(out.GetString(), "2025/01/05 09:07:03");
  CQValue value;
  value.SetInt64(-12345678901LL);
  system_.FormatValue(&value, out, 0);
  EXPECT_STREQ(out.GetString(), "-12345678901");
  value.SetDWord(4000000000u);
  system_.FormatValue(&value, out, 0);
  EXPECT_STREQ(out.GetString(), "4000000000");
  // A dangling lead byte at the end goes before escaping.
  value.SetString("<\x82\xa0\x82");
  system_.FormatValue(&value, out, 0);
  EXPECT_STREQ(out.GetString(), "&lt;\x82\xa0");
  system_.FormatValue(nullptr, out, 0);
  EXPECT_STREQ(out.GetString(), "");
}

struct FileCase {
  const char* name;
  std::map<std::string, std::string> files;
  const char* query;
  const char* expected;
};

// Renders "page.html" of a fresh template directory holding `files`, with
// the request arguments of `query`; "ERROR(n)" for a raised error.
std::string RenderFiles(const std::map<std::string, std::string>& files,
                        const char* query) {
  ScratchDir dir;
  for (const auto& [name, content] : files) dir.Write("html/" + name, content);
  dir.Write("secret.html", "secret");
  TestSystem system;
  system.SetExecutablePath((dir.path() + "/tovi").c_str());
  system.SetDefaultDirectories();
  system.GetController().ParseQueryString(query);
  system.RegisterApplications();
  try {
    CQString out;
    system.RenderTemplate((dir.path() + "/html/page.html").c_str(), out);
    return out.GetString();
  } catch (const CQException&) {
    return "ERROR(" + std::to_string(g_Error.GetCode()) + ")";
  }
}

TEST(TemplateFiles, LineRulesAndIncludes) {
  CgiEnvironment env;
  const FileCase cases[] = {
      {"line rules",
       {{"page.html", "\n\na\n//comment\nb\nc\\\\\n//x\nd\r\nx\\\ny\n"}},
       "",
       "a\r\nb\r\ncd\r\nx\\\r\ny"},
      {"five levels deep",
       {{"page.html", "P[/#i1#/]"},
        {"i1.html", "1[/#i2#/]"},
        {"i2.html", "2[/#i3#/]"},
        {"i3.html", "3[/#i4#/]"},
        {"i4.html", "4[/#i5#/]"},
        {"i5.html", "5/%q%/"}},
       "q=ok",
       "P[1[2[3[4[5ok]]]]]"},
      {"a sixth level",
       {{"page.html", "P[/#i1#/]"},
        {"i1.html", "1[/#i2#/]"},
        {"i2.html", "2[/#i3#/]"},
        {"i3.html", "3[/#i4#/]"},
        {"i4.html", "4[/#i5#/]"},
        {"i5.html", "5[/#i6#/]"},
        {"i6.html", "6"}},
       "",
       "ERROR(13)"},
      {"name from a marker, sub-directory, missing include",
       {{"page.html", "<[/#/%which%/#/]/#nothing#/>"},
        {"sub/inc.html", "in /?Test.Counter?/"}},
       "which=sub/inc",
       "<[in 1]>"},
      {"include without its end", {{"page.html", "a/#inc"}}, "", "ERROR(14)"},
      {"include leaving the template directory",
       {{"page.html", "/#../secret#/"}},
       "",
       "ERROR(12)"},
      {"include name from the request leaving the directory",
       {{"page.html", "/#/%which%/#/"}},
       "which=..%2Fsecret",
       "ERROR(12)"},
      {"absolute include name",
       {{"page.html", "/#/%which%/#/"}},
       "which=%2Fetc%2Fpasswd",
       "ERROR(12)"},
  };
  for (const FileCase& k : cases) {
    EXPECT_EQ(RenderFiles(k.files, k.query), k.expected) << k.name;
  }
}

TEST_F(TemplateFixture, MissingPageIsReportedAsError11) {
  Prepare("");
  EXPECT_EQ(Render({}), "MISSING");
  system_.SetPage("common", "absent");
  try {
    system_.RenderPage();
    ADD_FAILURE() << "no error";
  } catch (const CQException&) {
    EXPECT_EQ(g_Error.GetCode(), 11);
    EXPECT_NE(std::string(g_Error.GetMessage().GetString())
                  .find("/html/common/absent.html"),
              std::string::npos);
  }
}

}  // namespace
