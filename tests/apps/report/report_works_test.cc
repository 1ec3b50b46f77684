// Work rows and their members, the project work index, attachments on
// disk, and the member editor of the export pages.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

using Dated = std::map<std::string, std::vector<DWORD>>;

// The fixture logs Bob in before each test body runs, and its helpers act as whoever is logged in
// at the call. Write and Modify commit, so a following read sees the stored state; a test that
// expects a refusal calls the logic itself through ErrorOf and then discards.
class ReportWorksTest : public ReportTest {
 protected:
  ReportWorksTest() { users().SetLoginUserID(bob_); }

  // The logged-in user writes `data` (committed); its RID.
  DWORD Write(CQReportData& data) {
    // The write also fills in the ids of the caller's `data`: the tests read the RID, WID, MID and
    // FID values from it afterwards instead of looking the records up.
    DWORD rid = logic().WriteReport(data, CQDWordArray());
    Commit();
    return rid;
  }
  // The logged-in user changes the report to `data` (committed).
  void Modify(CQReportData& data, const CQDWordArray& deleted = {}) {
    CQDWordArray added;
    logic().ModifyReport(data, deleted, added);
    Commit();
  }
  // Loads a fresh copy on each call and needs an existing report. Pointers from Row or Member
  // point into that copy, so it has to stay in a variable while they are used.
  std::unique_ptr<CQReportData> Stored(DWORD rid) {
    auto data = std::make_unique<CQReportData>();
    logic().LoadReportData(logic().FindReportById(rid, 0), *data);
    return data;
  }
  // The project's work index: "month/day" -> row ids.
  Dated ProjectWorks(DWORD pid) {
    // A project without an index and one with an empty index both give an empty map, so a
    // comparison with Dated() does not tell them apart.
    Dated rows;
    CQObject* works = logic().GetProjectWorksById(pid, 0);
    if (works == nullptr) return rows;
    CQIFMapIterator* it = logic().GetMapIterator(logic().ToMap(works));
    CQValue key;
    DWORD id = 0;
    while (it->GetNextEntry(key, id)) {
      // The year is left out of the key, so equal days of two years would fall together; rows of
      // one date are gathered in the order of the iterator.
      const CQDate* date = key.GetDate();
      rows[std::to_string(date->month) + "/" + std::to_string(date->day)]
          .push_back(id);
    }
    return rows;
  }
  // Counts from zero in list order. The index must exist, since the position found is used
  // unchecked.
  static CQReportWorkData* Row(CQReportData& data, int index) {
    return data.Works.GetAt(data.Works.FindIndex(index));
  }
  static CQReportWorkMemberData* Member(CQReportWorkData& row, int index) {
    return row.Members.GetAt(row.Members.FindIndex(index));
  }
  std::string Text(CQObject* record, const char* name) {
    const char* text = logic().GetStringProperty(record, name);
    return text != nullptr ? text : "<none>";
  }
};

// Writes one report per case. Refused cases end at the error code; accepted ones are read back to
// see that set and unset times alike survive the store.
TEST_F(ReportWorksTest, RowAndMemberTimes) {
  const CQTime unset;
  struct Case {
    const char* what;
    CQTime start, end, member;
    int code;
  } cases[] = {
      {"start without end", Time(9, 0), unset, Time(8, 30), 0},
      {"start equal to end", Time(9, 0), Time(9, 0), unset, 0},
      {"end without start", unset, Time(17, 0), unset, 405},
      {"end before start", Time(18, 0), Time(9, 0), unset, 405},
      {"minute of an unset start", Time(-1, 30, -1), unset, unset, 405},
      {"minute of an unset end", Time(9, 0), Time(-1, 5, -1), unset, 405},
      {"hour past the bound", Time(24, 0), unset, unset, 405},
      {"member hour without minute", Time(9, 0), unset, Time(8, -1), 405},
  };
  // Each case gets a day of its own, 1 to 8: an author has one report per date, so on a shared day
  // an accepted case would make the later ones fail for the wrong reason.
  int day = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQReportData data;
    data.Date = Day(2024, 5, day++);
    CQReportWorkData* row = AddRow(data, "survey");
    row->StartTime = c.start;
    row->EndTime = c.end;
    AddMember(*row, bob_, "day", c.member);
    int code = ErrorOf([&] { logic().WriteReport(data, CQDWordArray()); });
    EXPECT_EQ(code, c.code);
    if (code != 0) {
      // Drops what the refused write left pending, so that the next case starts from the committed
      // state.
      Discard();
      continue;
    }
    Commit();
    std::unique_ptr<CQReportData> stored = Stored(data.RID);
    CQReportWorkData* kept = Row(*stored, 0);
    // Compare gives 0 for equal times. In the first case the end was never set, so it has to come
    // back unset, not as midnight.
    EXPECT_EQ(kept->StartTime.Compare(c.start), 0);
    EXPECT_EQ(kept->EndTime.Compare(c.end), 0);
    EXPECT_EQ(Member(*kept, 0)->Time.Compare(c.member), 0);
  }
  // A site that works past midnight allows later hours.
  logic().SetMaxHour(26);
  // Hour 24 was refused with 405 in the table above; with the bound raised to 26, a start of 25:30
  // passes.
  CQReportData late;
  late.Date = Day(2024, 6, 1);
  AddRow(late, "night")->StartTime = Time(25, 30);
  EXPECT_EQ(ErrorOf([&] { logic().WriteReport(late, CQDWordArray()); }), 0);
}

// Takes one report through several changes and checks after them that the index by project agrees
// with the rows in project, date and row id.
TEST_F(ReportWorksTest, RowsFollowTheFormAndTheProjectIndexFollowsTheRows) {
  CQReportData data;
  data.Date = Day(2024, 5, 1);
  CQReportWorkData* survey = AddRow(data, "survey", 10, "Bridge");
  AddMember(*survey, bob_, "day");
  AddMember(*survey, carol_, "day");
  AddRow(data, "office");  // no project
  AddRow(data, "walls", 11, "Tower");
  DWORD rid = Write(data);
  // The ids are kept as numbers so that later checks can tell a row that was changed in place from
  // one that was deleted and made anew.
  const DWORD survey_id = Row(data, 0)->WID;
  const DWORD office_id = Row(data, 1)->WID;
  const DWORD walls_id = Row(data, 2)->WID;
  // Each project lists only its own row; the office row has no project and stands in neither
  // index.
  EXPECT_EQ(ProjectWorks(10), (Dated{{"5/1", {survey_id}}}));
  EXPECT_EQ(ProjectWorks(11), (Dated{{"5/1", {walls_id}}}));
  CQObject* office = logic().FindWorkById(office_id, 0);
  EXPECT_EQ(Text(office, "Project"), "<none>");
  EXPECT_EQ(logic().GetDWordProperty(office, "UID", 0), bob_);
  EXPECT_EQ(logic().GetDWordProperty(office, "RID", 0), rid);

  // The form as loaded back: the walls row is left out, the survey moves
  // to project 11, the office row only renames nothing, Carol leaves the
  // survey, and the date moves.
  std::unique_ptr<CQReportData> form = Stored(rid);
  form->Date = Day(2024, 5, 2);
  // Leaving a row or member out of the form is what deletes it. Index 2 is the walls row, and
  // member 1 of the survey is Carol, who was added second.
  form->Works.RemoveNode(form->Works.FindIndex(2), 1);
  Row(*form, 0)->PID = 11;
  Row(*form, 0)->Project = "Tower";
  Row(*form, 0)->Members.RemoveNode(Row(*form, 0)->Members.FindIndex(1), 1);
  Modify(*form);
  // The one change has to empty project 10, take the walls row out of project 11 and file the
  // survey there instead: its entry goes from project 10 under 5/1 to project 11 under 5/2.
  EXPECT_EQ(logic().FindWorkById(walls_id, 0), nullptr);
  EXPECT_EQ(ProjectWorks(10), Dated());
  EXPECT_EQ(ProjectWorks(11), (Dated{{"5/2", {survey_id}}}));
  std::unique_ptr<CQReportData> stored = Stored(rid);
  ASSERT_EQ(stored->Works.GetCount(), 2);
  // The same WID shows that the survey row was updated in place although its project, date and
  // members all changed.
  EXPECT_EQ(Row(*stored, 0)->WID, survey_id);
  ASSERT_EQ(Row(*stored, 0)->Members.GetCount(), 1);
  EXPECT_EQ(Member(*Row(*stored, 0), 0)->UID, bob_);
  CQObject* survey_row = logic().FindWorkById(survey_id, 0);
  // A row carries a date of its own beside the report's, and it has to follow when the report
  // moves.
  EXPECT_EQ(logic().GetDateProperty(survey_row, "Date")->day, 2);

  // Only the project text changes: the index stays as it is.
  form = Stored(rid);
  Row(*form, 0)->Project = "Tower B";
  Modify(*form);
  EXPECT_EQ(ProjectWorks(11), (Dated{{"5/2", {survey_id}}}));
  EXPECT_EQ(Text(logic().FindWorkById(survey_id, 0), "Project"), "Tower B");

  // The project taken away: the row leaves the index and keeps its date.
  form = Stored(rid);
  Row(*form, 0)->PID = 0;
  Row(*form, 0)->Project = "";
  Modify(*form);
  EXPECT_EQ(ProjectWorks(11), Dated());
  survey_row = logic().FindWorkById(survey_id, 0);
  // An empty project name must read back as no property at all; a stored empty string would give
  // "" here.
  EXPECT_EQ(Text(survey_row, "Project"), "<none>");
  EXPECT_EQ(logic().GetDWordProperty(survey_row, "PID", 0), 0u);
  EXPECT_NE(logic().GetDateProperty(survey_row, "Date"), nullptr);

  form = Stored(rid);
  // A row's text of 4097 bytes is refused with 406, the same code that report content of this
  // length gets.
  Row(*form, 0)->Content = std::string(4097, 'x').c_str();
  CQDWordArray added;
  EXPECT_EQ(
      ErrorOf([&] { logic().ModifyReport(*form, CQDWordArray(), added); }),
      406);
  Discard();
}

// Carol adds a row to Bob's report; the row must be filed under the report's author, not under the
// user who is logged in.
TEST_F(ReportWorksTest, RowsOfASuperiorsChangeBelongToTheAuthor) {
  CQDWordArray staff;
  staff.Add(bob_);
  // Without this relation Carol would have no right to change Bob's report.
  users().SetSuperior(carol_, 0, staff);
  CQReportData data;
  data.Date = Day(2024, 5, 1);
  DWORD rid = Write(data);
  users().SetLoginUserID(carol_);
  std::unique_ptr<CQReportData> form = Stored(rid);
  AddRow(*form, "checked", 10, "Bridge");
  Modify(*form);
  // Bob's report had no rows, so index 0 is the added one; the change has written its new WID back
  // into the form.
  CQObject* row = logic().FindWorkById(Row(*form, 0)->WID, 0);
  EXPECT_EQ(logic().GetDWordProperty(row, "UID", 0), bob_);
}

TEST_F(ReportWorksTest, AttachmentsLieUnderTheirIdsAndLeaveWithTheirRecords) {
  CQReportData data;
  data.Date = Day(2024, 5, 1);
  // The name contains parent directory steps, yet the content must turn up under the file's id
  // like that of any other upload.
  AddUpload(data, "../../../etc/passwd", "first");
  AddUpload(data, "notes.txt", "second");
  DWORD rid = Write(data);
  const DWORD first = data.Files.GetAt(data.Files.FindIndex(0))->FID;
  const DWORD second = data.Files.GetAt(data.Files.FindIndex(1))->FID;
  EXPECT_EQ(StoredFile("report", first), "first");
  EXPECT_EQ(StoredFile("report", second), "second");
  // The browser's name is only the record's text.
  EXPECT_STREQ(Stored(rid)
                   ->Files.GetAt(Stored(rid)->Files.FindIndex(0))
                   ->Name.GetString(),
               "../../../etc/passwd");
  // Counts the entries directly under the file directory; a file placed beside "report" would make
  // it 2.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir_.Path("file")),
                    std::filesystem::directory_iterator()),
      1);  // only "report"

  // One removed, one added.
  std::unique_ptr<CQReportData> form = Stored(rid);
  // Files work differently from rows: the form lists only the new ones, and a stored file goes
  // only when its id is in the deleted list. Here two are stored, one is deleted and one added,
  // which leaves two.
  form->Files.DeleteAll();
  AddUpload(*form, "third.txt", "third");
  CQDWordArray deleted;
  deleted.Add(first);
  Modify(*form, deleted);
  const DWORD third = form->Files.GetAt(form->Files.FindIndex(0))->FID;
  EXPECT_EQ(StoredFile("report", first), "<none>");
  EXPECT_EQ(StoredFile("report", second), "second");
  EXPECT_EQ(StoredFile("report", third), "third");
  EXPECT_EQ(Stored(rid)->Files.GetCount(), 2);

  // An id the report does not hold, and a file without upload: refused,
  // and nothing is deleted.
  form = Stored(rid);
  // The stored files are taken off the form, since those left on it would count as additions.
  form->Files.DeleteAll();
  CQDWordArray foreign;
  // The list names one file the report holds and then an id that is no file of it. The whole call
  // fails with 401, so the first id must not have been acted upon either.
  foreign.Add(second);
  foreign.Add(rid);
  CQDWordArray added;
  EXPECT_EQ(ErrorOf([&] { logic().ModifyReport(*form, foreign, added); }), 401);
  Discard();
  // Has a name but no uploaded content behind it, which ends the change with code 2.
  auto* bare = new CQReportFileData();
  bare->Name = "empty";
  form->Files.AddTail(bare);
  EXPECT_EQ(
      ErrorOf([&] { logic().ModifyReport(*form, CQDWordArray(), added); }), 2);
  Discard();
  // The file on disk and the record in the store are separate things, so both are checked after
  // the two refusals.
  EXPECT_EQ(StoredFile("report", second), "second");
  EXPECT_EQ(Stored(rid)->Files.GetCount(), 2);
}

// Keeps the ids of reports, rows and members, so that a test can combine ones that do not belong
// together. GoogleTest builds a new fixture for each test, so edits do not carry over between
// them.
class ReportMemberEditorTest : public ReportWorksTest {
 protected:
  // Bob's report of May 1 with a row of three members on project 10 and
  // a row without project; Carol's report with one row.
  ReportMemberEditorTest() {
    dave_ = AddUser("Dave");
    CQReportData data;
    data.Date = Day(2024, 5, 1);
    CQReportWorkData* row = AddRow(data, "survey", 10, "Bridge");
    row->StartTime = Time(8, 0);
    row->EndTime = Time(17, 0);
    row->Content = "measured";
    // The order fixes mids_: 0 is Bob's membership, 1 Carol's and 2 Dave's.
    for (DWORD uid : {bob_, carol_, dave_}) AddMember(*row, uid, "day");
    AddMember(*AddRow(data, "office"), bob_, "half");
    rid_ = Write(data);
    wid_ = Row(data, 0)->WID;
    office_ = Row(data, 1)->WID;
    for (int i = 0; i < 3; ++i) mids_[i] = Member(*Row(data, 0), i)->MID;
    office_mid_ = Member(*Row(data, 1), 0)->MID;

    // Carol may use the same date as Bob, since the limit of one report per date holds for each
    // author separately.
    users().SetLoginUserID(carol_);
    CQReportData other;
    other.Date = Day(2024, 5, 1);
    AddMember(*AddRow(other, "elsewhere"), carol_, "day");
    other_rid_ = Write(other);
    other_wid_ = Row(other, 0)->WID;
    other_mid_ = Member(*Row(other, 0), 0)->MID;
    // The tests start as Bob; without this they would act as Carol.
    users().SetLoginUserID(bob_);
  }

  // The first three ids say which member is edited, `pid` where it goes. The other values differ
  // from those of the fixture's rows, so a check can tell a value taken from the edit from one
  // that was kept.
  CQReportExportData Edit(DWORD rid, DWORD wid, DWORD mid, DWORD pid) {
    CQReportExportData data;
    data.RID = rid;
    data.WID = wid;
    data.MID = mid;
    data.PID = pid;
    data.UID = dave_;
    data.Project = "Tower";
    data.Subject = "walls";
    data.Form = "night";
    data.Time = Time(4, 15);
    data.StartTime = Time(20, 0);
    data.EndTime = Time(23, 0);
    return data;
  }

  DWORD dave_ = 0, rid_ = 0, wid_ = 0, office_ = 0, mids_[3] = {};
  DWORD office_mid_ = 0, other_rid_ = 0, other_wid_ = 0, other_mid_ = 0;
};

// Dave's membership moves from project 10 to 11. As Bob and Carol remain on the survey row, the
// row cannot change for all three: it keeps two members, and a third row is appended for Dave.
TEST_F(ReportMemberEditorTest, MemberMovedToAnotherProjectIsSplitOff) {
  const DWORD number = Stored(rid_)->UpdateNo;
  CQReportExportData edit = Edit(rid_, wid_, mids_[2], 11);
  logic().ModifyWorkMember(edit);
  Commit();
  std::unique_ptr<CQReportData> stored = Stored(rid_);
  ASSERT_EQ(stored->Works.GetCount(), 3);
  CQReportWorkData* old_row = Row(*stored, 0);
  EXPECT_EQ(old_row->Members.GetCount(), 2);
  EXPECT_STREQ(old_row->Subject.GetString(), "survey");
  CQReportWorkData* split = Row(*stored, 2);
  EXPECT_STREQ(split->Subject.GetString(), "walls");
  // The survey's text "measured" stays with the old row and is not copied to the new one.
  EXPECT_TRUE(split->Content.IsEmpty());
  EXPECT_EQ(split->PID, 11u);
  EXPECT_EQ(split->StartTime.Compare(Time(8, 0)), 0);  // CSVTime off: kept
  ASSERT_EQ(split->Members.GetCount(), 1);
  CQReportWorkMemberData* moved = Member(*split, 0);
  // The member is moved, not made anew, so its MID stays valid in the new row.
  EXPECT_EQ(moved->MID, mids_[2]);
  EXPECT_STREQ(moved->Form.GetString(), "night");
  EXPECT_EQ(moved->Time.Compare(Time(4, 15)), 0);
  EXPECT_EQ(ProjectWorks(10), (Dated{{"5/1", {wid_}}}));
  EXPECT_EQ(ProjectWorks(11), (Dated{{"5/1", {split->WID}}}));
  EXPECT_EQ(stored->UpdateNo, number);  // no new change number
  EXPECT_EQ(stored->MUID, bob_);
}

// Nobody else is on the office row, so it takes the new project and subject itself: there are
// still two rows, and the WID found under project 12 is the old one.
TEST_F(ReportMemberEditorTest, SoleMemberChangesItsRowInPlace) {
  // With this on, the row takes the edit's start of 20:00; in the test above, with it off, the
  // start of 8:00 stayed.
  logic().SetCSVTime(1);
  CQReportExportData edit = Edit(rid_, office_, office_mid_, 12);
  // An hour without a minute is refused with 405 when a report is written, but here the time is
  // stored as unset and reads back with hour -1.
  edit.Time = Time(7, -1);  // removed without complaint
  logic().ModifyWorkMember(edit);
  Commit();
  std::unique_ptr<CQReportData> stored = Stored(rid_);
  ASSERT_EQ(stored->Works.GetCount(), 2);
  CQReportWorkData* office = Row(*stored, 1);
  EXPECT_STREQ(office->Subject.GetString(), "walls");
  EXPECT_EQ(office->PID, 12u);
  EXPECT_EQ(office->StartTime.Compare(Time(20, 0)), 0);  // CSVTime on
  EXPECT_EQ(Member(*office, 0)->UID, dave_);
  // The edit sets only the UID; the stored name has to follow from it.
  EXPECT_STREQ(Member(*office, 0)->User.GetString(), "Dave");
  EXPECT_EQ(Member(*office, 0)->Time.hour, -1);
  EXPECT_EQ(ProjectWorks(12), (Dated{{"5/1", {office_}}}));
}

// The report must hold the row and the row the member; any break in that chain gives 403. The
// right to change the report comes first: Carol's report combined with Bob's row is a mismatch
// too, yet Bob gets 1303.
TEST_F(ReportMemberEditorTest, RowsAndMembersAreFoundOnlyWhereTheyBelong) {
  struct Case {
    const char* what;
    DWORD login, rid, wid, mid;
    int code;
  } cases[] = {
      {"another report's row", bob_, rid_, other_wid_, other_mid_, 403},
      {"another row's member", bob_, rid_, office_, mids_[0], 403},
      {"a report that is not one", bob_, wid_, wid_, mids_[0], 403},
      {"no right to change the report", dave_, rid_, wid_, mids_[0], 1303},
      {"another's report through an own row", bob_, other_rid_, wid_, mids_[0],
       1303},
      {"nobody", 0, rid_, wid_, mids_[0], 303},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    users().SetLoginUserID(c.login);
    CQReportExportData edit = Edit(c.rid, c.wid, c.mid, 10);
    EXPECT_EQ(ErrorOf([&] { logic().ModifyWorkMember(edit); }), c.code);
    Discard();
    // Deleting goes through the same checks as editing, so the same code is expected. The discard
    // in between keeps the first call from influencing this one.
    EXPECT_EQ(ErrorOf([&] { logic().DeleteWorkMember(c.rid, c.wid, c.mid); }),
              c.code);
    Discard();
  }
  // The members are still 1 and 3, so none of the refused calls removed anyone.
  EXPECT_EQ(Row(*Stored(other_rid_), 0)->Members.GetCount(), 1);
  EXPECT_EQ(Row(*Stored(rid_), 0)->Members.GetCount(), 3);
}

TEST_F(ReportMemberEditorTest, DeletingTheLastMemberLeavesTheRow) {
  users().SetLoginUserID(bob_);
  // Bob is the only member of the office row; the row stays in the report with an empty member
  // list.
  logic().DeleteWorkMember(rid_, office_, office_mid_);
  Commit();
  std::unique_ptr<CQReportData> stored = Stored(rid_);
  ASSERT_EQ(stored->Works.GetCount(), 2);
  EXPECT_EQ(Row(*stored, 1)->Members.GetCount(), 0);
  // His superior may edit too.
  CQDWordArray staff;
  staff.Add(bob_);
  users().SetSuperior(carol_, 0, staff);
  users().SetLoginUserID(carol_);
  logic().DeleteWorkMember(rid_, wid_, mids_[1]);
  Commit();
  // Carol's own membership is gone from the survey, which takes it from three members to two, and
  // the report now names her as its last modifier.
  EXPECT_EQ(Row(*Stored(rid_), 0)->Members.GetCount(), 2);
  EXPECT_EQ(Stored(rid_)->MUID, carol_);
}

}  // namespace
}  // namespace report_test
