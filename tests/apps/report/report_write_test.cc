// Writing, modifying, commenting and deleting reports: change numbers and
// the change indexes that feed the to-read lists, the date maps, the
// recipients, and who may delete, comment and modify.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

using Entries = std::map<DWORD, DWORD>;

// Bob writes; Carol is his superior and Admin hers; Dave shares a group
// with Bob; Erin has no relation; Frank receives Bob's reports.
class ReportWriteTest : public ReportTest {
 protected:
  // Sets up the relations on which the rights depend. Frank and Erin get none here, so Frank's
  // rights come only from being named as a recipient.
  ReportWriteTest() {
    dave_ = AddUser("Dave");
    erin_ = AddUser("Erin");
    frank_ = AddUser("Frank");
    CQDWordArray staff;
    staff.Add(bob_);
    // The arguments are the superior, that user's own superior and the staff; this one call builds
    // the chain from Bob over Carol to Admin.
    users().SetSuperior(carol_, admin_, staff);
    CQGroupData group;
    group.name = "Site";
    DWORD gid = users().AddGroup(group);
    users().AddGroupMember(gid, bob_);
    users().AddGroupMember(gid, dave_);
    Commit();
  }

  // `author` writes a report of `date` to the recipients; its RID.
  DWORD Write(DWORD author, const CQDate& date,
              std::initializer_list<DWORD> recipients,
              const char* content = "done") {
    // The login is left at the author after the call, so a test that goes on as someone else has
    // to log that user in first.
    users().SetLoginUserID(author);
    CQReportData data;
    data.Date = date;
    data.Content = content;
    AddRecipients(data, recipients);
    DWORD rid = logic().WriteReport(data, CQDWordArray());
    EXPECT_EQ(data.RID, rid);
    Commit();
    return rid;
  }
  // `actor` changes the report to the date and recipients; the recipients
  // added.
  CQDWordArray Modify(DWORD actor, DWORD rid, const CQDate& date,
                      std::initializer_list<DWORD> recipients) {
    // The form carries only the date and the recipients, not the text written before, so this
    // helper does not suit checks of the content. A recipient left out of the list is not removed.
    users().SetLoginUserID(actor);
    CQReportData data;
    data.RID = rid;
    data.Date = date;
    AddRecipients(data, recipients);
    CQDWordArray added;
    logic().ModifyReport(data, CQDWordArray(), added);
    Commit();
    return added;
  }
  // An empty text clears the actor's comment, which counts as a change of its own with operation 5
  // instead of 4.
  void Comment(DWORD actor, DWORD rid, const char* text) {
    users().SetLoginUserID(actor);
    logic().SetComment(rid, text);
    Commit();
  }
  // The stored report (empty when there is none).
  std::unique_ptr<CQReportData> Stored(DWORD rid) {
    // A missing report gives default data and no failure, so a test for absence has to ask
    // FindReportById.
    auto data = std::make_unique<CQReportData>();
    CQObject* report = logic().FindReportById(rid, 0);
    if (report != nullptr) logic().LoadReportData(report, *data);
    return data;
  }

  // A user's "UpdateIndex": change number -> RID.
  Entries Index(DWORD uid) {
    // A user without an index gives the same empty result as one whose index has no entries.
    Entries entries;
    CQObject* index = logic().GetUserUpdateIndexById(uid, 0);
    if (index == nullptr) return entries;
    CQIFMapIterator* it = logic().GetMapIterator(logic().ToMap(index));
    CQValue key;
    DWORD id = 0;
    while (it->GetNextEntry(key, id)) entries[key.GetDWord()] = id;
    return entries;
  }
  // A user's to-read list after a refresh: change number -> RID.
  Entries ToRead(DWORD uid) {
    // The list is brought up to date from the change indexes first, so what is read is the state
    // after all changes committed so far.
    logic().RefreshToRead(uid);
    Entries entries = Table(logic().GetToRead(uid));
    Commit();
    return entries;
  }
  // Copies any table of number pairs. The callers differ in direction: deleted reports go from
  // change number to RID, a user's update ids from RID to change number.
  Entries Table(CQObject* table) {
    Entries entries;
    if (table == nullptr) return entries;
    CQIFKeyValueIterator* it = logic().GetTableIterator(logic().ToTable(table));
    CQValue key, value;
    while (it->GetNextEntry(key, value)) {
      entries[key.GetDWord()] = value.GetDWord();
    }
    return entries;
  }
  // The dates under which the user's date map files reports.
  std::map<std::string, DWORD> UserDates(DWORD uid) {
    // The key has no year, and a second report on the same month and day would replace the first
    // in this map.
    std::map<std::string, DWORD> dates;
    CQObject* map = logic().GetUserReportsById(uid, 0);
    if (map == nullptr) return dates;
    CQIFMapIterator* it = logic().GetMapIterator(logic().ToMap(map));
    CQValue key;
    DWORD id = 0;
    while (it->GetNextEntry(key, id)) {
      const CQDate* date = key.GetDate();
      dates[std::to_string(date->month) + "/" + std::to_string(date->day)] = id;
    }
    return dates;
  }

  DWORD dave_ = 0, erin_ = 0, frank_ = 0;
};

// Runs the steps in order on one report, each building on the state the last one left, and
// compares the counter, three users' indexes and their to-read lists after each.
TEST_F(ReportWriteTest, ChangeNumbersAndToReadListsFollowEveryChange) {
  // The lambdas below capture this by reference: the first step sets it, and the later ones, like
  // `at`, read the value it has by then.
  DWORD rid = 0;
  // After each change: the number the report stands under in Bob's,
  // Carol's and Admin's "UpdateIndex" and to-read list (0: not there).
  struct Step {
    const char* what;
    std::function<void()> change;
    DWORD number;  // the report's UpdateNo (for "delete": the deletion's)
    int last_operation;
    DWORD bob, carol, admin;
    DWORD bob_to_read, carol_to_read, admin_to_read;
  };
  // Every change takes the next number and moves the report's single entry to it. After the write
  // Bob and Carol have 1; adding Admin makes it 2 for all three, with nothing left under 1. The
  // deletion uses up number 6 itself and empties all the lists.
  const Step steps[] = {
      {"write", [&] { rid = Write(bob_, Day(2024, 4, 1), {carol_}); }, 1, 1, 1,
       1, 0, 1, 1, 0},
      {"change adding Admin",
       [&] {
         Modify(bob_, rid, Day(2024, 4, 1), {carol_, admin_});
       },
       2, 2, 2, 2, 2, 2, 2, 2},
      {"comment set", [&] { Comment(carol_, rid, "fine"); }, 3, 4, 3, 3, 3, 3,
       3, 3},
      {"comment cleared", [&] { Comment(carol_, rid, ""); }, 4, 5, 4, 4, 4, 4,
       4, 4},
      // The author read it, then changes it himself: his own change is to
      // be read again like anyone's.
      {"author's own change after reading",
       [&] {
         users().SetLoginUserID(bob_);
         logic().MarkRead(rid);
         Commit();
         // Reading empties Bob's to-read list before his change; otherwise the entry expected
         // under 5 could not show that the change put the report back.
         EXPECT_EQ(ToRead(bob_), Entries());
         Modify(bob_, rid, Day(2024, 4, 1), {});
       },
       5, 2, 5, 5, 5, 5, 5, 5},
      {"delete",
       [&] {
         users().SetLoginUserID(bob_);
         logic().DeleteReport(rid);
         Commit();
       },
       6, 0, 0, 0, 0, 0, 0, 0},
  };
  // Expects exactly one entry or none, so an entry left behind under an older number fails the
  // comparison as well.
  auto at = [&](DWORD number) {
    return number == 0 ? Entries() : Entries{{number, rid}};
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Operation 0 marks the step that deletes. There is no report to read then, so its number is
    // looked for in the table of deleted reports.
    if (step.last_operation != 0) {
      EXPECT_EQ(Stored(rid)->UpdateNo, step.number);
      EXPECT_EQ(Stored(rid)->LastOperation, step.last_operation);
    } else {
      EXPECT_EQ(logic().FindReportById(rid, 0), nullptr);
      EXPECT_EQ(Table(logic().GetDeletedReports(0)), at(step.number));
    }
    // The counter must equal the report's number, which shows that no step takes more than one.
    EXPECT_EQ(logic().GetUpdateNo(0), step.number);
    EXPECT_EQ(Index(bob_), at(step.bob));
    EXPECT_EQ(Index(carol_), at(step.carol));
    EXPECT_EQ(Index(admin_), at(step.admin));
    EXPECT_EQ(ToRead(bob_), at(step.bob_to_read));
    EXPECT_EQ(ToRead(carol_), at(step.carol_to_read));
    EXPECT_EQ(ToRead(admin_), at(step.admin_to_read));
  }
}

// Two changes to one report between refreshes must leave Carol a single entry under the later
// number.
TEST_F(ReportWriteTest, SevenThenNineBeforeARefreshGiveOneEntryNine) {
  // Admin's six reports use up numbers 1 to 6, so that Bob's gets 7. They have no recipients and
  // must not show up in Carol's list.
  for (int day = 1; day <= 6; ++day) Write(admin_, Day(2024, 3, day), {});
  DWORD rid = Write(bob_, Day(2024, 4, 1), {carol_});  // change 7
  Write(admin_, Day(2024, 3, 7), {});                  // change 8
  Modify(bob_, rid, Day(2024, 4, 1), {carol_});        // change 9
  EXPECT_EQ(ToRead(carol_), (Entries{{9, rid}}));
  // The table in the other direction must name 9 too; had it kept 7, the two would disagree about
  // the same report.
  EXPECT_EQ(Table(logic().GetUpdateReportIDs(carol_)), (Entries{{rid, 9}}));
}

TEST_F(ReportWriteTest, WriteStoresTheReportForItsAuthor) {
  users().SetLoginUserID(bob_);
  CQReportData data;
  data.Date = Day(2024, 4, 1);
  data.Content = "report";
  AddRecipients(data, {carol_, frank_});
  DWORD rid = logic().WriteReport(data, CQDWordArray());
  Commit();

  std::unique_ptr<CQReportData> stored = Stored(rid);
  // The three fields differ in meaning: CUID is the author, MUID the last to modify the report,
  // and UpdateUID the last to change anything, comments included. A new report has its author in
  // all of them.
  EXPECT_EQ(stored->CUID, bob_);
  EXPECT_EQ(stored->MUID, bob_);
  EXPECT_EQ(stored->UpdateUID, bob_);
  EXPECT_EQ(stored->LastOperation, 1);
  EXPECT_STREQ(stored->Content.GetString(), "report");
  ASSERT_EQ(stored->Recipients.GetCount(), 2);
  EXPECT_STREQ(stored->FindRecipient(frank_)->User.GetString(), "Frank");
  EXPECT_EQ(UserDates(bob_), (std::map<std::string, DWORD>{{"4/1", rid}}));
  // The recipients become Bob's defaults.
  CQDWordArray defaults;
  ASSERT_TRUE(logic().GetDefaultRecipients(defaults, bob_));
  ASSERT_EQ(defaults.GetCount(), 2);
  // The defaults keep the order in which the recipients were entered.
  EXPECT_EQ(defaults.GetAt(0), carol_);
  EXPECT_EQ(defaults.GetAt(1), frank_);
}

TEST_F(ReportWriteTest, WriteRefusals) {
  // Takes April 1 for Bob, which the case of the second report needs; Carol may still write for
  // that day.
  Write(bob_, Day(2024, 4, 1), {carol_});
  // Read after the first report, so that it can show below that no case has used up a number.
  const DWORD counter = logic().GetUpdateNo(0);
  struct Case {
    const char* what;
    DWORD login;
    CQDate date;
    int content_bytes;
    int code;
  } cases[] = {
      {"nobody logged in", 0, Day(2024, 4, 2), 1, 303},
      {"February 29 of a common year", bob_, Day(2023, 2, 29), 1, 405},
      {"month 13", bob_, Day(2024, 13, 1), 1, 405},
      {"content over 4096 bytes", bob_, Day(2024, 4, 2), 4097, 406},
      {"a second report of the date", bob_, Day(2024, 4, 1), 1, 1301},
      {"year 0 is not checked", bob_, Day(0, 1, 1), 1, 0},
      {"4096 bytes", bob_, Day(2024, 4, 3), 4096, 0},
      {"another author's date", carol_, Day(2024, 4, 1), 1, 0},
  };
  for (const Case& c : cases) {
    users().SetLoginUserID(c.login);
    CQReportData data;
    data.Date = c.date;
    // The two lengths lie on either side of the limit: 4096 bytes pass and 4097 give 406.
    data.Content = std::string(c.content_bytes, 'x').c_str();
    EXPECT_EQ(ErrorOf([&] { logic().WriteReport(data, CQDWordArray()); }),
              c.code)
        << c.what;
    // Accepted writes are dropped as well, so no case depends on an earlier one and the counts
    // below hold.
    Discard();
  }
  // Nothing of the refused (or discarded) runs stayed.
  EXPECT_EQ(logic().GetUpdateNo(0), counter);
  EXPECT_EQ(UserDates(bob_).size(), 1u);
}

TEST_F(ReportWriteTest, ModifyAddsRecipientsAndMovesTheDate) {
  DWORD rid = Write(bob_, Day(2024, 4, 1), {carol_});
  // The form names only Frank. Carol, though left out, stays a recipient, and `added` reports
  // Frank alone because he is the one who is new.
  CQDWordArray added = Modify(bob_, rid, Day(2024, 4, 3), {frank_});
  ASSERT_EQ(added.GetCount(), 1);
  EXPECT_EQ(added.GetAt(0), frank_);
  std::unique_ptr<CQReportData> stored = Stored(rid);
  ASSERT_EQ(stored->Recipients.GetCount(), 2);  // Carol stays
  EXPECT_NE(stored->FindRecipient(carol_), nullptr);
  EXPECT_EQ(UserDates(bob_), (std::map<std::string, DWORD>{{"4/3", rid}}));
  CQIFMap* reports = logic().ToMap(logic().GetReports(0));
  // April 1 held only this report, so moving it away must remove the date's key from the common
  // map, not leave an empty entry.
  EXPECT_EQ(reports->Find(DateKey(Day(2024, 4, 1))), nullptr);

  // His superior moves it on in Bob's map; nothing lands in Carol's.
  Modify(carol_, rid, Day(2024, 4, 5), {});
  // The date is filed under the report's author, whoever makes the change: Carol becomes the
  // modifier while Bob's map moves from 4/3 to 4/5.
  EXPECT_EQ(UserDates(bob_), (std::map<std::string, DWORD>{{"4/5", rid}}));
  EXPECT_TRUE(UserDates(carol_).empty());
  EXPECT_EQ(Stored(rid)->MUID, carol_);
  EXPECT_EQ(Stored(rid)->CUID, bob_);

  // Takes April 6 for Bob, so that moving his other report there is refused with 1301.
  DWORD other = Write(bob_, Day(2024, 4, 6), {});
  users().SetLoginUserID(bob_);
  CQReportData data;
  data.RID = rid;
  data.Date = Day(2024, 4, 6);
  CQDWordArray out;
  EXPECT_EQ(ErrorOf([&] { logic().ModifyReport(data, CQDWordArray(), out); }),
            1301);
  Discard();
  // No report has this id. The date is still the taken April 6, so the 403 also shows that the
  // report is looked up before the date is tested.
  data.RID = other + 1000;
  EXPECT_EQ(ErrorOf([&] { logic().ModifyReport(data, CQDWordArray(), out); }),
            403);
  Discard();
  data.RID = rid;
  // February 30 does not exist even in a leap year such as 2024.
  data.Date = Day(2024, 2, 30);
  EXPECT_EQ(ErrorOf([&] { logic().ModifyReport(data, CQDWordArray(), out); }),
            405);
  Discard();
  // Both reports are still under their own dates after the three refusals.
  EXPECT_EQ(UserDates(bob_),
            (std::map<std::string, DWORD>{{"4/5", rid}, {"4/6", other}}));
}

// Tries each action as each kind of user on the same report. The last four numbers of a case are
// the expected codes for deleting, commenting and modifying, the latter without and with the limit
// to authors; 0 means allowed.
TEST_F(ReportWriteTest, RightsToDeleteCommentAndModify) {
  DWORD rid = Write(bob_, Day(2024, 4, 1), {frank_});
  struct Case {
    const char* who;
    DWORD viewer;
    int administrator;
    int remove, comment, modify, modify_author_only;
  } cases[] = {
      {"author", bob_, 0, 0, 1305, 0, 0},
      {"recipient", frank_, 0, 1304, 0, 1303, 1303},
      {"superior", carol_, 0, 1304, 1305, 0, 1303},
      {"superior's superior", admin_, 0, 1304, 1305, 0, 1303},
      {"group member", dave_, 0, 1304, 1305, 1303, 1303},
      {"unrelated", erin_, 0, 1304, 1305, 1303, 1303},
      {"administrator", erin_, 1, 0, 1305, 1303, 1303},
      {"nobody", 0, 0, 1304, 1305, 303, 303},
  };
  // Changes nothing but the stamp: it sends the same date and no recipients, so the outcome
  // depends on the right of the logged-in user alone.
  auto modify = [&] {
    CQReportData data;
    data.RID = rid;
    data.Date = Day(2024, 4, 1);
    CQDWordArray added;
    logic().ModifyReport(data, CQDWordArray(), added);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    system_.admin = c.administrator;
    users().SetLoginUserID(c.viewer);
    EXPECT_EQ(ErrorOf([&] { logic().DeleteReport(rid); }), c.remove);
    // The author's and the administrator's deletions succeed; without the discard the report would
    // be missing for the checks that follow.
    Discard();
    EXPECT_EQ(ErrorOf([&] { logic().SetComment(rid, "seen"); }), c.comment);
    Discard();
    for (int author_only : {0, 1}) {
      // The second argument limits changes to the author. With 0 Carol and Admin may modify Bob's
      // report; with 1 they get 1303 and only Bob may.
      logic().SetAccess(0, author_only);
      EXPECT_EQ(ErrorOf(modify), author_only ? c.modify_author_only : c.modify)
          << author_only;
      Discard();
    }
  }
  system_.admin = 0;
  // The report is still there, so every deletion that was allowed above was really dropped.
  EXPECT_NE(logic().FindReportById(rid, 0), nullptr);
  users().SetLoginUserID(bob_);
  EXPECT_EQ(ErrorOf([&] { logic().DeleteReport(rid + 1000); }), 403);
  // Bob gets 1305 for a comment on an existing report of his but 403 here, so a missing report is
  // noticed before the right is checked.
  EXPECT_EQ(ErrorOf([&] { logic().SetComment(rid + 1000, "x"); }), 403);
}

// A comment counts as an update but not as a modification: it moves the change number and
// UpdateUID, while MUID stays with Bob.
TEST_F(ReportWriteTest, CommentsKeepTheModificationStamp) {
  DWORD rid = Write(bob_, Day(2024, 4, 1), {frank_});
  // The spaces around the text must come back as they were typed.
  Comment(frank_, rid, "  fine  ");
  std::unique_ptr<CQReportData> stored = Stored(rid);
  EXPECT_EQ(stored->MUID, bob_);
  EXPECT_EQ(stored->UpdateUID, frank_);
  EXPECT_EQ(stored->LastOperation, 4);
  EXPECT_STREQ(stored->FindRecipient(frank_)->Comment.GetString(), "  fine  ");
  CQObject* recipient =
      logic().FindRecipient(logic().FindReportById(rid, 0), frank_);
  // The recipient's record notes the number of the comment: the write took 1, so this is 2.
  EXPECT_EQ(logic().GetDWordProperty(recipient, "UpdateNo", 0), 2u);
  Comment(frank_, rid, "");
  EXPECT_EQ(Stored(rid)->LastOperation, 5);
  EXPECT_EQ(Stored(rid)->UpdateNo, 3u);
}

// Bob is both author and recipient, so two roles lead to the same index; each change must still
// leave him a single entry.
TEST_F(ReportWriteTest, AuthorAmongTheRecipientsStandsOnceInHisIndex) {
  DWORD rid = Write(bob_, Day(2024, 4, 1), {bob_, carol_});
  EXPECT_EQ(Index(bob_), (Entries{{1, rid}}));
  Modify(bob_, rid, Day(2024, 4, 1), {bob_});
  EXPECT_EQ(Index(bob_), (Entries{{2, rid}}));
  // Carol is missing from the second form but remains a recipient, so her entry moves from 1 to 2
  // along with Bob's.
  EXPECT_EQ(Index(carol_), (Entries{{2, rid}}));
  EXPECT_EQ(ToRead(bob_), (Entries{{2, rid}}));
}

// Gives the report a project row with a member, a file and a recipient, so that each place checked
// after the deletion had something to lose.
TEST_F(ReportWriteTest, DeleteTakesTheReportOutOfEveryIndex) {
  users().SetLoginUserID(bob_);
  CQReportData data;
  data.Date = Day(2024, 4, 1);
  AddRecipients(data, {carol_});
  CQReportWorkData* row = AddRow(data, "survey", 12, "Bridge");
  AddMember(*row, bob_, "day", Time(8, 0));
  AddUpload(data, "a.txt", "abc");
  DWORD rid = logic().WriteReport(data, CQDWordArray());
  Commit();
  // The ids are noted before the deletion, since the file and the row are looked up by them once
  // the report is gone.
  const DWORD fid = data.Files.GetAt(data.Files.GetHeadPosition())->FID;
  const DWORD wid = row->WID;
  EXPECT_EQ(StoredFile("report", fid), "abc");
  // Holds before the deletion, so the opposite result afterwards is due to the deletion and not to
  // a row that was never indexed.
  EXPECT_TRUE(logic().HasProjectWorks(12, 0, 0));

  DWORD before = logic().GetUpdateNo(0);
  users().SetLoginUserID(bob_);
  logic().DeleteReport(rid);
  Commit();
  EXPECT_EQ(StoredFile("report", fid), "<none>");
  EXPECT_EQ(logic().FindReportById(rid, 0), nullptr);
  // A row can be reached by its own id without the report, so it has to be deleted along with it.
  EXPECT_EQ(logic().FindWorkById(wid, 0), nullptr);
  EXPECT_FALSE(logic().HasProjectWorks(12, 0, 0));
  EXPECT_TRUE(UserDates(bob_).empty());
  EXPECT_TRUE(Index(carol_).empty());
  // The deletion takes a number of its own: the write used 1, so the report stands under 2 in the
  // table.
  EXPECT_EQ(Table(logic().GetDeletedReports(0)), (Entries{{before + 1, rid}}));
  // The date is free again.
  EXPECT_NE(Write(bob_, Day(2024, 4, 1), {}), 0u);
}

}  // namespace
}  // namespace report_test
