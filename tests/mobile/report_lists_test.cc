// The mobile report lists in-process, for the handsets of every carrier:
// the unread list and the change index ten a page with their paging
// edges, the keyword search stored per user, each holding only reports
// the user may read; a search posted again from its page is unchanged;
// the error page shows the message of its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mobile/carrier.h"
#include "mobile/ja_texts.h"
#include "tests/mobile/mobile_pages_support.h"

namespace mobile_test {
namespace {

// "データが見つかりません。すでに削除された可能性があります。" (403).
constexpr char kMessageMissing[] =
    "\x83\x66\x81\x5B\x83\x5E\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1\x81\x42\x82\xB7\x82\xC5\x82\xC9\x8D\xED\x8F\x9C\x82\xB3"
    "\x82\xEA\x82\xBD\x89\xC2\x94\x5C\x90\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB7\x81\x42";
// "この日報を読む権限がありません。" (1302).
constexpr char kMessageReadRefused[] =
    "\x82\xB1\x82\xCC\x93\xFA\x95\xF1\x82\xF0\x93\xC7\x82\xDE\x8C\xA0\x8C\xC0"
    "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42";

void ReplaceAll(std::string& text, const std::string& from,
                const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The report ids of the list lines of a page, in order.
std::vector<DWORD> Listed(const std::string& body) {
  const std::string mark = "_f=v&amp;r=";
  std::vector<DWORD> rids;
  for (size_t at = body.find(mark); at != std::string::npos;
       at = body.find(mark, at + 1)) {
    rids.push_back(static_cast<DWORD>(atol(body.c_str() + at + mark.size())));
  }
  return rids;
}

// The query of the link with that caption, as a browser follows it; ""
// when there is none.
std::string LinkQuery(const std::string& body, const std::string& caption) {
  size_t at = body.find(">" + caption + "</a>");
  if (at == std::string::npos) return "";
  size_t href = body.rfind("href=\"", at);
  size_t query = body.find('?', href) + 1;
  std::string url = body.substr(query, body.find('"', query) - query);
  ReplaceAll(url, "&amp;", "&");
  return url;
}

// What stands on the line of report `rid` before its link: the emoji.
std::string MarkOf(const std::string& body, DWORD rid) {
  size_t at = body.find("_f=v&amp;r=" + std::to_string(rid) + "&amp;");
  if (at == std::string::npos) return "<none>";
  size_t link = body.rfind("<a href=", at);
  size_t line = body.rfind('\n', link);
  line = line == std::string::npos ? 0 : line + 1;
  return body.substr(line, link - line);
}

std::string Emoji(int carrier, CQEmojiID emoji) {
  CQString text;
  WriteEmoji(carrier, emoji, text, 0);
  return text.GetString();
}

std::string UnreadCaption(int count) {
  return std::string(kJaUnreadReports) + "(" + std::to_string(count) +
         kJaCount + ")";
}

std::string NoData() {
  return std::string("(") + kJaMatching + kJaData + kJaNone + ")";
}

// The value of the text input `name`, as a browser reads it.
std::string FieldValue(const std::string& body, const std::string& name) {
  const std::string mark = "name=\"" + name + "\" value=\"";
  size_t at = body.find(mark);
  if (at == std::string::npos) return "<none>";
  at += mark.size();
  std::string value = body.substr(at, body.find('"', at) - at);
  for (const auto& [entity, text] :
       std::vector<std::pair<std::string, std::string>>{{"&lt;", "<"},
                                                        {"&gt;", ">"},
                                                        {"&quot;", "\""},
                                                        {"&#39;", "'"},
                                                        {"&#039;", "'"},
                                                        {"&nbsp;", "\xA0"},
                                                        {"<br />", "\n"},
                                                        {"&amp;", "&"}}) {
    ReplaceAll(value, entity, text);
  }
  return value;
}

std::string FormEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof(hex), "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Only authors and recipients read. Baba writes twelve reports to Aoki,
// one a day back from today ("pour slab" on even days back, "check site"
// on odd ones), then two older ones to nobody that hold "secret". Chiba
// neither writes nor receives any.
class ReportListsTest : public MobilePagesTest {
 protected:
  ReportListsTest() {
    AsUser(baba_, [&](CQToviMobileSystem& system) {
      chiba_ =
          AddUser(*system.GetToviUserApp()->GetToviUserLogic(), "Chiba", "cpw");
      CQReportLogic& reports = Reports(system);
      reports.SetAccess(1, 1);
      CQDate date = TodayDate();
      for (int i = 0; i < 14; ++i) {
        CQReportData data;
        data.Date = date;
        data.Content = i >= 12      ? "pour slab secret"
                       : i % 2 == 0 ? "pour slab"
                                    : "check site";
        if (i < 12) {
          auto* recipient = new CQReportRecipientData();
          recipient->UID = aoki_;
          data.Recipients.AddTail(recipient);
        }
        CQDWordArray none;
        DWORD rid = reports.WriteReport(data, none);
        (i < 12 ? rids_ : hidden_).push_back(rid);
        date.PrevDay();
      }
    });
  }

  // rids_[from], rids_[from + step], ... up to `count` of them.
  std::vector<DWORD> Rids(int from, int step, int count) const {
    std::vector<DWORD> out;
    for (int i = 0; i < count; ++i) out.push_back(rids_[from + i * step]);
    return out;
  }
  // Follows a redirect or a link query as the handset.
  Response Follow(const std::string& url, const Handset* handset) {
    return Get(url.substr(url.find('?') + 1), handset);
  }
  void ExpectNoHidden(const std::string& body) {
    for (DWORD rid : Listed(body)) {
      for (DWORD hidden : hidden_) EXPECT_NE(rid, hidden);
    }
  }

  std::vector<DWORD> rids_;
  std::vector<DWORD> hidden_;
  DWORD chiba_ = 0;
};

TEST_F(ReportListsTest, UnreadListShowsReadableReportsTenAPage) {
  for (const Handset& handset : Handsets()) {
    SCOPED_TRACE(handset.name);
    std::string ss = LoginSession(aoki_, "apw", &handset);
    ASSERT_FALSE(ss.empty());
    EXPECT_TRUE(Has(Get("_ss=" + ss, &handset).body, UnreadCaption(12)));

    // Newest change first: the last written stands first.
    Response first = Get("_d=r&_f=n&_ss=" + ss, &handset);
    EXPECT_EQ(Listed(first.body), Rids(11, -1, 10)) << first.body;
    std::string close = GetEmptyTagClose(handset.carrier);
    EXPECT_TRUE(Has(first.body, "<br" + close + ">"));
    EXPECT_EQ(MarkOf(first.body, rids_[11]),
              Emoji(handset.carrier, kEmojiUnread));
    EXPECT_EQ(LinkQuery(first.body, kJaPrevious), "");
    std::string next = LinkQuery(first.body, kJaNext);
    ASSERT_NE(next, "");

    Response second = Get(next, &handset);
    EXPECT_EQ(Listed(second.body), Rids(1, -1, 2)) << second.body;
    EXPECT_EQ(LinkQuery(second.body, kJaNext), "");
    std::string prev = LinkQuery(second.body, kJaPrevious);
    ASSERT_NE(prev, "");
    Response back = Get(prev, &handset);
    EXPECT_EQ(Listed(back.body), Listed(first.body));
    EXPECT_EQ(LinkQuery(back.body, kJaPrevious), "");
  }

  // Nothing to read: no lines, no paging, no link on the top page.
  std::string chiba_ss = LoginSession(chiba_, "cpw");
  Response none = Page("_d=r&_f=n", chiba_ss);
  EXPECT_TRUE(Has(none.body, NoData())) << none.body;
  EXPECT_EQ(LinkQuery(none.body, kJaNext), "");
  EXPECT_EQ(LinkQuery(none.body, kJaPrevious), "");
  EXPECT_FALSE(Has(Page("", chiba_ss).body, kJaUnreadReports));
}

TEST_F(ReportListsTest, ChangeIndexMarksWhatWasRead) {
  Page("_d=r&_f=v&r=" + std::to_string(rids_[5]), aoki_ss_);
  Response first = Page("_d=r&_f=i", aoki_ss_);
  EXPECT_EQ(Listed(first.body), Rids(11, -1, 10)) << first.body;
  EXPECT_EQ(MarkOf(first.body, rids_[5]), Emoji(kCarrierDoCoMo, kEmojiReport));
  EXPECT_EQ(MarkOf(first.body, rids_[4]), Emoji(kCarrierDoCoMo, kEmojiUnread));
  EXPECT_TRUE(Has(first.body, UnreadCaption(11)));
  EXPECT_TRUE(Has(first.body, "_f=sd&amp;_ss=" + aoki_ss_ +
                                  "\" accesskey=\"5\">" + kJaSubmitReport));
  EXPECT_TRUE(Has(first.body, "_f=s&amp;_ss=" + aoki_ss_ +
                                  "\" accesskey=\"6\">" + kJaSearchReports));
  Response second = Get(LinkQuery(first.body, kJaNext));
  EXPECT_EQ(Listed(second.body), Rids(1, -1, 2));
  std::vector<DWORD> unread = Listed(Page("_d=r&_f=n", aoki_ss_).body);
  EXPECT_EQ(std::count(unread.begin(), unread.end(), rids_[5]), 0);

  // The list is the viewer's: the author reads his reports to nobody too.
  Response babas = Page("_d=r&_f=i", LoginSession(baba_, "bpw"));
  ASSERT_FALSE(Listed(babas.body).empty());
  EXPECT_EQ(Listed(babas.body)[0], hidden_[1]);
}

TEST_F(ReportListsTest, SearchListsOnlyReadableReports) {
  // Every report Aoki may read, newest date first, ten a page.
  Response started = Form("_d=r&_f=s", "u=0&t=&sx=1", aoki_ss_);
  ASSERT_TRUE(Has(started.Location(), "_d=r&_f=s&sn=")) << started.body;
  Response first = Follow(started.Location(), &Handsets()[0]);
  EXPECT_EQ(Listed(first.body), Rids(0, 1, 10)) << first.body;
  EXPECT_EQ(LinkQuery(first.body, kJaPrevious), "");
  std::string next = LinkQuery(first.body, kJaNext);
  EXPECT_EQ(QueryValue(next, "pg"), "1");
  Response second = Get(next);
  EXPECT_EQ(Listed(second.body), Rids(10, 1, 2)) << second.body;
  EXPECT_EQ(LinkQuery(second.body, kJaNext), "");
  Response back = Get(LinkQuery(second.body, kJaPrevious));
  EXPECT_EQ(Listed(back.body), Rids(0, 1, 10));

  struct Case {
    DWORD uid;
    const char* text;
    std::vector<DWORD> found;
  } cases[] = {
      {0, "secret", {}},
      {baba_, "pour", Rids(0, 2, 6)},
      {baba_, "site check", Rids(1, 2, 6)},
      {aoki_, "", {}},
  };
  for (const Case& c : cases) {
    for (const Handset& handset : Handsets()) {
      SCOPED_TRACE(std::string(c.text) + " " + handset.name);
      std::string ss = LoginSession(aoki_, "apw", &handset);
      Response posted = Form(
          "_d=r&_f=s",
          "u=" + std::to_string(c.uid) + "&t=" + FormEncode(c.text) + "&sx=1",
          ss, &handset);
      Response page = Follow(posted.Location(), &handset);
      EXPECT_EQ(Listed(page.body), c.found) << page.body;
      EXPECT_EQ(Has(page.body, NoData()), c.found.empty());
      for (DWORD rid : c.found) {
        EXPECT_EQ(MarkOf(page.body, rid), Emoji(handset.carrier, kEmojiUnread));
      }
      ExpectNoHidden(page.body);
    }
  }
}

TEST_F(ReportListsTest, SearchPostedAgainIsUnchanged) {
  const std::string keyword = "pour  <b> & \"c\" 'd'\t\xE0\x40";
  std::string serial;
  std::string field = keyword;
  for (int round = 0; round < 2; ++round) {
    Response posted =
        Form("_d=r&_f=s",
             "u=" + std::to_string(baba_) + "&t=" + FormEncode(field) + "&sx=1",
             aoki_ss_);
    EXPECT_NE(QueryValue(posted.Location(), "sn"), serial);
    serial = QueryValue(posted.Location(), "sn");
    Response page = Follow(posted.Location(), &Handsets()[0]);
    EXPECT_TRUE(Has(page.body, "value=\"" + std::to_string(baba_) +
                                   "\" selected=\"selected\""));
    field = FieldValue(page.body, "t");
    EXPECT_EQ(field, keyword) << page.body;
  }
  // Another user's serial starts a search of that user's own.
  Response other = Page("_d=r&_f=s&sn=" + serial, LoginSession(baba_, "bpw"));
  EXPECT_EQ(FieldValue(other.body, "t"), "");
}

TEST_F(ReportListsTest, ErrorPageShowsTheMessageOfItsCode) {
  struct Case {
    std::string query;
    const char* code;
    const char* message;
  } cases[] = {
      {"_d=r&_f=v&r=999999", "(403)", kMessageMissing},
      {"_d=r&_f=v&r=" + std::to_string(hidden_[0]), "(1302)",
       kMessageReadRefused},
  };
  for (const Handset& handset : Handsets()) {
    std::string ss = LoginSession(aoki_, "apw", &handset);
    for (const Case& c : cases) {
      Response page = Get(c.query + "&_ss=" + ss, &handset);
      EXPECT_TRUE(Has(page.body, c.code)) << handset.name << page.body;
      EXPECT_TRUE(Has(page.body, c.message)) << handset.name << c.code;
    }
  }
}

TEST_F(ReportListsTest, ErrorMessagesAreTheMainErrorPagesTable) {
  // A template tree whose error page holds a small table; the mobile tree
  // is the project's.
  std::string html = dir_.Path("html");
  dir_.Write(
      "html/error.html",
      "<script>\r\nvar code = Number(view.error);\r\nvar messages = {\r\n"
      "0: 'fallback',\r\n1: 'one',\r\n10: 'ten',\r\n"
      "403: 'gone <now> & \"then\"',\r\n};\r\n</script>\r\n");
  std::filesystem::create_directory_symlink(
      std::string(TOVI_SOURCE_DIR) + "/templates/mobile", html + "/mobile");
  dir_.Write("prog/env.ini", "HTML = " + html + "\r\nDB = " + prog_ +
                                 "/db\r\nFILE = " + prog_ + "/file\r\n");
  CQToviMobileSystem system;
  system.SetExecutablePath((prog_ + "/kesra").c_str());
  system.SetDefaultDirectories();
  struct Case {
    int code;
    const char* message;
  } cases[] = {
      {1, "one"},
      {10, "ten"},
      {0, "fallback"},
      {77, "fallback"},
      {403, "gone <now> & \"then\""},
  };
  for (const Case& c : cases) {
    CQString message;
    system.GetErrorMessage(c.code, message);
    EXPECT_STREQ(message.GetString(), c.message) << c.code;
  }
  Response page = Page("_d=r&_f=v&r=999999", aoki_ss_);
  EXPECT_TRUE(Has(page.body, "gone &lt;now&gt; &amp; &quot;then&quot;<br>"))
      << page.body;

  // Without the page the code alone is shown.
  std::filesystem::remove(html + "/error.html");
  CQString message("x");
  system.GetErrorMessage(403, message);
  EXPECT_STREQ(message.GetString(), "");
  EXPECT_TRUE(Has(Page("_d=r&_f=v&r=999999", aoki_ss_).body, "(403)"));
}

}  // namespace
}  // namespace mobile_test
