// Report searches and lists: the keyword match, searches and lists that
// never show a report the viewer may not read, stored searches that belong
// to their user, and the paging of the lists.
#include "apps/report/report_search.h"

#include <string>
#include <vector>

#include "base/width_fold.h"
#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

// Only authors and recipients may read (Access 1). Dave and Erin are
// further users; Erin receives nothing.
class ReportSearchTest : public ReportTest {
 protected:
  // SetAccess and the users are committed before any test body runs, so each report below is
  // written and judged under the same rule. A subclass such as ReportListTest can already rely on
  // it in its own constructor.
  ReportSearchTest() {
    dave_ = AddUser("Dave");
    erin_ = AddUser("Erin");
    logic().SetAccess(1, 1);
    Commit();
  }

  // `author` writes a report of `date` with the recipients; a row on the
  // project when `pid` is set.
  DWORD Write(DWORD author, const CQDate& date,
              std::initializer_list<DWORD> recipients,
              const char* content = "done", DWORD pid = 0) {
    // The same content goes into the report and, with a project, into its one row. A search for it
    // therefore hits with or without a project filter, and `pid` 0 leaves the report without any
    // row.
    CQReportData data;
    data.Date = date;
    data.Content = content;
    AddRecipients(data, recipients);
    if (pid != 0) {
      CQReportWorkData* row = AddRow(data, "row", pid, "Kiln");
      row->Content = content;
    }
    return WriteAs(author, data);
  }
  // Keeps the order of the list, so a comparison with an expected vector checks the sorting as
  // well as the members.
  static std::vector<DWORD> Rids(const CQPtrList<CQReportData>& list) {
    std::vector<DWORD> rids;
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      rids.push_back(list.GetNext(pos)->RID);
    }
    return rids;
  }
  // The result ids of a search of `text` (newest first) run by `viewer`,
  // not stored.
  std::vector<DWORD> Search(DWORD viewer, const char* text, DWORD uid = 0,
                            DWORD pid = 0) {
    // The login decides what may be found, and it stays switched after the call. A test that needs
    // another viewer later has to set it again.
    users().SetLoginUserID(viewer);
    CQReportSearch search(&logic());
    search.SetReverse(1);
    search.SetPageSize(20);
    // Zero for UID or PID means no restriction, which is why both are the defaults.
    search.UID = uid;
    search.PID = pid;
    search.SetCondition(text, "", 3, 0);
    logic().RunSearch(&search);
    // The ids are read through a reference into `search`, so they are copied out before that local
    // object ends.
    CQDWordArray& ids = search.GetResultIDs();
    std::vector<DWORD> found;
    for (int i = 0; i < ids.GetCount(); ++i) found.push_back(ids.GetAt(i));
    Commit();
    return found;
  }

  DWORD dave_ = 0, erin_ = 0;
};

TEST_F(ReportSearchTest, KeywordsAreLookedForInTheReportsTexts) {
  // Every text is put in just one place, so a matching keyword tells which field was looked at:
  // "crete" can only come from the row's content, "mason" only from the member's type, "plan.tx"
  // only from the upload's name.
  CQReportData data;
  data.Date = Day(2024, 4, 1);
  data.Content = "Morning briefing";
  CQReportWorkData* row = AddRow(data, "Pour", 12, "Kiln");
  row->Content = "concrete";
  CQReportWorkMemberData* member = AddMember(*row, carol_, "day", Time(2, 0));
  member->Type = "mason";
  member->Benefit = "night";
  // Dave has to be a recipient: under Access 1 he could not otherwise read the report he comments
  // on below.
  AddRecipients(data, {dave_});
  AddUpload(data, "plan.txt", "x");
  DWORD rid = WriteAs(bob_, data);
  users().SetLoginUserID(dave_);
  // "ＡＢＣ" in full-width letters.
  logic().SetComment(rid, "\x82\x60\x82\x61\x82\x62");
  Commit();

  // `pid` 0 leaves the project out of the match. With a project set, a row must belong to it even
  // when the keyword is empty: "" matches with 0 but not with 13, as the only row is on 12.
  // Without `normalize` the match minds case and width, so "KILN" misses "Kiln" and "abc" misses
  // the full-width comment.
  struct Case {
    const char* keyword;
    int normalize;
    DWORD pid;
    int match;
  } cases[] = {
      {"", 0, 0, 1},
      {"brief", 0, 0, 1},
      {"Pour", 0, 0, 1},
      {"crete", 0, 0, 1},
      {"Kiln", 0, 0, 1},
      {"day", 0, 0, 1},
      {"mason", 0, 0, 1},
      {"night", 0, 0, 1},
      {"plan.tx", 0, 0, 1},
      {"abc", 0, 0, 0},
      {"abc", 1, 0, 1},
      {"KILN", 1, 0, 1},
      {"KILN", 0, 0, 0},
      {"Pour", 0, 12, 1},
      {"Pour", 0, 13, 0},
      {"", 0, 13, 0},
      {"noon", 1, 0, 0},
      // People's names are not searched: a member's or recipient's name.
      {"Carol", 0, 0, 0},
      {"Dave", 0, 0, 0},
  };
  CQObject* report = logic().FindReportById(rid, 0);
  for (const Case& c : cases) {
    // A normalising search hands its keywords over normalised.
    CQString keyword(c.keyword);
    if (c.normalize) NormalizeSearchText(c.keyword, keyword);
    EXPECT_EQ(logic().MatchReportWords(report, keyword.GetString(), c.normalize,
                                       c.pid),
              c.match)
        << c.keyword << " " << c.normalize << " " << c.pid;
  }
}

TEST_F(ReportSearchTest, SearchesShowOnlyWhatTheViewerMayRead) {
  // All four contain "alpha" and differ in who may read them and in the project. Carol may read
  // the first and third, Dave the second and fourth, Bob the first three. Only the second has no
  // project row.
  DWORD to_carol = Write(bob_, Day(2024, 4, 1), {carol_}, "alpha", 12);
  DWORD to_dave = Write(bob_, Day(2024, 4, 2), {dave_}, "alpha");
  DWORD carols = Write(carol_, Day(2024, 4, 3), {bob_}, "alpha", 12);
  DWORD daves = Write(dave_, Day(2024, 4, 4), {}, "alpha beta", 12);

  // `found` is compared in order, newest first. In the case of Bob and project 12 without keyword,
  // Dave's report is on the project but closed to Bob, and the one to Dave has no row there, which
  // leaves two of four.
  struct Case {
    const char* what;
    DWORD viewer;
    const char* text;
    DWORD uid, pid;
    std::vector<DWORD> found;
  } cases[] = {
      {"author or recipient", carol_, "alpha", 0, 0, {carols, to_carol}},
      {"the other reader", dave_, "alpha", 0, 0, {daves, to_dave}},
      {"the author of two", bob_, "alpha", 0, 0, {carols, to_dave, to_carol}},
      {"a stranger", erin_, "alpha", 0, 0, {}},
      {"nobody logged in", 0, "alpha", 0, 0, {}},
      {"a match the viewer may not read", carol_, "beta", 0, 0, {}},
      {"one user's reports", carol_, "alpha", bob_, 0, {to_carol}},
      {"a project without keyword", bob_, "", 0, 12, {carols, to_carol}},
      {"a project with keywords", dave_, "alpha", 0, 12, {daves}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Search(c.viewer, c.text, c.uid, c.pid), c.found) << c.what;
  }
}

TEST_F(ReportSearchTest, AStoredSearchBelongsToItsUser) {
  DWORD to_carol = Write(bob_, Day(2024, 4, 1), {carol_}, "alpha");
  Write(bob_, Day(2024, 4, 2), {dave_}, "alpha");

  users().SetLoginUserID(carol_);
  // UID, MinDate and Project are given values that a fresh search object does not have, so that
  // the restore at the end of the test has something to prove.
  CQReportSearch search(&logic());
  search.SetReverse(1);
  search.SetPageSize(20);
  search.UID = bob_;
  search.MinDate = Day(2024, 3, 1);
  // With PID 0 the project's name is stored but does not narrow the result: the report found below
  // has no project row at all, although Project says "Kiln".
  search.PID = 0;
  search.Project = "Kiln";
  search.SetCondition("alpha", "", 3, 0);
  ASSERT_TRUE(logic().ExecuteSearch(&search, carol_));
  // The serial is read only after the search has run; it is the handle by which the stored search
  // is looked up again.
  const DWORD serial = search.GetSerial();
  // Both of Bob's reports match the text, the writer and the dates. The one to Dave is missing
  // because Carol may not read it.
  ASSERT_EQ(search.GetResultIDs().GetCount(), 1);
  EXPECT_EQ(search.GetResultIDs().GetAt(0), to_carol);
  Commit();

  // Another user neither finds nor restores it, and runs a search of
  // their own under the same serial.
  users().SetLoginUserID(dave_);
  // Carol's id is passed on purpose while Dave is logged in. The login decides whose stored search
  // is seen, not the id in the argument.
  EXPECT_FALSE(logic().FindSearchResult(carol_, serial, 0, 0));
  CQReportSearch other(&logic());
  other.SetSerial(serial);
  EXPECT_FALSE(logic().RestoreSearchArguments(&other, carol_));
  // A refused restore leaves the object as it was, so nothing of Carol's criteria shows through.
  EXPECT_EQ(other.UID, 0u);
  other.SetCondition("", "", 3, 0);
  other.SetPageSize(20);
  ASSERT_TRUE(logic().ExecuteSearch(&other, carol_));
  for (int i = 0; i < other.GetResultIDs().GetCount(); ++i) {
    EXPECT_NE(other.GetResultIDs().GetAt(i), to_carol);
  }
  Commit();

  // Its owner gets back every criterion.
  users().SetLoginUserID(carol_);
  // Dave has meanwhile run a search under the same serial. That Carol's is still found with her
  // own criteria shows that the two are kept apart by user.
  EXPECT_TRUE(logic().FindSearchResult(carol_, serial, 0, 0));
  // A fresh object, so whatever it holds after the restore came from the store.
  CQReportSearch again(&logic());
  again.SetSerial(serial);
  ASSERT_TRUE(logic().RestoreSearchArguments(&again, carol_));
  EXPECT_STREQ(again.GetCriteriaText(), "alpha");
  EXPECT_EQ(again.UID, bob_);
  EXPECT_EQ(again.MinDate.Compare(Day(2024, 3, 1)), 0);
  // An end date that was never set comes back unset, not as some default date.
  EXPECT_TRUE(again.MaxDate.IsNull());
  EXPECT_STREQ(again.Project.GetString(), "Kiln");
}

// Bob writes seven reports, all to Carol except the fifth.
class ReportListTest : public ReportSearchTest {
 protected:
  // The base constructor has already set the access rule and the users. Carol is left logged in,
  // and tests that do not set a viewer first run as her. The fifth report has no recipients, so
  // only Bob may read it; it is the gap that the paging has to deal with.
  ReportListTest() {
    for (int day = 1; day <= 7; ++day) {
      if (day == 5) {
        rids_.push_back(Write(bob_, Day(2024, 4, day), {}, "x", 12));
      } else {
        rids_.push_back(Write(bob_, Day(2024, 4, day), {carol_}, "x", 12));
      }
    }
    users().SetLoginUserID(carol_);
  }
  // Days count from 1 and the vector from 0, so the report of 4 April is rids_[3].
  DWORD Rid(int day) { return rids_[day - 1]; }
  // The day alone identifies a date here because all the listed reports fall in one month.
  static std::string Text(const CQDate& date) {
    return date.IsNull() ? "-" : std::to_string(date.day);
  }

  std::vector<DWORD> rids_;
};

TEST_F(ReportListTest, AUsersReportsPageByDate) {
  // An unset anchor starts at the newest report. `prev` and `next` name the nearest readable
  // reports outside the page: Carol's first page is 7, 6, 4 with 5 passed over, and `next` is 3,
  // which is the anchor of the second page. The lower date is inclusive and also bounds `next`:
  // with 3 April as the limit `next` stays unset, although days 2 and 1 exist.
  struct Case {
    const char* what;
    DWORD viewer;
    int count;
    CQDate anchor, lower;
    int backward;
    std::vector<int> days;
    std::string prev, next;
  } cases[] = {
      {"first page filled past the unreadable one",
       carol_,
       3,
       CQDate(),
       CQDate(),
       0,
       {7, 6, 4},
       "-",
       "3"},
      {"the next page",
       carol_,
       3,
       Day(2024, 4, 3),
       CQDate(),
       0,
       {3, 2, 1},
       "4",
       "-"},
      {"back to a page ending at the anchor",
       carol_,
       3,
       Day(2024, 4, 3),
       CQDate(),
       1,
       {6, 4, 3},
       "7",
       "2"},
      {"not before the lower date",
       carol_,
       10,
       CQDate(),
       Day(2024, 4, 3),
       0,
       {7, 6, 4, 3},
       "-",
       "-"},
      {"the author sees all",
       bob_,
       10,
       CQDate(),
       CQDate(),
       0,
       {7, 6, 5, 4, 3, 2, 1},
       "-",
       "-"},
      {"a stranger sees none", erin_, 3, CQDate(), CQDate(), 0, {}, "-", "-"},
  };
  for (const Case& c : cases) {
    users().SetLoginUserID(c.viewer);
    CQPtrList<CQReportData> list;
    CQDate prev, next;
    // The call succeeds even for a stranger who gets an empty list, because Bob does have reports.
    // Only a user without reports gives FALSE, as checked after the loop.
    EXPECT_TRUE(logic().ListUserReports(bob_, c.count, c.anchor, c.lower,
                                        c.backward, list, prev, next));
    std::vector<DWORD> expected;
    for (int day : c.days) expected.push_back(Rid(day));
    EXPECT_EQ(Rids(list), expected) << c.what;
    EXPECT_EQ(Text(prev), c.prev) << c.what;
    EXPECT_EQ(Text(next), c.next) << c.what;
    Commit();
  }
  // A user without reports has no map: nothing, both dates unset.
  CQPtrList<CQReportData> list;
  // Both dates start with a value, so the check below shows that the call clears them.
  CQDate prev = Day(2024, 1, 1), next = Day(2024, 1, 1);
  EXPECT_FALSE(logic().ListUserReports(dave_, 3, CQDate(), CQDate(), 0, list,
                                       prev, next));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(prev.IsNull() && next.IsNull());
}

TEST_F(ReportListTest, ChangeAndToReadListsSkipWhatMayNotBeRead) {
  // Bob's change index holds all seven, newest first; Carol sees six.
  CQPtrList<CQReportData> list;
  DWORD prev = 0, next = 0;
  // Here a page counts index entries, not readable reports. The three entries are 7, 6 and 5; the
  // fifth is dropped without a replacement, so two come back and `next` is the fourth.
  // ListUserReports and ListProjectWorks fill the page up instead.
  logic().ListUpdatedReports(bob_, 3, 0, 0, list, prev, next);
  EXPECT_EQ(Rids(list), (std::vector<DWORD>{Rid(7), Rid(6)}));
  EXPECT_EQ(prev, 0u);
  EXPECT_EQ(next, Rid(4));
  // `next` is both the start of this page and the place for the start of the one after. The list
  // is emptied by the call, so the earlier page is not in the result.
  logic().ListUpdatedReports(bob_, 3, next, 0, list, prev, next);
  EXPECT_EQ(Rids(list), (std::vector<DWORD>{Rid(4), Rid(3), Rid(2)}));
  EXPECT_EQ(next, Rid(1));
  users().SetLoginUserID(erin_);
  logic().ListUpdatedReports(bob_, 3, 0, 0, list, prev, next);
  EXPECT_TRUE(list.IsEmpty());
  Commit();

  // Carol's unread reports by change number, newest first, four a page.
  users().SetLoginUserID(carol_);
  logic().RefreshToRead(0);
  logic().ListToReadReports(0, 4, 0, 0, 1, list, prev, next);
  EXPECT_EQ(Rids(list), (std::vector<DWORD>{Rid(7), Rid(6), Rid(4), Rid(3)}));
  EXPECT_EQ(prev, 0u);
  // A start of 0 means the first page, so going on with 0 would only list the same reports again.
  // The value is a change number, not a report id, and is therefore checked only against 0.
  ASSERT_NE(next, 0u);
  logic().ListToReadReports(0, 4, next, 0, 1, list, prev, next);
  EXPECT_EQ(Rids(list), (std::vector<DWORD>{Rid(2), Rid(1)}));
  EXPECT_EQ(next, 0u);
  // Oldest first.
  logic().ListToReadReports(0, 2, 0, 0, 0, list, prev, next);
  EXPECT_EQ(Rids(list), (std::vector<DWORD>{Rid(1), Rid(2)}));
  Commit();

  // A report deleted since it was listed is passed over.
  users().SetLoginUserID(bob_);
  logic().DeleteReport(Rid(1));
  Commit();
  users().SetLoginUserID(carol_);
  // The deleted report still takes up its place in the page: two were asked for, one comes back,
  // and the third report is not pulled in.
  logic().ListToReadReports(0, 2, 0, 0, 0, list, prev, next);
  EXPECT_EQ(Rids(list), (std::vector<DWORD>{Rid(2)}));
}

TEST_F(ReportListTest, ProjectRowsOfUnreadableReportsAreLeftOut) {
  // This is the newest row on project 12 and closed to Carol, so her first page already has to
  // pass over an entry before it finds one.
  DWORD daves = Write(dave_, Day(2024, 4, 8), {}, "x", 12);
  struct Case {
    DWORD viewer;
    std::vector<DWORD> rids;
  } cases[] = {
      // The unreadable rows (Dave's, Bob's fifth) are passed over and the
      // page is filled from later entries.
      {carol_, {Rid(7), Rid(6), Rid(4)}},
      {dave_, {daves}},
      {erin_, {}},
  };
  for (const Case& c : cases) {
    users().SetLoginUserID(c.viewer);
    CQPtrList<CQReportProjectWorkData> rows;
    DWORD prev = 0, next = 0;
    // TRUE says that the project has rows, not that the viewer may see one: Erin gets TRUE with an
    // empty list, while project 13 gives FALSE at the end of the test.
    EXPECT_TRUE(logic().ListProjectWorks(12, 3, 0, 0, 1, rows, prev, next));
    std::vector<DWORD> rids;
    for (CQPosition pos = rows.GetHeadPosition(); pos != nullptr;) {
      const CQReportProjectWorkData* row = rows.GetNext(pos);
      rids.push_back(row->RID);
      EXPECT_EQ(row->PID, 12u);
    }
    EXPECT_EQ(rids, c.rids) << c.viewer;
    Commit();
  }
  // The next page of Carol's.
  users().SetLoginUserID(carol_);
  CQPtrList<CQReportProjectWorkData> rows;
  DWORD prev = 0, next = 0;
  logic().ListProjectWorks(12, 3, 0, 0, 1, rows, prev, next);
  ASSERT_NE(next, 0u);
  logic().ListProjectWorks(12, 3, next, 0, 1, rows, prev, next);
  // Rows 3, 2 and 1 remain for Carol, which fills this page exactly.
  ASSERT_EQ(rows.GetCount(), 3);
  EXPECT_EQ(rows.GetHead()->RID, Rid(3));
  EXPECT_EQ(rows.GetHead()->Date.Compare(Day(2024, 4, 3)), 0);
  EXPECT_FALSE(logic().ListProjectWorks(13, 3, 0, 0, 1, rows, prev, next));
}

TEST_F(ReportListTest, AWorkRowsContentOnlyForReaders) {
  CQReportData data;
  data.RID = Rid(5);
  // Carol is still logged in from the constructor and is refused. The row's id therefore has to be
  // fetched as Bob.
  ASSERT_TRUE(logic().ReadReport(data, 0, 0, 0) == 0);
  users().SetLoginUserID(bob_);
  ASSERT_TRUE(logic().ReadReport(data, 0, 0, 1));
  // Taken now because `data` is used again for the next report.
  const DWORD wid = data.Works.GetHead()->WID;
  data.RID = Rid(4);
  ASSERT_TRUE(logic().ReadReport(data, 0, 0, 1));
  const DWORD readable = data.Works.GetHead()->WID;

  CQString content;
  users().SetLoginUserID(carol_);
  EXPECT_FALSE(logic().GetWorkContent(wid, content, 0));
  EXPECT_TRUE(content.IsEmpty());
  EXPECT_TRUE(logic().GetWorkContent(readable, content, 0));
  EXPECT_STREQ(content.GetString(), "x");
  // A report's id is not a row's id, so the call fails although Carol may read that report.
  EXPECT_FALSE(logic().GetWorkContent(Rid(4), content, 0));

  CQDWordArray ids;
  EXPECT_TRUE(logic().GetRecipientIDs(Rid(4), ids, 0));
  ASSERT_EQ(ids.GetCount(), 1);
  EXPECT_EQ(ids.GetAt(0), carol_);
  // TRUE with no ids means a report without recipients; an id that is no report gives FALSE. The
  // count of 0 also shows that the id from the call before was cleared.
  EXPECT_TRUE(logic().GetRecipientIDs(Rid(5), ids, 0));
  EXPECT_EQ(ids.GetCount(), 0);
  EXPECT_FALSE(logic().GetRecipientIDs(wid, ids, 0));
}

}  // namespace
}  // namespace report_test
