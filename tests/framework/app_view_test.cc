// Formatting and the typed view setters of the application base, with
// hostile texts: whatever a user typed comes back out of the page's script
// exactly as typed (escaped once), and never ends the string or the script
// it stands in.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/exception.h"
#include "framework/app_csv.h"
#include "framework/cgi_app_base.h"
#include "framework/system.h"
#include "framework/view_item.h"
#include "tests/framework/app_script_reader.h"

namespace {

using tovi_test::HtmlDecode;
using tovi_test::Lower;
using tovi_test::ScriptLiteralReader;

class ViewApp : public CQCGIAppBase {
 public:
  explicit ViewApp(CQSystem* system) : CQCGIAppBase(system) {}
  const char* GetName() override { return "View"; }
};

class AppViewTest : public ::testing::Test {
 protected:
  AppViewTest() : app_(&system_) { system_.SetExecutablePath("/srv/tovi"); }

  CQSystem system_;
  ViewApp app_;
};

TEST_F(AppViewTest, HostileTextsSurviveExactlyOnce) {
  const char* hostile[] = {
      "</script><script>alert(1)</script>",
      "</SCRIPT >",
      "<!--<script>",
      "it's \"quoted\"",
      "'; alert(1); var x='",
      "ends with a backslash \\",
      "\\'",
      "line\r\nbreak\rand\nmore",
      "&amp; already an entity &lt;",
      "\x95\x5c\x95\x5c trail bytes that look like backslashes",
      "",
  };
  // Flags a page class may pass: HTML + script (the usual), HTML only,
  // raw + script, raw only.
  const int flag_sets[] = {kFlagScript, 0, kFlagRaw | kFlagScript, kFlagRaw};
  for (int flags : flag_sets) {
    for (const char* text : hostile) {
      CQViewObjectItem view;
      CQViewArrayItem* list = view.SetArray("list");
      app_.AddTextItem(list, text, flags);
      CQValue value;
      value.SetString(text);
      app_.AddValueItem(list, &value, flags);
      app_.SetTextProperty(&view, "t", text, flags);
      app_.SetValueProperty(&view, "v", &value, flags);
      app_.SetFormattedProperty(&view, "f", &value, flags);
      CQString written;
      view.Write(written);
      std::string page =
          "<script>var v = " + std::string(written.GetString()) + ";</script>";
      SCOPED_TRACE(testing::Message() << "flags " << flags << ": " << page);

      // The script block ends only where the page ends it, and nothing in
      // it opens a comment that would change how the block ends.
      std::string lower = Lower(page);
      EXPECT_EQ(lower.find("</script"), page.size() - 9);
      EXPECT_EQ(lower.find("<!--"), std::string::npos);

      // Every text stands in its own string: the shape has no leftovers.
      std::vector<std::string> strings;
      std::string shape;
      ASSERT_TRUE(
          ScriptLiteralReader(written.GetString()).Read(&strings, &shape));
      EXPECT_EQ(shape, "{ list:[ '', '' ], t:'', v:'', f:'' }");

      // Decoded by the script (and by HTML where it was HTML-escaped),
      // every string is the user's text again; line ends arrive as "\n".
      CQString folded(text);
      folded.Replace("\r\n", "\n");
      folded.Replace("\r", "\n");
      std::string want = folded.GetString();
      ASSERT_EQ(strings.size(), 5u);
      for (const std::string& got : strings) {
        EXPECT_EQ(flags & kFlagRaw ? got : HtmlDecode(got), want);
      }
    }
  }
}

TEST_F(AppViewTest, UsualFlagsGiveTheExpectedBytes) {
  CQViewObjectItem view;
  app_.SetTextProperty(&view, "a", "a&b <i>'x'</i> \\", kFlagScript);
  app_.SetTextProperty(&view, "b", "<b>", kFlagRaw | kFlagScript);
  app_.SetTextProperty(&view, "c", nullptr, kFlagScript);
  CQString out;
  view.Write(out);
  EXPECT_STREQ(out.GetString(),
               "{ a:'a&amp;b &lt;i&gt;&#39;x&#39;&lt;/i&gt; \\\\', "
               "b:'\\x3cb>', c:'' }");
}

TEST_F(AppViewTest, NumbersAndValues) {
  CQViewObjectItem view;
  app_.SetLongProperty(&view, "l", -12);
  app_.SetDWordProperty(&view, "dw", 0x80000000u);
  app_.SetInt64Property(&view, "i", -1234567890123LL, 1);
  app_.SetInt64Property(&view, "j", 1234567, 0);
  app_.SetDoubleProperty(&view, "d", 1.5, nullptr);
  app_.SetDoubleProperty(&view, "e", 1.25, "%.1f");
  CQValue value;
  value.SetDWord(7);
  app_.SetValueProperty(&view, "vd", &value, 0);
  value.SetInt64(1234567);
  app_.SetValueProperty(&view, "vi", &value, 0);  // never grouped
  value.SetLong(-1);
  app_.SetValueProperty(&view, "vl", &value, 0);
  CQDate date;
  date.Set(2024, 3, 9);
  value.SetDate(date);
  EXPECT_EQ(app_.SetValueProperty(&view, "none", &value, 0), nullptr);
  EXPECT_EQ(app_.SetValueProperty(&view, "none", nullptr, 0), nullptr);
  app_.SetFormattedProperty(&view, "date", &value, 0);
  CQViewArrayItem* list = view.SetArray("n");
  app_.AddLongItem(list, 5);
  app_.AddDWordItem(list, 4294967295u);
  app_.AddInt64Item(list, 1000, 1);
  app_.AddDoubleItem(list, 0.5, "");
  app_.AddValueItem(list, nullptr, 0);
  CQString out;
  view.Write(out);
  EXPECT_STREQ(out.GetString(),
               "{ l:'-12', dw:'-2147483648', i:'-1,234,567,890,123', "
               "j:'1234567', d:'1.500000', e:'1.2', vd:'7', vi:'1234567', "
               "vl:'-1', date:'2024/03/09', n:[ '5', '-1', '1,000', "
               "'0.500000', '' ] }");
}

TEST_F(AppViewTest, CsvErrors) {
  CQPtrList<CQCSVError> errors;
  CQViewObjectItem empty_view;
  app_.ViewCSVErrors(errors, &empty_view);
  CQString out;
  empty_view.Write(out);
  EXPECT_STREQ(out.GetString(), "{ detail:[  ] }");

  CQCSVError* first = new CQCSVError;
  first->SetLine(2);
  first->SetCode(501);
  first->SetText("bad \"name\" <x>");
  errors.AddTail(first);
  CQCSVError* second = new CQCSVError;
  second->SetLine(9);
  second->SetCode(308);
  second->SetText("it's\r\n\\");
  errors.AddTail(second);
  CQViewObjectItem view;
  view.SetValue("title", "import");
  app_.ViewCSVErrors(errors, &view);
  out.Empty();
  view.Write(out);
  EXPECT_STREQ(out.GetString(),
               "{ title:'import', detail:[ { line:'2', error:'501', "
               "detail:'bad &quot;name&quot; &lt;x&gt;' }, { line:'9', "
               "error:'308', detail:'it&#39;s\\n\\\\' } ] }");
  EXPECT_EQ(errors.GetCount(), 2);  // the list stays with its owner
}

TEST_F(AppViewTest, EscapeTextFollowsTheFlagsAlone) {
  // EscapeText itself is the system's escaping: no script escaping unless
  // asked, and a dangling lead byte at the end is dropped.
  CQString out;
  app_.EscapeText(out, "a'<\x82", 0);
  EXPECT_STREQ(out.GetString(), "a&#39;&lt;");
  app_.EscapeText(out, "a'\n", kFlagRaw | kFlagScript);
  EXPECT_STREQ(out.GetString(), "a\\'\\n");
  // Numbers read as "%d" would print them, a DWORD as its int.
  for (auto [number, text] : {std::pair{42, "42"},
                              {0, "0"},
                              {-7, "-7"},
                              {2147483647, "2147483647"},
                              {-2147483647 - 1, "-2147483648"}}) {
    app_.FormatLong(out, number);
    EXPECT_STREQ(out.GetString(), text);
  }
  app_.FormatDWord(out, 0xFFFFFFFFu);
  EXPECT_STREQ(out.GetString(), "-1");
}

}  // namespace
