// The report store: top-level records made only when writing, report users
// and projects, reports filed by date, lookups by id and in lists, the
// project question of the other logics and the stored search record.
#include <algorithm>
#include <filesystem>

#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

class ReportStoreTest : public ReportTest {
 protected:
  // A report of `uid` on `date`, filed in "Reports" and the user's map.
  DWORD AddReport(DWORD uid, const CQDate& date) {
    // Returns the id and not the object, because the tests look reports up again by id after a
    // Commit.
    return logic().GetObjectID(FileReport(uid, date, true));
  }
  // The ids filed under `date` in "Reports".
  std::vector<DWORD> ReportsOn(const CQDate& date) {
    // Walks the whole map and compares every key, so it relies neither on the map's own search by
    // date nor on its order. The ids come in the map's order and callers sort them if they
    // compare.
    std::vector<DWORD> ids;
    CQIFMapIterator* it =
        logic().GetMapIterator(logic().ToMap(logic().GetReports(0)));
    CQValue key;
    DWORD id = 0;
    while (it->GetNextEntry(key, id)) {
      // A key that holds no date yields a null pointer and is skipped.
      if (key.GetDate() != nullptr && key.GetDate()->Compare(date) == 0) {
        ids.push_back(id);
      }
    }
    return ids;
  }
};

TEST_F(ReportStoreTest, ReadOnlyLookupsCreateNothingWritableOnesCreate) {
  // The argument 0 asks for reading only, and a record that does not exist is answered with null.
  // The check after the Commit shows that none of these calls left anything behind.
  EXPECT_EQ(logic().GetReportConfig(0), nullptr);
  EXPECT_EQ(logic().GetFormsList(0), nullptr);
  EXPECT_EQ(logic().GetRestsList(0), nullptr);
  EXPECT_EQ(logic().GetReports(0), nullptr);
  EXPECT_EQ(logic().GetReportUser(bob_, 0), nullptr);
  EXPECT_EQ(logic().FindUserReportByDate(bob_, Day(2024, 4, 1), 0), nullptr);
  Commit();
  EXPECT_EQ(logic().GetReportConfig(0), nullptr);

  // With 1 a missing record is made. The casts check that each is made with its own class, which a
  // plain test for null would not notice.
  EXPECT_NE(dynamic_cast<CQReportConfigObject*>(logic().GetReportConfig(1)),
            nullptr);
  EXPECT_NE(dynamic_cast<CQReportConfigItemValues*>(logic().GetTypesList(1)),
            nullptr);
  EXPECT_NE(dynamic_cast<CQReportDateMap*>(logic().GetReports(1)), nullptr);
  EXPECT_NE(
      dynamic_cast<CQReportBTreeDWORDTable*>(logic().GetDeletedReports(1)),
      nullptr);
  EXPECT_NE(dynamic_cast<CQReportProjectUniqueDWORDMap*>(
                logic().GetReportProjects(1)),
            nullptr);
  EXPECT_NE(logic().GetExportArgs(1), nullptr);
  Commit();
  // Now found with 0 as well, because the records made above were committed.
  EXPECT_NE(dynamic_cast<CQReportConfigObject*>(logic().GetReportConfig(0)),
            nullptr);
  EXPECT_NE(logic().GetReports(0), nullptr);
}

TEST_F(ReportStoreTest, MissingDatabaseFailsWith401) {
  Commit();
  std::filesystem::remove_all(dir_.Path("report"));
  // A missing database is an error even for reading, unlike a missing record, which gives null.
  EXPECT_EQ(ErrorOf([&] { logic().GetReportConfig(0); }), 401);
  EXPECT_EQ(ErrorOf([&] { logic().GetUpdateNo(0); }), 401);
  EXPECT_EQ(ErrorOf([&] { logic().FindReportById(5, 0); }), 401);
  EXPECT_EQ(ErrorOf([&] { logic().HasProjectWorks(5, 0, 1); }), 401);
}

TEST_F(ReportStoreTest, ReportUsersAndProjectsAreMadeOnceWithTheirIds) {
  CQObject* user = logic().GetReportUser(bob_, 1);
  ASSERT_NE(dynamic_cast<CQReportUserObject*>(user), nullptr);
  EXPECT_EQ(logic().GetDWordProperty(user, "UID", 0), bob_);
  // The second writable lookup returns the very same object instead of making another.
  EXPECT_EQ(logic().GetReportUser(bob_, 1), user);
  EXPECT_NE(dynamic_cast<CQReportUniqueRelationDWORDMap*>(
                logic().GetUserUpdateIndexById(bob_, 1)),
            nullptr);
  CQObject* project = logic().GetReportProject(12, 1);
  EXPECT_EQ(logic().GetDWordProperty(project, "PID", 0), 12u);
  EXPECT_NE(dynamic_cast<CQReportRelationDateMap*>(
                logic().GetProjectWorksById(12, 1)),
            nullptr);
  Commit();
  // The user is fetched anew after the Commit, this time for reading, so the UID comes from what
  // was stored.
  user = logic().GetReportUser(bob_, 0);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(logic().GetDWordProperty(user, "UID", 0), bob_);
  EXPECT_EQ(logic().GetReportUser(carol_, 0), nullptr);
  EXPECT_NE(logic().GetReportProject(12, 0), nullptr);
  // Bob was asked for several times and Carol only for reading, so the map holds a single user.
  EXPECT_EQ(logic().ToMap(logic().GetReportUsers(0))->GetCount(), 1);
}

TEST_F(ReportStoreTest, ReportsOfTwoUsersOnOneDate) {
  // "Reports" holds several reports under one date, while the map of each user leads from a date
  // to that user's own report. Bob and Carol share 1 April and must not get each other's.
  const CQDate day = Day(2024, 4, 1);
  DWORD bobs = AddReport(bob_, day);
  DWORD carols = AddReport(carol_, day);
  DWORD later = AddReport(bob_, Day(2024, 4, 2));
  Commit();
  std::vector<DWORD> on_day = ReportsOn(day);
  // The expected order puts Bob's report first because it was created first and ids are expected
  // to grow.
  std::sort(on_day.begin(), on_day.end());
  EXPECT_EQ(on_day, (std::vector<DWORD>{bobs, carols}));
  EXPECT_EQ(logic().GetObjectID(logic().FindUserReportByDate(bob_, day, 0)),
            bobs);
  EXPECT_EQ(logic().GetObjectID(logic().FindUserReportByDate(carol_, day, 0)),
            carols);
  // There is a report on 2 April, but it is Bob's, so Carol's lookup must stay empty.
  EXPECT_EQ(logic().FindUserReportByDate(carol_, Day(2024, 4, 2), 0), nullptr);
  EXPECT_EQ(logic().ToMap(logic().GetUserReportsById(bob_, 0))->GetCount(), 2);
  EXPECT_EQ(logic().ToMap(logic().GetUserReportsById(carol_, 0))->GetCount(),
            1);
  EXPECT_EQ(logic().GetObjectID(logic().FindReportById(later, 0)), later);
}

TEST_F(ReportStoreTest, LookupsByIdAnswerOnlyTheirKind) {
  DWORD rid = AddReport(bob_, Day(2024, 4, 1));
  CQObject* report = logic().FindReportById(rid, 1);
  // A created object is not yet part of the report. It has to be added to the list of rows, as in
  // the next line, before it can be found there.
  CQObject* work = logic().CreateObject(report, kReportWorkObjectType);
  ASSERT_TRUE(logic().ToDBList(logic().GetWorks(report))->AddTail(work));
  CQObject* file = logic().CreateObject(report, kReportFileObjectType);
  ASSERT_TRUE(logic().ToDBList(logic().GetFiles(report, 1))->AddTail(file));
  // The ids are taken before the Commit, and everything after it is looked up through them.
  DWORD wid = logic().GetObjectID(work);
  DWORD fid = logic().GetObjectID(file);
  DWORD config = logic().GetObjectID(logic().GetReportConfig(1));
  Commit();
  EXPECT_NE(logic().FindReportById(rid, 0), nullptr);
  EXPECT_NE(logic().FindWorkById(wid, 0), nullptr);
  EXPECT_NE(logic().FindFileById(fid, 0), nullptr);
  // Each of the real ids belongs to an object of another kind. The lookup must check the kind and
  // answer null, not hand out a config or a file as if it were a report; 0 and an unused id get
  // the same answer.
  for (DWORD id : {0u, config, wid, fid, 99999u}) {
    EXPECT_EQ(logic().FindReportById(id, 0), nullptr) << id;
  }
  EXPECT_EQ(logic().FindWorkById(rid, 0), nullptr);
  EXPECT_EQ(logic().FindFileById(wid, 0), nullptr);
  report = logic().FindReportById(rid, 0);
  // These two search only within the given report, again by kind: a file's id finds no row and a
  // row's id finds no file.
  EXPECT_EQ(logic().GetObjectID(logic().FindWork(report, wid)), wid);
  EXPECT_EQ(logic().FindWork(report, fid), nullptr);
  EXPECT_EQ(logic().GetObjectID(logic().FindFile(report, fid)), fid);
  EXPECT_EQ(logic().FindFile(report, wid), nullptr);
}

TEST_F(ReportStoreTest, FilesAreMadeOnlyWhenAsked) {
  CQObject* report =
      logic().FindReportById(AddReport(bob_, Day(2024, 4, 1)), 1);
  // A new report has no file list until it is asked for with 1.
  EXPECT_EQ(logic().GetFiles(report, 0), nullptr);
  // Searching for a file must cope with the missing list and answer null.
  EXPECT_EQ(logic().FindFile(report, 3), nullptr);
  EXPECT_NE(dynamic_cast<CQReportFileList*>(logic().GetFiles(report, 1)),
            nullptr);
}

TEST_F(ReportStoreTest, RecipientsAndMembersAreFoundByUser) {
  CQObject* report =
      logic().FindReportById(AddReport(bob_, Day(2024, 4, 1)), 1);
  // The recipients need no flag for creating: the list is there on a new report, unlike that of
  // the files.
  CQObject* recipients = logic().GetRecipients(report);
  ASSERT_NE(dynamic_cast<CQReportRecipientList*>(recipients), nullptr);
  // With two recipients, the lookup of the second one below has to go past the head of the list.
  for (DWORD uid : {carol_, admin_}) {
    CQObject* item = logic().CreateObject(report, kReportRecipientObjectType);
    logic().SetDWordProperty(item, "UID", uid);
    ASSERT_TRUE(logic().ToDBList(recipients)->AddTail(item));
  }
  CQObject* work = logic().CreateObject(report, kReportWorkObjectType);
  ASSERT_TRUE(logic().ToDBList(logic().GetWorks(report))->AddTail(work));
  CQObject* member = logic().CreateObject(report, kReportWorkMemberObjectType);
  logic().SetDWordProperty(member, "UID", bob_);
  ASSERT_TRUE(logic().ToDBList(logic().GetMembers(work))->AddTail(member));
  DWORD rid = logic().GetObjectID(report);
  DWORD wid = logic().GetObjectID(work);
  Commit();
  report = logic().FindReportById(rid, 0);
  CQObject* found = logic().FindRecipient(report, admin_);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(logic().GetDWordProperty(found, "UID", 0), admin_);
  // Bob wrote the report but is not among its recipients; the lookup goes by the list alone.
  EXPECT_EQ(logic().FindRecipient(report, bob_), nullptr);
  work = logic().FindWorkById(wid, 0);
  EXPECT_NE(logic().FindMember(work, bob_), nullptr);
  EXPECT_EQ(logic().FindMember(work, carol_), nullptr);
}

TEST_F(ReportStoreTest, HasProjectWorksThroughAnyLogic) {
  // Asked through the site's logic, not the report logic, because other logics need the answer
  // too.
  EXPECT_FALSE(site().HasProjectWorks(12, 0, 1));  // no report project
  // Makes the project and its map of works without any row. The answer has to depend on the
  // entries, not on whether the map exists.
  logic().GetProjectWorksById(12, 1);
  Commit();
  EXPECT_FALSE(site().HasProjectWorks(12, 0, 1));  // an empty map
  CQObject* report =
      logic().FindReportById(AddReport(bob_, Day(2024, 4, 1)), 1);
  CQObject* work = logic().CreateObject(report, kReportWorkObjectType);
  ASSERT_TRUE(logic().ToDBList(logic().GetWorks(report))->AddTail(work));
  // The row has to be entered in the project's map under its date as well; adding it to the
  // report's own list is not what HasProjectWorks looks at.
  ASSERT_TRUE(logic()
                  .ToMap(logic().GetProjectWorksById(12, 1))
                  ->Add(DateKey(Day(2024, 4, 1)), work));
  Commit();
  EXPECT_TRUE(site().HasProjectWorks(12, 0, 1));
  EXPECT_TRUE(logic().HasProjectWorks(12, 0, 0));
  EXPECT_FALSE(logic().HasProjectWorks(13, 0, 0));
}

TEST_F(ReportStoreTest, SearchRecordLivesUnderThePersonalReportRecord) {
  EXPECT_EQ(logic().GetSearchRecord(0), nullptr);
  // Making the search record also makes the personal "Report" record above it, which is looked up
  // on its own after the Commit.
  CQObject* search = logic().GetSearchRecord(1);
  EXPECT_NE(dynamic_cast<CQReportPersonalSearchObject*>(search), nullptr);
  Commit();
  CQObject* top = logic().GetLoginUserPersonalRecord("Report", 0, -1);
  EXPECT_NE(dynamic_cast<CQReportPersonalTopObject*>(top), nullptr);
  EXPECT_NE(logic().GetSearchRecord(0), nullptr);
  // The record belongs to the logged-in user, so after the switch Bob has none.
  users().SetLoginUserID(bob_);
  EXPECT_EQ(logic().GetSearchRecord(0), nullptr);
}

TEST(ReportAppBaseTest, NameLogicAndMissingSystem) {
  // Declared before the system, so that the directory is removed only after the system using it
  // has been destroyed.
  tovi_test::ScratchDir dir;
  applogic_test::AppLogicSystem system(dir.path());
  CQReportAppBase app(&system);
  EXPECT_STREQ(app.GetName(), "Report");
  ASSERT_NE(app.GetReportLogic(), nullptr);
  EXPECT_STREQ(app.GetReportLogic()->GetReportFolder(), "report");
  EXPECT_STREQ(app.GetReportLogic()->GetReportDatabaseName(), "report");
  // Without a system the constructor itself fails, with error 7, so no half-made application
  // object is left.
  EXPECT_EQ(ErrorOf([] { CQReportAppBase none(nullptr); }), 7);
}

}  // namespace
}  // namespace report_test
