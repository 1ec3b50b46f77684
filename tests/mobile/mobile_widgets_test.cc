// The widgets of the mobile pages per carrier, the back page, and the small
// applications, on the fixture's site in-process.
#include <gtest/gtest.h>

#include <string>

#include "apps/user/user_data.h"
#include "base/date.h"
#include "mobile/ja_texts.h"
#include "mobile/project_mobile_app.h"
#include "mobile/user_mobile_app.h"
#include "tests/mobile/mobile_test_support.h"

namespace mobile_test {
namespace {

// Checks the exact markup that the shared mobile widgets produce for each carrier, then the back
// link and the project picker as they appear in complete pages. The widget tests set the carrier
// on one system object, call a writer and compare the string it filled, so the carrier in force at
// the call decides the result. Most writers replace what the string held, which is why one string
// can serve several calls in a row. The last two tests log in and send requests instead, because
// what they check depends on the session.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A mobile system of the site, not running a request: its applications
// registered, the carrier set by the test.
class MobileWidgetTest : public MobileSiteTest {
 protected:
  // The executable path is set before the default directories, and the applications are registered
  // before one is looked up by name. The cast gives null if "Project" is of another type, and W
  // dereferences the pointer unchecked, so the tests need it registered under this name and type.
  MobileWidgetTest() {
    system_.SetExecutablePath((prog_ + "/kesra").c_str());
    system_.SetDefaultDirectories();
    system_.RegisterApplications();
    widgets_ =
        dynamic_cast<CQProjectMobileApp*>(system_.FindApplication("Project"));
  }
  // Runs before system_ is destroyed and before the base fixture is torn down, so the databases
  // are closed while both still exist.
  ~MobileWidgetTest() override { system_.CloseAllDatabases(); }

  // Returns the same object for every carrier; only the state of system_ changes. A reference kept
  // from an earlier call therefore follows a later change of carrier.
  CQToviMobileAppBase& W(int carrier) {
    system_.SetCarrier(carrier);
    return *widgets_;
  }

  MobileTestSystem system_;
  // Points to the application found in system_; the fixture does not delete it.
  CQProjectMobileApp* widgets_;
};

// The mark before the link depends on carrier and key, the accesskey attribute on the key alone.
// An empty caption becomes &nbsp;, so the link still has content.
TEST_F(MobileWidgetTest, LinksWithAccessKeysPerCarrier) {
  // With key '5' and label "[5]", the first three carriers use their own mark, while kCarrierNone
  // prints the label. For '*' au prints "[5]" too, which shows that the label is taken as passed
  // and not built from the key. Key '\0' drops mark, label and accesskey together.
  struct Case {
    int carrier;
    char key;
    std::string expected;
  } cases[] = {
      {kCarrierAu, '5',
       "<img localsrc=\"184\" /><a href=\"u\" accesskey=\"5\">&nbsp;</a>"},
      {kCarrierDoCoMo, '5', "\xF9\x8B<a href=\"u\" accesskey=\"5\">&nbsp;</a>"},
      {kCarrierSoftBank, '#',
       "\x1B$F0\x0F<a href=\"u\" accesskey=\"#\">&nbsp;</a>"},
      {kCarrierNone, '5', "[5]<a href=\"u\" accesskey=\"5\">&nbsp;</a>"},
      {kCarrierAu, '*', "[5]<a href=\"u\" accesskey=\"*\">&nbsp;</a>"},
      {kCarrierDoCoMo, '\0', "<a href=\"u\">&nbsp;</a>"},
  };
  for (const Case& c : cases) {
    // The old content has to be gone afterwards, which proves that WriteLink replaces the string
    // and does not append.
    CQString out("old");
    W(c.carrier).WriteLink(out, "", "u", 0, c.key, "[5]");
    EXPECT_EQ(std::string(out.GetString()), c.expected) << c.carrier << c.key;
  }
  CQString out;
  // A null label leaves out the mark but keeps the accesskey.
  W(kCarrierNone).WriteLink(out, "Top", "u", 0, '0', nullptr);
  EXPECT_STREQ(out.GetString(), "<a href=\"u\" accesskey=\"0\">Top</a>");
  // Adds its own mark, key 3 and a line end, none of which WriteLink puts in by itself here.
  W(kCarrierNone).WriteNextLink(out, "n", 0);
  EXPECT_EQ(std::string(out.GetString()),
            std::string("&gt;&gt;<a href=\"n\" accesskey=\"3\">") + kJaNext +
                "</a><br>\r\n");
}

TEST_F(MobileWidgetTest, ElementsCloseTheWayTheCarrierWants) {
  for (int carrier :
       {kCarrierNone, kCarrierDoCoMo, kCarrierAu, kCarrierSoftBank}) {
    // Only au gets the XHTML form of empty elements; the other three share the HTML form.
    std::string close = carrier == kCarrierAu ? " />" : ">";
    CQToviMobileAppBase& w = W(carrier);
    CQString out;
    // Submit and hidden fields end with a line break; the text, checkbox and radio inputs below do
    // not, so text can follow them on the same line.
    w.WriteSubmit(out, "s", "OK", 0);
    EXPECT_EQ(
        std::string(out.GetString()),
        "<input type=\"submit\" name=\"s\" value=\"OK\"" + close + "\r\n");
    w.WriteHidden(out, "h", "1", 0);
    EXPECT_EQ(std::string(out.GetString()),
              "<input type=\"hidden\" name=\"h\" value=\"1\"" + close + "\r\n");
    // A null value is written as value="", while a zero input mode or size leaves its attribute
    // out. Here only maxlength remains.
    w.WriteTextInput(out, "t", nullptr, 0, 0, 0, 255);
    EXPECT_EQ(
        std::string(out.GetString()),
        "<input type=\"text\" name=\"t\" value=\"\" maxlength=\"255\"" + close);
    w.WriteTextInput(out, "m", "7", 0, kInputModeNumber, 4, 2);
    EXPECT_EQ(std::string(out.GetString()),
              "<input type=\"text\" name=\"m\" value=\"7\" istyle=\"4\" "
              "size=\"4\" maxlength=\"2\"" +
                  close);
    w.WriteCheckBox(out, "c", "1", 1, 0);
    EXPECT_EQ(std::string(out.GetString()),
              "<input type=\"checkbox\" name=\"c\" value=\"1\" "
              "checked=\"checked\"" +
                  close);
    w.WriteRadio(out, "r", nullptr, 0, 0);
    EXPECT_EQ(std::string(out.GetString()),
              "<input type=\"radio\" name=\"r\" value=\"\"" + close);
    // WriteRule appends, as both tags are expected in one string. Without emptying it first, the
    // radio tag could stand in front of them.
    out.Empty();
    w.WriteLineBreak(out);
    w.WriteRule(out, "#FF0000");
    EXPECT_EQ(std::string(out.GetString()),
              "<br" + close + "\r\n<hr color=\"#FF0000\"" + close + "\r\n");
    // Never closed: text areas, selects, options, anchors.
    w.WriteTextArea(out, "a", "x", 0, kInputModeText, 0, 3);
    EXPECT_STREQ(out.GetString(),
                 "<textarea name=\"a\" istyle=\"1\" rows=\"3\">x</textarea>");
    // The options are built in a string of their own because WriteSelect puts finished markup
    // between its tags without escaping it.
    CQString options;
    w.WriteOption(options, "1", 1, "one", 0);
    w.WriteSelect(out, "s", options.GetString(), 0);
    EXPECT_STREQ(out.GetString(),
                 "<select name=\"s\"><option value=\"1\" "
                 "selected=\"selected\">one</option></select>");
    // DoCoMo gets an id beside the name; the other carriers get the name alone.
    w.WriteAnchor(out, "top", 0);
    EXPECT_EQ(std::string(out.GetString()),
              carrier == kCarrierDoCoMo ? "<a name=\"top\" id=\"top\"></a>\r\n"
                                        : "<a name=\"top\"></a>\r\n");
  }
}

// A part of -1 means not given. The expected years come from the clock, so the test does not age.
TEST_F(MobileWidgetTest, DatePickerOffersTheYearsAroundToday) {
  CQDate today;
  today.SetToday();
  std::string year = std::to_string(today.year);
  std::string before = std::to_string(today.year - 1);
  std::string after = std::to_string(today.year + 1);
  CQString out;
  W(kCarrierNone).WriteDateInput(out, "y", "m", "d", -1, -1, -1, 0, 0, 1);
  std::string text = out.GetString();
  EXPECT_TRUE(Has(text, "<select name=\"y\"><option value=\"2009\">2009"));
  // The empty choice sits between last year and this year and is selected because no year was
  // given. In 2024 the list would end 2023, ----, 2024, 2025.
  EXPECT_TRUE(Has(text, "<option value=\"" + before + "\">" + before +
                            "</option><option value=\"\" selected=\"selected\">"
                            "----</option><option value=\"" +
                            year + "\">" + year + "</option><option value=\"" +
                            after + "\">" + after + "</option></select>"))
      << text;
  EXPECT_TRUE(Has(text, std::string(kJaYear) +
                            "<input type=\"text\" name=\"m\" value=\"\" "
                            "istyle=\"4\" size=\"4\" maxlength=\"2\">" +
                            kJaMonth));
  // With the last two arguments swapped there is no empty choice: the missing year falls back to
  // this year, which is also the last one offered.
  W(kCarrierNone).WriteDateInput(out, "y", "m", "d", -1, 5, 9, 0, 1, 0);
  text = out.GetString();
  EXPECT_FALSE(Has(text, "----"));
  EXPECT_TRUE(Has(text, "<option value=\"" + year +
                            "\" selected=\"selected\">" + year +
                            "</option></select>"));
  EXPECT_TRUE(Has(text, "name=\"d\" value=\"9\""));
}

// Minutes are offered in steps of five, padded to two digits, after an empty choice. Minute 7
// matches no step, so nothing is selected, whereas 55 below is.
TEST_F(MobileWidgetTest, TimePickerMarksOnlyFiveMinuteSteps) {
  CQString out;
  W(kCarrierNone).WriteTimeInput(out, "h", "mi", -1, 7, 0, 0);
  std::string text = out.GetString();
  EXPECT_TRUE(Has(text, "name=\"h\" value=\"\""));
  EXPECT_TRUE(Has(text, std::string(">") + kJaHour + "\r\n"));
  EXPECT_FALSE(Has(text, "selected"));
  EXPECT_TRUE(Has(text,
                  "<option value=\"\">--</option><option value=\"00\">"
                  "00</option><option value=\"05\">05</option>"));
  // The hour is written unpadded, and the last argument switches its caption from kJaHour to
  // kJaHours.
  W(kCarrierNone).WriteTimeInput(out, "h", "mi", 9, 55, 0, 1);
  text = out.GetString();
  EXPECT_TRUE(Has(text, "name=\"h\" value=\"9\""));
  EXPECT_TRUE(Has(text, kJaHours));
  EXPECT_TRUE(
      Has(text, "<option value=\"55\" selected=\"selected\">55</option>"));
}

TEST_F(MobileWidgetTest, SelectsOfUsersGroupsAndProjects) {
  CQToviUserLogic& users = *system_.GetToviUserApp()->GetToviUserLogic();
  CQUserData data;
  // Holds an apostrophe, a space and angle brackets, so that each kind of escaping shows in the
  // option text.
  data.last_name = "O'Neil <x>";
  data.email = "oneil@mail.test";
  DWORD oneil = users.AddUser(data);
  CQGroupData group;
  group.name = "Team & Co";
  DWORD gid = users.AddGroup(group);

  CQString out;
  W(kCarrierNone).WriteUserOptions(out, 0, baba_);
  std::string text = out.GetString();
  EXPECT_TRUE(Has(text, "<option value=\"" + std::to_string(baba_) +
                            "\" selected=\"selected\">Baba</option>"));
  EXPECT_TRUE(Has(text, "<option value=\"" + std::to_string(oneil) +
                            "\">O&#39;Neil&nbsp;&lt;x&gt;</option>"))
      << text;

  // A choice of 0 selects no group, while -1 further down selects an entry whose own value is -1.
  W(kCarrierNone).WriteGroupOptions(out, 0, 0);
  text = out.GetString();
  EXPECT_FALSE(Has(text, "selected"));
  EXPECT_TRUE(Has(text, "<option value=\"" + std::to_string(gid) +
                            "\">Team&nbsp;&amp;&nbsp;Co</option>"));
  W(kCarrierNone).WriteGroupOptions(out, 0, -1);
  EXPECT_TRUE(Has(out.GetString(), "<option value=\"-1\" selected="));

  // A chosen project among the listed ones shows once, at the top.
  std::string chosen = std::to_string(project_ids_[1]);
  W(kCarrierNone).WriteProjectOptions(out, 50, 0, project_ids_[1], "Mine");
  text = out.GetString();
  EXPECT_EQ(text.find("<option value=\"" + chosen +
                      "\">Mine</option>"
                      "<option value=\"\">--------</option>"),
            0u)
      << text;
  // The first "value=" starts at offset 8, after "<option ", so a search from 10 skips the top
  // entry and finds only a repeat further down.
  EXPECT_EQ(text.find("value=\"" + chosen + "\"", 10), std::string::npos);
  EXPECT_TRUE(Has(text, ">Bridge&nbsp;P001</option>"));
  EXPECT_FALSE(Has(text, "P004"));  // completed
}

TEST_F(MobileWidgetTest, DatesAreColouredBySundaySaturdayAndAnniversary) {
  CQDate day;
  day.Set(2024, 6, 2);  // a Sunday
  CQString plain;
  // The uncoloured text comes from the system itself, so the test checks the colour around the
  // date and not the date's wording.
  system_.FormatDate(day, plain, kFlagJapaneseDate | kFlagWeekday);
  CQString out;
  // The last argument asks for colour. With 0 the same Sunday comes out plain, and a Monday has no
  // font tag even with 1.
  W(kCarrierNone).WriteDate(out, day, 0, 1);
  EXPECT_EQ(
      std::string(out.GetString()),
      std::string("<font color=\"#FF6666\">") + plain.GetString() + "</font>");
  W(kCarrierNone).WriteDate(out, day, 0, 0);
  EXPECT_STREQ(out.GetString(), plain.GetString());
  W(kCarrierNone).WriteDateParts(out, 2024, 6, 1, 0, 1);  // Saturday
  EXPECT_TRUE(Has(out.GetString(), "<font color=\"#0099FF\">"));
  W(kCarrierNone).WriteDateParts(out, 2024, 6, 3, 0, 1);  // Monday
  EXPECT_FALSE(Has(out.GetString(), "<font"));
  out = "kept";
  // For this day it returns 0 and leaves the string alone, unlike the date writers, which replace
  // it.
  EXPECT_EQ(W(kCarrierNone).WriteAnniversary(out, day, 1, 1), 0);
  EXPECT_STREQ(out.GetString(), "kept");
}

TEST_F(MobileWidgetTest, TemplatesComeFromTheMobileBranch) {
  CQString out("kept");
  // An unknown template returns 0 and a known one 1, and both calls leave the earlier text in
  // place. The return value, not the string, tells them apart.
  EXPECT_EQ(W(kCarrierAu).WriteTemplate(out, "", "none", 1), 0);
  EXPECT_STREQ(out.GetString(), "kept");
  EXPECT_EQ(W(kCarrierAu).WriteTemplate(out, "", "gate", 1), 1);
  EXPECT_STREQ(out.GetString(), "kept");
  CQString path;
  system_.MakeTemplatePath("common", "i", path);
  EXPECT_EQ(std::string(path.GetString()),
            std::string(TOVI_SOURCE_DIR) + "/templates/mobile/common/i.html");
  EXPECT_STREQ(system_.GetImageUrlValue()->GetString(),
               "/tovi1001/image/mobile");
  CQString line_break;
  W(kCarrierAu).GetMobileSystem()->GetLineBreakTag(line_break);
  EXPECT_STREQ(line_break.GetString(), "<br />\r\n");
}

TEST_F(MobileWidgetTest, OtherOperationsOfThinApplicationsAreEmpty) {
  for (const char* app : {"System", "Project", "Report", "Schedule"}) {
    // Starts filled so that the test can tell an emptied string from an untouched one; the call
    // still returns 1.
    CQString out("old");
    EXPECT_EQ(system_.FindApplication(app)->DispatchOperation("SetSmtp", out),
              1);
    EXPECT_STREQ(out.GetString(), "") << app;
  }
}

// The back page through whole requests: captions and addresses escaped,
// the session's own id in the link.
TEST_F(MobileSiteTest, BackPageLinkIsEscapedAndStaysInTheSession) {
  std::string id = LoginSession(aoki_, "apw");
  // Before any page is stored as the one to go back to, the link leads to the top page.
  Response list = Get("_d=m&_f=i&_ss=" + id);
  EXPECT_TRUE(Has(list.body, std::string("<a href=\"kesra?_ss=") + id +
                                 "\" accesskey=\"0\">" + kJaToTopPage + "</a>"))
      << list.body;
  // The query carries a second _ss after the session's own. The link below drops both, keeps the
  // other parameters in order and still percent-encoded, and appends the session's id. The caption
  // is decoded and then escaped for display, so %3Cb%3E reads &lt;b&gt;.
  Get("_d=m&_f=v&_ss=" + id + "&memoid=" + std::to_string(memo_id_) +
      "&caption=%3Cb%3E&x=%22q&_ss=abcdefghij");
  list = Get("_d=m&_f=i&_ss=" + id);
  EXPECT_TRUE(Has(
      list.body,
      "<a href=\"kesra?_d=m&amp;_f=v&amp;memoid=" + std::to_string(memo_id_) +
          "&amp;caption=%3Cb%3E&amp;x=%22q&amp;_ss=" + id +
          "\" accesskey=\"0\">&lt;b&gt;" + kJaTo + kJaGoBack + "</a>"))
      << list.body;
  EXPECT_FALSE(Has(list.body, "abcdefghij"));
}

TEST_F(MobileSiteTest, ProjectPickerChoices) {
  std::string id = LoginSession(aoki_, "apw");
  Response page = Get("_d=p&_f=i&undef=1&_ss=" + id);
  std::string item = "\x8D\x48\x8E\x96";  // the default project word
  EXPECT_TRUE(Has(page.body, std::string("<option value=\"0\" "
                                         "selected=\"selected\">") +
                                 kJaActive + kJaOf + item));
  EXPECT_TRUE(Has(page.body, "name=\"cx\""));
  EXPECT_TRUE(Has(page.body, "(" + item + kJaNone + ")"));
  EXPECT_TRUE(Has(page.body, "&amp;v=-1\">" + std::string(kJaAll)));
  EXPECT_TRUE(Has(page.body, "&amp;v=1\">" + std::string(kJaCompleted)));
  // The active list is the one already chosen, so it gets no link, while all and completed do.
  EXPECT_FALSE(Has(page.body, "&amp;v=0\">"));
  // A page for a user without a stored search shows every list link.
  Response search = Get("_d=p&_f=i&sn=77&_ss=" + id);
  EXPECT_TRUE(Has(search.body, "&amp;v=0\">")) << search.body;
  EXPECT_TRUE(Has(search.body, std::string(kJaSearch) + kJaResults));
}

}  // namespace
}  // namespace mobile_test
