// The report list and view pages through the request runner: who sees
// what in every list, calendar, overview, search and script answer; the
// paging edges of the lists; the five-day overview's windows and the top
// page's flags; the stored search of each user; the script answers'
// output and escaping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/jcode.h"
#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

class ReportListPageTest : public ReportPageTest {
 protected:
  // A report of `author` on the date through the logic, with the
  // recipients, a content and one work row (on `pid` when set).
  DWORD WriteOn(DWORD author, int year, int month, int day,
                std::vector<DWORD> to, const char* content = "Body",
                DWORD pid = 0, const char* row = "Row") {
    users().SetLoginUserID(author);
    CQReportData data;
    data.Date = Date(year, month, day);
    data.Content = content;
    for (DWORD uid : to) {
      auto* recipient = new CQReportRecipientData();
      recipient->UID = uid;
      data.Recipients.AddTail(recipient);
    }
    auto* work = new CQReportWorkData();
    work->Subject = "Subject";
    work->Content = row;
    work->PID = pid;
    if (pid != 0) work->Project = "Bridge";
    data.Works.AddTail(work);
    DWORD rid = reports().WriteReport(data, CQDWordArray());
    Run(author);
    return rid;
  }
  // Readers of Aoki's reports: the author, the recipients and the
  // superiors; not the group nor anyone else.
  void RestrictToSuperiors() {
    Post("access=1&superior=1&modify=1", 0, "SetAccess", true);
  }
  std::string Out(const std::string& args, DWORD login, const char* op) {
    return Get(args, login, op).output;
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }
};

// Every list and view that can name Aoki's report, for each viewer: it
// shows the report (or its row, or a calendar cell that opens it) only to
// those who may read it, and marks it "closed" for the others.
TEST_F(ReportListPageTest, WhoSeesWhatInEveryList) {
  DWORD bridge = AddProject("P-1", "Bridge", "Brg");
  Run(aoki_);
  RestrictToSuperiors();
  // Eto's overview shows every user, Aoki's row among them.
  users().SetReportView(eto_, 0, CQDWordArray(), 0);
  Run(aoki_);
  DWORD rid = WriteOn(aoki_, 2024, 5, 13, {baba_}, "Secret plan", bridge,
                      "Poured concrete");
  DWORD wid = 0;
  {
    auto stored = Stored(rid);
    wid = stored->Works.GetHead()->WID;
  }
  std::string tag = "rid:'" + Id(rid) + "'";
  struct Case {
    const char* name;
    DWORD viewer;
    bool reads;
  } cases[] = {{"author", aoki_, true},
               {"recipient", baba_, true},
               {"superior", chiba_, true},
               {"group member", doi_, false},
               {"unrelated", eto_, false}};
  // The lists of changes and unread reports are those of the author and
  // the recipients only.
  for (DWORD uid : {aoki_, baba_}) {
    EXPECT_TRUE(Has(Out("", uid, "ViewUpdateIndex"), tag));
    EXPECT_TRUE(Has(Out("", uid, "ViewToRead"), tag));
  }
  for (DWORD uid : {chiba_, doi_, eto_}) {
    EXPECT_FALSE(Has(Out("", uid, "ViewUpdateIndex"), tag));
    EXPECT_FALSE(Has(Out("", uid, "ViewToRead"), tag));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string a = "uid=" + Id(aoki_);
    EXPECT_EQ(Has(Out("text=plan", c.viewer, "ViewSearchResult"), tag),
              c.reads);
    EXPECT_EQ(Has(Out("", c.viewer, "ViewSearchResult"), tag), c.reads);
    EXPECT_EQ(Has(Out(a, c.viewer, "ViewExpandReports"), tag), c.reads);
    EXPECT_EQ(
        Has(Out(a + "&year=2024&month=5&day=1", c.viewer, "ViewPrintReports"),
            tag),
        c.reads);
    EXPECT_EQ(Has(Out("pid=" + Id(bridge), c.viewer, "ViewProjectWorks"),
                  "wid:'" + Id(wid) + "'"),
              c.reads);
    EXPECT_EQ(
        Has(Out("wid=" + Id(wid), c.viewer, "ViewAjaxWorkContent"), "Poured"),
        c.reads);
    // The calendar and the overview name the day's report, closed to
    // those who may not read it.
    std::string month = Out(a, c.viewer, "ViewUserMonth");
    EXPECT_TRUE(Has(month, tag)) << month;
    EXPECT_EQ(Has(month, "closed:'true'"), !c.reads) << month;
    std::string ajax =
        Out(a + "&year=2024&month=5", c.viewer, "ViewAjaxCalendar");
    EXPECT_EQ(Has(ajax, "closed:'true'"), !c.reads) << ajax;
    std::string overview = Out("", c.viewer, "ViewPresentation");
    EXPECT_EQ(Has(overview, "closed:'true'"), !c.reads && Has(overview, tag))
        << overview;
    if (c.viewer == eto_) {
      EXPECT_TRUE(Has(overview, tag + ", closed:'true'")) << overview;
    }
    // Nothing of the report travels in any of them to one who may not
    // read it.
    if (!c.reads) {
      for (const char* op :
           {"ViewSearchResult", "ViewExpandReports", "ViewPrintReports",
            "ViewUserMonth", "ViewPresentation", "ViewToRead",
            "ViewToReadReports", "ViewUpdateIndex", "ViewProjectWorks"}) {
        std::string out = Out(a + "&pid=" + Id(bridge), c.viewer, op);
        EXPECT_FALSE(Has(out, "Secret") || Has(out, "Poured")) << op << out;
      }
    }
    // A report that may not be read raises the read right's error.
    if (!c.reads) {
      EXPECT_EQ(ErrorOf([&] {
                  Post("rid=" + Id(rid) + "&comment=x", c.viewer,
                       "SetAjaxComment");
                }),
                kErrReportReadRefused);
    }
  }
}

TEST_F(ReportListPageTest, ToReadListPagesByTwentyAndReadFiveMovesOn) {
  std::vector<DWORD> rids;
  for (int day = 1; day <= 25; ++day) {
    rids.push_back(WriteOn(aoki_, 2024, 4, day, {baba_}));
  }
  std::string top = Out("", baba_, "ViewTopPageInfo");
  EXPECT_TRUE(Has(top, "update:'25'")) << top;

  // Newest change first, 20 a page; the next page holds the last five.
  std::string first = Out("", baba_, "ViewToRead");
  EXPECT_EQ(Count(first, "CUID:"), 20) << first;
  EXPECT_TRUE(Has(first, "rid:'" + Id(rids[24]) + "'")) << first;
  EXPECT_FALSE(Has(first, "rid:'" + Id(rids[4]) + "'")) << first;
  EXPECT_FALSE(Has(first, "prev:")) << first;
  size_t at = first.find("next:'");
  ASSERT_NE(at, std::string::npos) << first;
  std::string next = first.substr(at + 6, first.find('\'', at + 6) - at - 6);
  std::string second = Out("head=" + next, baba_, "ViewToRead");
  EXPECT_EQ(Count(second, "CUID:"), 5) << second;
  EXPECT_TRUE(Has(second, "rid:'" + Id(rids[0]) + "'")) << second;
  EXPECT_FALSE(Has(second, "next:")) << second;
  at = second.find("prev:'");
  ASSERT_NE(at, std::string::npos) << second;
  std::string prev = second.substr(at + 6, second.find('\'', at + 6) - at - 6);
  // Back from the second page: the first page again.
  EXPECT_EQ(Count(Out("tail=" + prev, baba_, "ViewToRead"), "CUID:"), 20);

  // "Read five" shows the oldest five in full and marks them read, so the
  // next call shows the five after them.
  std::string five = Out("", baba_, "ViewToReadReports");
  EXPECT_EQ(Count(five, "CUID:"), 5) << five;
  EXPECT_TRUE(Has(five, "rid:'" + Id(rids[0]) + "'")) << five;
  EXPECT_TRUE(Has(five, "content:'Body'")) << five;
  EXPECT_TRUE(Has(five, "next:")) << five;
  std::string again = Out("", baba_, "ViewToReadReports");
  EXPECT_TRUE(Has(again, "rid:'" + Id(rids[5]) + "'")) << again;
  EXPECT_FALSE(Has(again, "rid:'" + Id(rids[0]) + "'")) << again;
  EXPECT_TRUE(Has(Out("", baba_, "ViewTopPageInfo"), "update:'15'"));

  // A comment makes the report unread for its author again (whose own
  // reports stand unread until read).
  std::string mark = "rid=" + Id(rids[3]);
  Get(mark, aoki_, "ReadReport");
  std::string before = Out("", aoki_, "ViewTopPageInfo");
  EXPECT_FALSE(Has(Out("", aoki_, "ViewToRead"), mark)) << before;
  Post(mark + "&comment=Seen", baba_, "SetAjaxComment");
  std::string after = Out("", aoki_, "ViewTopPageInfo");
  EXPECT_TRUE(Has(before, "update:'24'")) << before;
  EXPECT_TRUE(Has(after, "update:'25'")) << after;
  EXPECT_TRUE(Has(Out("", aoki_, "ViewToRead"), "rid:'" + Id(rids[3]) + "'"));
}

TEST_F(ReportListPageTest, PrintAndExpandedRuns) {
  std::vector<DWORD> rids;
  for (int day = 1; day <= 31; ++day) {
    rids.push_back(WriteOn(aoki_, 2024, 3, day, {baba_}));
  }
  WriteOn(aoki_, 2024, 2, 29, {baba_});
  std::string print =
      Out("year=2024&month=3&day=1&end_year=2024&end_month=3&end_day=31", aoki_,
          "ViewPrintReports");
  EXPECT_EQ(Count(print, "CUID:"), 31) << print;
  EXPECT_LT(print.find("day:'1'"), print.find("day:'31'")) << print;
  EXPECT_FALSE(Has(print, "next:")) << print;
  // One day more in the period than fits: the oldest is left out.
  print = Out("year=2024&month=2&day=1&end_year=2024&end_month=3&end_day=31",
              aoki_, "ViewPrintReports");
  EXPECT_EQ(Count(print, "CUID:"), 31) << print;
  EXPECT_FALSE(Has(print, "month:'2'")) << print;
  EXPECT_TRUE(Has(print, "next:'true'")) << print;
  // Nothing read by printing.
  EXPECT_TRUE(Has(Out("", baba_, "ViewTopPageInfo"), "update:'32'"));

  // Five from the date back, marked read; the request gets the range and
  // the user's name.
  PageResult expand = Get("uid=" + Id(aoki_) + "&year=2024&month=3&day=20",
                          baba_, "ViewExpandReports");
  EXPECT_EQ(Count(expand.output, "CUID:"), 5) << expand.output;
  CQString date;
  system_->FormatDate(Date(2024, 3, 20), date, 0x160);
  EXPECT_EQ(expand.arg("date"), date.GetString());
  system_->FormatDate(Date(2024, 3, 16), date, 0x160);
  EXPECT_EQ(expand.arg("end_date"), date.GetString());
  EXPECT_TRUE(Has(expand.output, "prev:{ year:'2024', month:'3', day:'21' }"))
      << expand.output;
  EXPECT_TRUE(Has(expand.output, "next:{ year:'2024', month:'3', day:'15' }"))
      << expand.output;
  EXPECT_EQ(expand.arg("user"), "Aoki");
  EXPECT_TRUE(Has(Out("", baba_, "ViewTopPageInfo"), "update:'27'"));
  // Backwards: the page ends at the date, shown oldest first.
  expand = Get("uid=" + Id(aoki_) + "&year=2024&month=3&day=21&rev=1", baba_,
               "ViewExpandReports");
  EXPECT_LT(expand.output.find("day:'21'"), expand.output.find("day:'25'"))
      << expand.output;
  // A user without reports: nothing, and the range is the date asked.
  PageResult none = Get("uid=" + Id(eto_) + "&year=2024&month=3&day=20", eto_,
                        "ViewExpandReports");
  EXPECT_TRUE(Has(none.output, "reports:[  ]") ||
              Has(none.output, "reports:[]"))
      << none.output;
  EXPECT_EQ(none.arg("date"), none.arg("end_date"));
}

// The overview's window of five days ends at the date; the windows beside
// it stop at today and at 2009. Today is Monday 2024-05-13.
TEST_F(ReportListPageTest, OverviewWindows) {
  struct Case {
    const char* args;
    const char* first;  // the first date of the window
    const char* next;   // "next_day", "" when none
    const char* prev;   // "prev_day", "" when none
  } cases[] = {
      {"", "year:'2024', month:'5', day:'9'", "",
       "prev_day:{ year:'2024', month:'5', day:'8' }"},
      {"year=2024&month=5&day=11", "year:'2024', month:'5', day:'7'",
       "next_day:{ year:'2024', month:'5', day:'13' }",
       "prev_day:{ year:'2024', month:'5', day:'6' }"},
      {"year=2024&month=4&day=1", "year:'2024', month:'3', day:'28'",
       "next_day:{ year:'2024', month:'4', day:'6' }", "prev_day:{"},
      {"year=2009&month=1&day=3", "year:'2008', month:'12', day:'30'",
       "next_day:{", ""},
      {"year=2009&month=1&day=6", "year:'2009', month:'1', day:'2'",
       "next_day:{", "prev_day:{ year:'2009', month:'1', day:'1' }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out = Out(c.args, aoki_, "ViewPresentation");
    EXPECT_TRUE(Has(out, std::string("dates:[ { ") + c.first)) << out;
    if (*c.next != '\0') {
      EXPECT_TRUE(Has(out, c.next)) << out;
    } else {
      EXPECT_FALSE(Has(out, "next_day")) << out;
    }
    if (*c.prev != '\0') {
      EXPECT_TRUE(Has(out, c.prev)) << out;
    } else {
      EXPECT_FALSE(Has(out, "prev_day")) << out;
    }
  }
}

// The overview's rows: the user first, then the chosen users in the order
// of the setting; the user's own empty days tell of drafts.
TEST_F(ReportListPageTest, OverviewRowsFollowTheViewSetting) {
  DWORD rid = WriteOn(baba_, 2024, 5, 10, {aoki_});
  users().SetLoginUserID(aoki_);
  CQReportData draft;
  draft.Date = Date(2024, 5, 12);
  draft.Content = "half";
  reports().SaveDraft(draft, CQDWordArray());
  CQDWordArray chosen;
  chosen.Add(eto_);
  chosen.Add(baba_);
  chosen.Add(aoki_);
  users().SetReportView(aoki_, kUserListGID, chosen, 0);
  Run(aoki_);
  Post("rid=" + Id(rid) + "&comment=ok", aoki_, "SetAjaxComment");
  std::string out = Out("", aoki_, "ViewPresentation");
  size_t own = out.find("uid:'" + Id(aoki_) + "'");
  size_t eto = out.find("uid:'" + Id(eto_) + "'");
  size_t baba = out.find("uid:'" + Id(baba_) + "'");
  EXPECT_LT(own, eto) << out;
  EXPECT_LT(eto, baba) << out;
  EXPECT_EQ(Count(out, "uid:'" + Id(aoki_) + "'"), 1) << out;
  EXPECT_EQ(Count(out, "draft:'true'"), 1) << out;
  EXPECT_TRUE(Has(out.substr(baba), "rid:'" + Id(rid) + "', comment:'true'"))
      << out;
}

// The top page's flags on a Monday after a weekend of holidays: Friday is
// the previous working day.
TEST_F(ReportListPageTest, TopPageLooksBackToTheLastWorkingDay) {
  site().SetHolidays(1, 0, 0, 0, 0, 0, 1, 0);
  Run(aoki_);
  std::string none = Out("", aoki_, "ViewTopPageInfo");
  EXPECT_EQ(none,
            "{ today:'true', prev_day:{ year:'2024', month:'5', day:'10', "
            "wday:'5' } }");
  WriteOn(aoki_, 2024, 5, 10, {baba_});
  WriteOn(aoki_, 2024, 5, 13, {baba_});
  EXPECT_EQ(Out("", aoki_, "ViewTopPageInfo"), "{ update:'2' }");
  EXPECT_EQ(ErrorOf([&] { Get("", 0, "ViewTopPageInfo"); }), kErrLogin);
}

// A month has as many days as the calendar, each telling its report.
TEST_F(ReportListPageTest, MonthCalendarDays) {
  DWORD rid = WriteOn(aoki_, 2024, 2, 29, {baba_});
  struct Case {
    const char* args;
    int days;
  } cases[] = {{"year=2024&month=2", 29},
               {"year=2023&month=2", 28},
               {"year=2024&month=4", 30},
               {"year=2024&month=13", 0}};
  for (const Case& c : cases) {
    std::string out = Out(c.args, baba_, "ViewUserMonth");
    EXPECT_EQ(Count(out, "rid:"), c.days) << c.args << out;
  }
  std::string feb =
      Out("uid=" + Id(aoki_) + "&year=2024&month=2", baba_, "ViewUserMonth");
  EXPECT_TRUE(Has(feb, "rid:'" + Id(rid) + "', update:'true' } ]")) << feb;
  PageResult defaults = Get("", baba_, "ViewUserMonth");
  EXPECT_EQ(defaults.arg("uid"), Id(baba_));
  EXPECT_EQ(defaults.arg("month"), "5");
}

// The stored search: a half-width keyword finds the full-width text of a
// comment; the next page comes from the stored conditions; another user
// never finds it; nobody logged in stores nothing and reads nothing.
TEST_F(ReportListPageTest, SearchStoredForItsOwnUser) {
  DWORD bridge = AddProject("P-1", "Bridge", "Brg");
  Run(aoki_);
  RestrictToSuperiors();
  std::vector<DWORD> rids;
  for (int day = 1; day <= 22; ++day) {
    rids.push_back(WriteOn(aoki_, 2024, 4, day, {baba_}, "Body",
                           day % 2 == 0 ? bridge : 0));
  }
  // "ＡＢＣ" in full-width letters in Baba's comment on the first report.
  CQString wide("\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3");
  ConvertUtf8ToSjis(wide);
  users().SetLoginUserID(baba_);
  reports().SetComment(rids[0], wide.GetString());
  Run(baba_);
  std::string found =
      Out("text=abc&suid=" + Id(baba_), baba_, "ViewSearchResult");
  EXPECT_EQ(Count(found, "CUID:"), 1) << found;
  EXPECT_TRUE(Has(found, "rid:'" + Id(rids[0]) + "'")) << found;
  EXPECT_TRUE(Has(found, "words:[ 'abc' ]")) << found;
  EXPECT_FALSE(Has(Out("text=abc", eto_, "ViewSearchResult"), "CUID:"));

  // The project filter without a keyword: 11 reports, 20 a page.
  std::string first = Out("pid=" + Id(bridge) + "&suid=" + Id(baba_), baba_,
                          "ViewSearchResult");
  EXPECT_EQ(Count(first, "CUID:"), 11) << first;
  EXPECT_TRUE(Has(first, "nextid:'0'")) << first;
  std::string all = Out("suid=" + Id(baba_), baba_, "ViewSearchResult");
  EXPECT_EQ(Count(all, "CUID:"), 20) << all;
  EXPECT_TRUE(Has(all, "previd:'0'")) << all;
  size_t at = all.find("sno:'");
  std::string sno = all.substr(at + 5, all.find('\'', at + 5) - at - 5);
  at = all.find("nextid:'");
  std::string next = all.substr(at + 8, all.find('\'', at + 8) - at - 8);
  EXPECT_NE(next, "0");
  std::string page = "sno=" + sno + "&page=1&headid=" + next + "&suid=";
  std::string second = Out(page + Id(baba_), baba_, "ViewSearchResult");
  EXPECT_EQ(Count(second, "CUID:"), 2) << second;
  EXPECT_TRUE(Has(second, "nextid:'0'")) << second;
  EXPECT_EQ(
      Out("sno=" + sno + "&page=1&suid=" + Id(baba_), baba_, "IsSearchResult"),
      "true");
  EXPECT_TRUE(Has(
      Out("sno=" + sno + "&suid=" + Id(baba_), baba_, "ViewSearchCondition"),
      "sno:'" + sno + "'"));
  // Another user asking for Baba's stored search finds nothing of it.
  EXPECT_EQ(
      Out("sno=" + sno + "&page=1&suid=" + Id(baba_), eto_, "IsSearchResult"),
      "false");
  EXPECT_EQ(
      Out("sno=" + sno + "&suid=" + Id(baba_), eto_, "ViewSearchCondition"),
      "{  }");
  EXPECT_FALSE(Has(Out(page + Id(baba_), eto_, "ViewSearchResult"), "CUID:"));
  // Nobody logged in: nothing readable, nothing stored.
  std::string nobody = Out("text=abc", 0, "ViewSearchResult");
  EXPECT_FALSE(Has(nobody, "CUID:")) << nobody;
  EXPECT_TRUE(Has(nobody, "sno:'0'")) << nobody;
  // A month outside the calendar leaves the lower date out.
  std::string bad = Out("year=2024&month=13&day=1&suid=" + Id(baba_), baba_,
                        "ViewSearchResult");
  EXPECT_FALSE(Has(bad, "year:'2024', month:'13'")) << bad;
}

// A project's rows, 20 a page; a long content is cut on a character.
TEST_F(ReportListPageTest, ProjectWorksPageAndCut) {
  DWORD bridge = AddProject("P-1", "Bridge", "Brg");
  Run(aoki_);
  // 399 ASCII bytes, then double-byte characters (Shift_JIS "あ").
  std::string content(399, 'x');
  for (int i = 0; i < 300; ++i) content += "\x82\xa0";
  for (int day = 1; day <= 21; ++day) {
    WriteOn(aoki_, 2024, 4, day, {baba_}, "Body", bridge,
            day == 21 ? content.c_str() : "short");
  }
  std::string first = Out("pid=" + Id(bridge), aoki_, "ViewProjectWorks");
  EXPECT_EQ(Count(first, "wid:"), 20) << first;
  EXPECT_FALSE(Has(first, "previd")) << first;
  EXPECT_EQ(Count(first, "content_more:'true'"), 1);
  EXPECT_TRUE(Has(first, "content:'" + std::string(399, 'x') + "',"))
      << first.substr(0, 600);
  size_t at = first.find("nextid:'");
  ASSERT_NE(at, std::string::npos);
  std::string next = first.substr(at + 8, first.find('\'', at + 8) - at - 8);
  std::string second =
      Out("pid=" + Id(bridge) + "&headwid=" + next, aoki_, "ViewProjectWorks");
  EXPECT_EQ(Count(second, "wid:"), 1) << second;
  EXPECT_TRUE(Has(second, "previd:")) << second;
  EXPECT_TRUE(Has(second, "user:'Aoki', year:'2024', month:'4', day:'1'"))
      << second;
  EXPECT_EQ(Out("", aoki_, "ViewProjectWorks"), "{ works:[  ] }");
}

// The script answers: the report or draft of a date, a row's content, a
// comment converted from UTF-8 with CR LF line ends and escaped twice.
TEST_F(ReportListPageTest, ScriptAnswers) {
  DWORD rid = WriteOn(aoki_, 2024, 5, 10, {baba_});
  users().SetLoginUserID(aoki_);
  CQReportData draft;
  draft.Date = Date(2024, 5, 11);
  reports().SaveDraft(draft, CQDWordArray());
  Run(aoki_);
  struct Case {
    const char* args;
    std::string answer;
  } cases[] = {
      {"year=2024&month=5&day=10",
       "{ year:'2024', month:'5', day:'10', wday:'5', rid:'" + Id(rid) + "' }"},
      {"year=2024&month=5&day=11&draft=1",
       "{ year:'2024', month:'5', day:'11', wday:'6', draft:'true' }"},
      {"year=2024&month=5&day=11",
       "{ year:'2024', month:'5', day:'11', wday:'6' }"},
  };
  for (const Case& c : cases) {
    PageResult page = Get(c.args, aoki_, "ViewAjaxReport");
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.output, c.answer);
  }
  EXPECT_EQ(ErrorOf([&] { Get("year=2024&month=5", aoki_, "ViewAjaxReport"); }),
            kErrArgMissing);
  EXPECT_EQ(
      ErrorOf([&] { Get("year=2024&month=5&day=1", 0, "ViewAjaxReport"); }),
      kErrLogin);
  EXPECT_EQ(Out("wid=999999", aoki_, "ViewAjaxWorkContent"), "{  }");

  // "ね" in UTF-8, a quote, a tag and two lines ending in LF.
  PageResult comment =
      Post("rid=" + Id(rid) + "&comment=%E3%81%AD%27%3Cb%3E%0Aline2%0A", baba_,
           "SetAjaxComment");
  EXPECT_EQ(comment.status, 0);
  auto stored = Stored(rid);
  EXPECT_EQ(std::string(stored->Recipients.GetHead()->Comment.GetString()),
            "\x82\xcb'<b>\r\nline2\r\n");
  EXPECT_TRUE(Has(comment.output, "{ rid:'" + Id(rid) +
                                      "', comment:'\x82\xcb&#39;&lt;b&gt;"
                                      "\\x3cbr />\\nline2"))
      << comment.output;
  EXPECT_TRUE(
      Has(comment.output, "comment_value:'\x82\xcb&#39;&lt;b&gt;\\nline2\\n'"))
      << comment.output;
  EXPECT_TRUE(Has(comment.output, "CDT:'")) << comment.output;
  EXPECT_FALSE(Has(comment.output, "<b>")) << comment.output;
  // Refusals: a GET, one who is no recipient, an empty comment where
  // there is none.
  WriteOn(aoki_, 2024, 5, 9, {baba_});
  DWORD other = ReportOn(aoki_, 2024, 5, 9);
  EXPECT_EQ(
      Get("rid=" + Id(rid) + "&comment=x", baba_, "SetAjaxComment").output,
      "{ error:'true' }");
  EXPECT_EQ(
      Post("rid=" + Id(rid) + "&comment=x", aoki_, "SetAjaxComment").output,
      "{ error:'true' }");
  EXPECT_EQ(
      Post("rid=" + Id(other) + "&comment=", baba_, "SetAjaxComment").output,
      "{ error:'true' }");
  // Clearing a comment that is there is no refusal.
  EXPECT_TRUE(
      Has(Post("rid=" + Id(rid) + "&comment=", baba_, "SetAjaxComment").output,
          "comment:''"));
}

}  // namespace
}  // namespace report_page_test
