// The keyword index of the reports: a search through it finds, orders and
// pages exactly what the full scan of the date maps does, after writes,
// changes, comments and deletions; a store without it searches by the
// scan until the repair fills it.
#include "apps/report/report_word_index.h"

#include <string>
#include <vector>

#include "apps/report/report_search.h"
#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

// Shift_JIS texts.
constexpr char kFullABC[] = "\x82\x60\x82\x61\x82\x62";           // "ＡＢＣ"
constexpr char kKatakana[] = "\x83\x4a\x83\x5e\x83\x4a\x83\x69";  // "カタカナ"
constexpr char kHalfKatakana[] = "\xb6\xc0\xb6\xc5";   // "ｶﾀｶﾅ"
constexpr char kGaado[] = "\x83\x4b\x81\x5b\x83\x68";  // "ガード"
constexpr char kHalfGaado[] = "\xb6\xde-\xc4\xde";     // "ｶﾞ-ﾄﾞ"

// One page of results as the search left it.
struct Page {
  std::vector<DWORD> ids;
  DWORD prev = 0, next = 0;
  bool operator==(const Page&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Page& page) {
  out << "[";
  for (DWORD id : page.ids) out << " " << id;
  return out << " ] prev " << page.prev << " next " << page.next;
}

// Only authors and recipients may read (Access 1). The store holds
// reports of Bob, Carol, Dave and Erin over two weeks with texts in every
// searched field, several on one date, a comment, a changed, a deleted
// and an unreadable one; "alpha" stands in eleven reports for paging.
class ReportWordIndexTest : public ReportTest {
 protected:
  ReportWordIndexTest() {
    dave_ = AddUser("Dave");
    erin_ = AddUser("Erin");
    logic().SetAccess(1, 1);
    Commit();
  }

  DWORD Write(DWORD author, int day, std::initializer_list<DWORD> recipients,
              const char* content, const char* subject = "row") {
    CQReportData data;
    data.Date = Day(2024, 4, day);
    data.Content = content;
    AddRecipients(data, recipients);
    AddMember(*AddRow(data, subject, 12, "Kiln"), author, "day", Time(1, 0));
    const DWORD rid = WriteAs(author, data);
    written_.push_back(rid);
    return rid;
  }

  void Seed() {
    Write(bob_, 1, {carol_}, "Morning briefing alpha");
    full_abc_ = Write(bob_, 2, {carol_, dave_}, kFullABC);
    Write(carol_, 2, {bob_}, kKatakana, kHalfKatakana);
    // "alpha" and "beta" in two fields: "alphabeta" is nowhere.
    Write(dave_, 3, {carol_, bob_}, "alpha", "beta");
    commented_ = Write(bob_, 4, {carol_}, "alpha site");
    users().SetLoginUserID(carol_);
    logic().SetComment(commented_, "concrete pour");
    Commit();
    changed_ = Write(bob_, 5, {carol_}, "old words alpha");
    Modify(changed_, "new text alpha");  // Bob's own
    deleted_ = Write(carol_, 8, {bob_}, "deleted alpha");
    users().SetLoginUserID(carol_);
    logic().DeleteReport(deleted_);
    Commit();
    Write(erin_, 8, {}, "alpha secret");
    Write(carol_, 9, {bob_}, kGaado);
    for (int day = 9; day <= 12; ++day) Write(bob_, day, {carol_}, "alpha");
    for (DWORD author : {carol_, dave_}) Write(author, 12, {bob_}, "alpha");
  }

  void Modify(DWORD rid, const char* content) {
    users().SetLoginUserID(bob_);
    CQReportData data;
    data.RID = rid;
    ASSERT_TRUE(logic().ReadReport(data, 1, 0, 0));
    data.Content = content;
    CQDWordArray added;
    logic().ModifyReport(data, CQDWordArray(), added);
    Commit();
  }

  // What a search shows one viewer, through the index or by the scan.
  struct Ask {
    Ask(DWORD viewer, const char* text, int match_any = 0, DWORD uid = 0,
        int reverse = 1)
        : viewer(viewer),
          text(text),
          match_any(match_any),
          uid(uid),
          reverse(reverse) {}
    DWORD viewer;
    const char* text;
    int match_any;
    DWORD uid;
    int reverse;
    int page_size = 2;
    CQDate min, max;
  };
  Page Run(const Ask& ask, bool scan, DWORD head = 0, DWORD tail = 0) {
    users().SetLoginUserID(ask.viewer);
    CQReportSearch search(&logic());
    search.SetReverse(ask.reverse);
    search.SetPageSize(ask.page_size);
    search.UID = ask.uid;
    search.MinDate = ask.min;
    search.MaxDate = ask.max;
    search.SetHeadID(head);
    search.SetTailID(tail);
    search.SetCondition(ask.text, "", kSearchContains, ask.match_any);
    if (scan) {
      logic().CQToviLogicBase::RunSearch(&search);
    } else {
      logic().RunSearch(&search);
    }
    Page page;
    CQDWordArray& ids = search.GetResultIDs();
    for (int i = 0; i < ids.GetCount(); ++i) page.ids.push_back(ids.GetAt(i));
    page.prev = search.GetPrevID();
    page.next = search.GetNextID();
    Commit();
    return page;
  }
  // Walks the pages forwards to the end, then back to the start, comparing
  // each page with the scan's; the ids of the first page.
  std::vector<DWORD> ExpectSameAsScan(const Ask& ask, const std::string& what) {
    Page first = Run(ask, false);
    EXPECT_EQ(first, Run(ask, true)) << what;
    Page page = first;
    for (int i = 0; page.next != 0 && i < 20; ++i) {
      const DWORD head = page.next;
      page = Run(ask, false, head);
      EXPECT_EQ(page, Run(ask, true, head)) << what << " forwards " << i;
    }
    for (int i = 0; page.prev != 0 && i < 20; ++i) {
      DWORD tail = page.prev;
      page = Run(ask, false, 0, tail);
      EXPECT_EQ(page, Run(ask, true, 0, tail)) << what << " backwards " << i;
    }
    return first.ids;
  }
  // The candidates of a search of `text`; -1 when the index cannot narrow
  // it.
  std::vector<DWORD> Candidates(const char* text, int match_any = 0) {
    CQReportSearch search(&logic());
    search.SetCondition(text, "", kSearchContains, match_any);
    std::vector<DWORD> rids;
    if (!CQReportWordIndex(logic()).FindCandidates(search, rids)) {
      rids = {static_cast<DWORD>(-1)};
    }
    Commit();
    return rids;
  }
  // Takes the root link of the index away, as in a store made before it.
  void DropIndex() {
    CQObject* root =
        logic().OpenDatabase("report", "report", 1, 0, kLogicUnitSize);
    ASSERT_NE(root, nullptr);
    root->GetIFObject()->DeleteObject("Words");
    Commit();
    ASSERT_EQ(logic().GetWordIndex(0, 0), nullptr);
  }
  int Complete() {
    int complete = CQReportWordIndex(logic()).IsComplete();
    Commit();
    return complete;
  }

  DWORD dave_ = 0, erin_ = 0;
  DWORD full_abc_ = 0, commented_ = 0, changed_ = 0, deleted_ = 0;
  std::vector<DWORD> written_;
};

// Every kind of keyword, each seen by three viewers, over all users or
// Bob's, in both orders and within dates, paged by two.
TEST_F(ReportWordIndexTest, SearchesShowWhatTheScanShows) {
  Seed();
  ASSERT_TRUE(Complete());
  struct Keywords {
    const char* text;
    int match_any;
  } keywords[] = {
      {"alpha", 0},      {"ALPHA", 0},       {"abc", 0},      {kFullABC, 0},
      {kKatakana, 0},    {kHalfKatakana, 0}, {kHalfGaado, 0}, {"alpha beta", 0},
      {"alpha beta", 1}, {"alphabeta", 0},   {"concrete", 0}, {"old", 0},
      {"new text", 0},   {"deleted", 0},     {"secret", 0},   {"a", 0},
      {"a alpha", 0},    {"a alpha", 1},     {"nowhere", 0},  {"", 0},
      {"Kiln", 0},
  };
  for (const Keywords& k : keywords) {
    for (DWORD viewer : {bob_, carol_, erin_}) {
      for (DWORD uid : {0u, bob_}) {
        for (int reverse : {1, 0}) {
          Ask ask(viewer, k.text, k.match_any, uid, reverse);
          std::string what =
              std::string(k.text) + " any " + std::to_string(k.match_any) +
              " viewer " + std::to_string(viewer) + " uid " +
              std::to_string(uid) + " reverse " + std::to_string(reverse);
          ExpectSameAsScan(ask, what);
          ask.min = Day(2024, 4, 2);
          ask.max = Day(2024, 4, 9);
          ExpectSameAsScan(ask, what + " within dates");
        }
      }
    }
  }
}

// A page may start or end at any report: one that does not match, one
// of another user, one of a date out of the range, a deleted one.
TEST_F(ReportWordIndexTest, PagesAnchoredAnywhereAreTheScans) {
  Seed();
  std::vector<DWORD> anchors = written_;
  anchors.push_back(0);
  for (const char* text : {"alpha", "abc", "new text"}) {
    for (DWORD uid : {0u, bob_}) {
      for (int reverse : {1, 0}) {
        Ask ask(carol_, text, 0, uid, reverse);
        ask.min = Day(2024, 4, 3);
        ask.max = Day(2024, 4, 10);
        for (DWORD anchor : anchors) {
          const std::string what =
              std::string(text) + " uid " + std::to_string(uid) + " reverse " +
              std::to_string(reverse) + " anchor " + std::to_string(anchor);
          EXPECT_EQ(Run(ask, false, anchor), Run(ask, true, anchor))
              << what << " as head";
          EXPECT_EQ(Run(ask, false, 0, anchor), Run(ask, true, 0, anchor))
              << what << " as tail";
        }
      }
    }
  }
}

// What the viewers find, spelled out for the cases the index must not
// get wrong.
TEST_F(ReportWordIndexTest, TheIndexFindsWhatTheKeywordsMatch) {
  Seed();
  struct Case {
    const char* what;
    DWORD viewer;
    const char* text;
    std::vector<DWORD> found;
  } cases[] = {
      {"half width finds full width", dave_, "abc", {full_abc_}},
      {"a comment", bob_, "concrete", {commented_}},
      {"the changed text", carol_, "new text", {changed_}},
      {"the old text is gone", carol_, "old", {}},
      {"a deleted report is gone", bob_, "deleted", {}},
      {"a report the viewer may not read", carol_, "secret", {}},
  };
  for (const Case& c : cases) {
    Ask ask(c.viewer, c.text);
    ask.page_size = 20;
    EXPECT_EQ(Run(ask, false).ids, c.found) << c.what;
  }
  // The index no longer names the old words nor the deleted report.
  EXPECT_EQ(Candidates("old"), std::vector<DWORD>{});
  EXPECT_EQ(Candidates("deleted"), std::vector<DWORD>{});
  EXPECT_EQ(Candidates("concrete"), std::vector<DWORD>{commented_});
  // Keywords it cannot narrow are left to the scan.
  const std::vector<DWORD> none = {static_cast<DWORD>(-1)};
  EXPECT_EQ(Candidates("a"), none);
  EXPECT_EQ(Candidates("a alpha", 1), none);
  EXPECT_EQ(Candidates(""), none);
  EXPECT_NE(Candidates("a alpha"), none);
}

TEST_F(ReportWordIndexTest, AStoreWithoutTheIndexSearchesUntilTheRepair) {
  Seed();
  DropIndex();
  EXPECT_FALSE(Complete());
  // Searches and writes go on without it; a write into a store with
  // reports does not start a partial index.
  const DWORD later = Write(bob_, 15, {carol_}, "alpha late");
  EXPECT_EQ(logic().GetWordIndex(0, 0), nullptr);
  Commit();
  Ask ask(carol_, "alpha");
  EXPECT_EQ(Candidates("alpha"), std::vector<DWORD>{static_cast<DWORD>(-1)});
  const std::vector<DWORD> first = ExpectSameAsScan(ask, "without the index");
  EXPECT_EQ(first.front(), later);

  ASSERT_EQ(logic().FixReportMap(nullptr, 0), 1);
  Commit();
  EXPECT_TRUE(Complete());
  EXPECT_NE(Candidates("alpha"), std::vector<DWORD>{static_cast<DWORD>(-1)});
  EXPECT_EQ(ExpectSameAsScan(ask, "after the repair"), first);
  EXPECT_EQ(Candidates("late"), std::vector<DWORD>{later});
}

TEST_F(ReportWordIndexTest, AnIndexWithoutItsMarkIsNotUsedUntilFilled) {
  Seed();
  // A reset drops the index and fills it again.
  ASSERT_EQ(logic().ResetReportMap(nullptr), 1);
  Commit();
  EXPECT_TRUE(Complete());
  EXPECT_EQ(Candidates("concrete"), std::vector<DWORD>{commented_});
  // A fill cut short leaves the postings without the mark.
  CQReportWordIndex(logic()).Discard();
  Commit();
  EXPECT_FALSE(Complete());
  EXPECT_EQ(Candidates("concrete"), std::vector<DWORD>{static_cast<DWORD>(-1)});
  ASSERT_EQ(logic().FixReportMap(nullptr, 0), 1);
  Commit();
  EXPECT_TRUE(Complete());
  EXPECT_EQ(Candidates("concrete"), std::vector<DWORD>{commented_});
}

TEST_F(ReportWordIndexTest, ANewStoreStartsWithTheIndex) {
  EXPECT_EQ(logic().GetWordIndex(0, 0), nullptr);
  const DWORD rid = Write(bob_, 1, {carol_}, "first words");
  EXPECT_TRUE(Complete());
  EXPECT_EQ(Candidates("words"), std::vector<DWORD>{rid});
}

}  // namespace
}  // namespace report_test
