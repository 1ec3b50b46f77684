// Drafts: saving, moving and reading them, what counts as one of the
// user's drafts, and a draft with its attachments becoming the report.
#include <memory>
#include <set>
#include <string>

#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

// Drafts are saved, read back and turned into reports through the logic object, with Bob logged in
// unless a test switches the user. Successful steps are committed before the next one looks at the
// store, while calls expected to fail are followed by a discard so that nothing of them remains.
// Attachments are checked on disk as well as in the records: a draft's files lie in its user's
// personal folder, those of a written report in the "report" folder.
class ReportDraftTest : public ReportTest {
 protected:
  ReportDraftTest() { users().SetLoginUserID(bob_); }

  // Saves the data as a draft (committed).
  void Save(CQReportData& data, const CQDWordArray& deleted = {}) {
    logic().SaveDraft(data, deleted);
    Commit();
  }
  // The logged-in user's draft of the date (empty data when none).
  std::unique_ptr<CQReportData> Read(const CQDate& date) {
    auto data = std::make_unique<CQReportData>();
    data->Date = date;
    // A missing draft fails the test here but does not stop it; the caller then gets data holding
    // little more than the date.
    EXPECT_TRUE(logic().ReadDraft(*data));
    Commit();
    return data;
  }
  DWORD DraftCount() {
    CQObject* drafts = logic().GetDrafts(0);
    // A user without a drafts map counts as having zero drafts, so callers need no null check.
    return drafts == nullptr ? 0 : logic().ToMap(drafts)->GetCount();
  }
  // The files of the folder below the data file directory.
  std::set<std::string> Files(const std::string& folder) {
    std::set<std::string> names;
    // With the error code overload a folder that does not exist gives an empty set instead of an
    // exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(
             dir_.Path("file/" + folder), ignored)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  static DWORD FileId(CQReportData& data, int index) {
    return data.Files.GetAt(data.Files.FindIndex(index))->FID;
  }
};

TEST_F(ReportDraftTest, SavingTwiceKeepsOneDraftWithTheLastContent) {
  CQReportData first;
  first.Date = Day(2024, 6, 3);
  first.Content = "first";
  AddRecipients(first, {carol_});
  Save(first);
  CQReportData second;
  second.Date = Day(2024, 6, 3);
  second.Content = "second";
  AddRecipients(second, {admin_});
  // The second data carries no DID, so only the shared date can lead the save to the existing
  // draft.
  Save(second);
  EXPECT_EQ(DraftCount(), 1u);
  std::unique_ptr<CQReportData> draft = Read(Day(2024, 6, 3));
  EXPECT_STREQ(draft->Content.GetString(), "second");
  ASSERT_EQ(draft->Recipients.GetCount(), 1);
  EXPECT_EQ(draft->FindRecipient(admin_)->UID, admin_);
  // Drafts take no change number and stand in no index.
  EXPECT_EQ(logic().GetUpdateNo(0), 0u);
}

TEST_F(ReportDraftTest, ReadDraftGivesItsPartsAndEachUserHasOwnDrafts) {
  CQReportData data;
  data.Date = Day(2024, 6, 3);
  AddRecipients(data, {carol_});
  CQReportWorkData* row = AddRow(data, "survey", 10, "Bridge");
  AddMember(*row, bob_, "day", Time(8, 0));
  AddUpload(data, "plan.txt", "plan");
  Save(data);
  // Carol saves on the same date as Bob. If drafts were shared between users, Bob's later read
  // would show her content instead of an empty one.
  users().SetLoginUserID(carol_);
  CQReportData other;
  other.Date = Day(2024, 6, 3);
  other.Content = "Carol's";
  Save(other);
  CQReportData none;
  none.Date = Day(2024, 6, 4);
  EXPECT_FALSE(logic().ReadDraft(none));
  EXPECT_FALSE(logic().HasDraft(Day(2024, 6, 4)));

  users().SetLoginUserID(bob_);
  std::unique_ptr<CQReportData> draft = Read(Day(2024, 6, 3));
  // A draft is identified by DID; RID stays zero because no report exists yet.
  EXPECT_EQ(draft->RID, 0u);
  EXPECT_NE(draft->DID, 0u);
  EXPECT_TRUE(draft->Content.IsEmpty());
  ASSERT_EQ(draft->Works.GetCount(), 1);
  CQReportWorkData* loaded = draft->Works.GetAt(draft->Works.FindIndex(0));
  EXPECT_EQ(loaded->PID, 10u);
  EXPECT_STREQ(loaded->Project.GetString(), "Bridge");
  ASSERT_EQ(loaded->Members.GetCount(), 1);
  ASSERT_EQ(draft->Files.GetCount(), 1);
  EXPECT_EQ(StoredFile(PersonalFolder(bob_), FileId(*draft, 0)), "plan");
  // No project index for drafts.
  EXPECT_FALSE(logic().HasProjectWorks(10, 0, 0));
}

TEST_F(ReportDraftTest, MovingADraftReplacesTheOneOnTheNewDate) {
  CQReportData june4;
  june4.Date = Day(2024, 6, 4);
  AddUpload(june4, "old.txt", "old");
  Save(june4);
  // Saving writes the new file id back into the caller's data, which is why it can be read here
  // without loading the draft again.
  const DWORD old_file = FileId(june4, 0);
  CQReportData june3;
  june3.Date = Day(2024, 6, 3);
  june3.Content = "moving";
  Save(june3);

  std::unique_ptr<CQReportData> form = Read(Day(2024, 6, 3));
  form->Date = Day(2024, 6, 4);
  // The form still carries the DID of the June 3 draft, so this save moves that draft. The one
  // already on June 4 gives way, and its file goes with it.
  Save(*form);
  EXPECT_EQ(DraftCount(), 1u);
  EXPECT_FALSE(logic().HasDraft(Day(2024, 6, 3)));
  std::unique_ptr<CQReportData> moved = Read(Day(2024, 6, 4));
  EXPECT_STREQ(moved->Content.GetString(), "moving");
  EXPECT_EQ(moved->DID, form->DID);
  EXPECT_EQ(StoredFile(PersonalFolder(bob_), old_file), "<none>");
}

TEST_F(ReportDraftTest, SaveRefusals) {
  CQReportData report;
  report.Date = Day(2024, 6, 3);
  logic().WriteReport(report, CQDWordArray());
  Commit();
  struct Case {
    const char* what;
    DWORD login;
    CQDate date;
    int code;
  } cases[] = {
      {"a report on the date", bob_, Day(2024, 6, 3), 1301},
      {"nobody logged in", 0, Day(2024, 6, 4), 303},
      {"June 31", bob_, Day(2024, 6, 31), 405},
      {"another user's report date", carol_, Day(2024, 6, 3), 0},
  };
  for (const Case& c : cases) {
    users().SetLoginUserID(c.login);
    CQReportData data;
    data.Date = c.date;
    EXPECT_EQ(ErrorOf([&] { logic().SaveDraft(data, CQDWordArray()); }), c.code)
        << c.what;
    Discard();
  }
}

TEST_F(ReportDraftTest, OnlyTheUsersOwnDraftsCountAsDrafts) {
  CQReportData data;
  data.Date = Day(2024, 6, 3);
  AddRecipients(data, {carol_});
  AddRow(data, "survey", 10, "Bridge");  // a row that carries a date
  Save(data);
  std::unique_ptr<CQReportData> draft = Read(Day(2024, 6, 3));
  CQObject* personal = logic().GetReportPersonal(0);
  const DWORD personal_id = logic().GetObjectID(personal);
  const DWORD drafts_id = logic().GetObjectID(logic().GetDrafts(0));
  const DWORD row_id = draft->Works.GetAt(draft->Works.FindIndex(0))->WID;
  const DWORD recipient_id =
      draft->Recipients.GetAt(draft->Recipients.FindIndex(0))->ID;
  // Only plain ids are kept past this point, so the loop can look each one up afresh under another
  // login.
  Commit();
  struct Case {
    const char* what;
    DWORD login, id;
    bool draft;
  } cases[] = {
      {"the draft", bob_, draft->DID, true},
      {"the personal record", bob_, personal_id, false},
      {"the drafts map", bob_, drafts_id, false},
      {"a row of the draft", bob_, row_id, false},
      {"a recipient of the draft", bob_, recipient_id, false},
      {"no object", bob_, 5000, false},
      {"another user's id", carol_, draft->DID, false},
      {"nobody", 0, draft->DID, false},
  };
  for (const Case& c : cases) {
    users().SetLoginUserID(c.login);
    // The lookup has to check what the id refers to and whose it is: the rows and recipients lie
    // inside Bob's draft, and Carol passes an id that is valid for Bob.
    CQObject* found = logic().FindDraftById(c.id, 0);
    EXPECT_EQ(found != nullptr, c.draft) << c.what;
    Commit();
  }

  // Saving "the draft" of another object makes a new draft and leaves
  // the object alone.
  users().SetLoginUserID(bob_);
  CQReportData form;
  form.Date = Day(2024, 6, 5);
  // The DID names an existing object that is no draft. The save must not write into it, so the
  // count becomes two: June 3 and the new June 5.
  form.DID = personal_id;
  form.Content = "new";
  Save(form);
  EXPECT_EQ(DraftCount(), 2u);
  EXPECT_EQ(logic().GetStringProperty(logic().GetReportPersonal(0), "Content"),
            nullptr);
  EXPECT_STREQ(Read(Day(2024, 6, 3))->Content.GetString(), "");
}

TEST_F(ReportDraftTest, WritingTheReportMovesTheDraftsFilesIntoIt) {
  // A draft of June 5 with a file, and the one the form comes from.
  CQReportData june5;
  june5.Date = Day(2024, 6, 5);
  AddUpload(june5, "stale.txt", "stale");
  Save(june5);
  const DWORD stale = FileId(june5, 0);
  CQReportData june3;
  june3.Date = Day(2024, 6, 3);
  AddRecipients(june3, {carol_});
  AddUpload(june3, "dropped.txt", "dropped");
  AddUpload(june3, "kept.txt", "kept");
  Save(june3);
  const DWORD dropped = FileId(june3, 0);
  const DWORD kept = FileId(june3, 1);
  // The three files are stale, dropped and kept.
  EXPECT_EQ(Files(PersonalFolder(bob_)).size(), 3u);

  // The form loaded from June 3, moved to June 5, one file deleted and a
  // new one uploaded.
  std::unique_ptr<CQReportData> form = Read(Day(2024, 6, 3));
  form->Date = Day(2024, 6, 5);
  // Emptying the form's list does not delete stored files; only ids in the deleted array do that.
  // The form therefore brings just the new upload, and kept.txt must come from the stored draft.
  form->Files.DeleteAll();
  AddUpload(*form, "new.txt", "new");
  CQDWordArray deleted;
  deleted.Add(dropped);
  DWORD rid = logic().WriteReport(*form, deleted);
  Commit();

  CQReportData report;
  logic().LoadReportData(logic().FindReportById(rid, 0), report);
  // Two files remain: kept.txt from the draft, then new.txt from the form.
  ASSERT_EQ(report.Files.GetCount(), 2);
  CQReportFileData* moved = report.Files.GetAt(report.Files.FindIndex(0));
  EXPECT_STREQ(moved->Name.GetString(), "kept.txt");
  EXPECT_EQ(moved->Size, 4u);
  EXPECT_EQ(StoredFile("report", moved->FID), "kept");
  EXPECT_EQ(StoredFile("report", FileId(report, 1)), "new");
  // The moved file gets a new id in the report, so the draft's file id must not be used after
  // writing.
  EXPECT_NE(moved->FID, kept);
  // The folder is empty for three reasons: kept.txt moved out, dropped.txt was deleted, and
  // stale.txt went with the June 5 draft that the report replaced.
  EXPECT_TRUE(Files(PersonalFolder(bob_)).empty());
  EXPECT_EQ(StoredFile(PersonalFolder(bob_), stale), "<none>");
  EXPECT_EQ(DraftCount(), 0u);
  ASSERT_EQ(report.Recipients.GetCount(), 1);
}

TEST_F(ReportDraftTest, AFileIdOutsideTheDraftStopsTheWrite) {
  CQReportData june3;
  june3.Date = Day(2024, 6, 3);
  AddUpload(june3, "kept.txt", "kept");
  Save(june3);
  std::unique_ptr<CQReportData> form = Read(Day(2024, 6, 3));
  form->Files.DeleteAll();
  CQDWordArray deleted;
  deleted.Add(form->DID);  // the draft itself, no file of it
  // An id that exists and belongs to the same user is still refused unless it is one of the
  // draft's files. The error ends the whole write, and after the discard both the draft and its
  // file are as before.
  EXPECT_EQ(ErrorOf([&] { logic().WriteReport(*form, deleted); }), 401);
  Discard();
  EXPECT_EQ(DraftCount(), 1u);
  EXPECT_EQ(StoredFile(PersonalFolder(bob_), FileId(june3, 0)), "kept");
}

}  // namespace
}  // namespace report_test
