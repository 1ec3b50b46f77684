// The in-memory report records: ownership of their items and the order of
// a total's user lines.
#include "apps/report/report_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/cgi_arg.h"

namespace {

// Each test builds records by hand and checks what they own, find, order or copy. Ownership is
// measured through a shared counter that a derived class raises in its destructor, so the test
// using it must zero the counter first. For the order of lines, one helper makes entries from a
// user id and a time, and another flattens the list into user ids that can be compared as a whole.
int g_destroyed = 0;

// Stands in for a record type and counts its deletion even when the owning list deletes it through
// a pointer to T. This needs a virtual destructor in T, which the override enforces at compile
// time.
template <typename T>
class Counted : public T {
 public:
  ~Counted() override { ++g_destroyed; }
};

CQTime Hours(int hour, int minute) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = 0;
  return time;
}

CQReportTotalUserData* Line(DWORD uid, int hour, int minute) {
  auto* line = new CQReportTotalUserData();
  line->UID = uid;
  line->Time = Hours(hour, minute);
  return line;
}

std::vector<DWORD> Order(const CQReportTotalProjectData& total) {
  std::vector<DWORD> uids;
  // GetNext returns the current item and moves pos on, so the loop has no step of its own.
  for (CQPosition pos = total.Users.GetHeadPosition(); pos != nullptr;) {
    uids.push_back(total.Users.GetNext(pos)->UID);
  }
  return uids;
}

TEST(ReportDataTest, ReportDeletesItsItemsButNotTheUploads) {
  g_destroyed = 0;
  Counted<CQFileData>* upload = new Counted<CQFileData>();
  {
    CQReportData report;
    auto* work = new Counted<CQReportWorkData>();
    work->Members.AddTail(new Counted<CQReportWorkMemberData>());
    work->Members.AddTail(new Counted<CQReportWorkMemberData>());
    report.Works.AddTail(work);
    report.Recipients.AddTail(new Counted<CQReportRecipientData>());
    auto* file = new Counted<CQReportFileData>();
    file->Upload = upload;
    report.Files.AddTail(file);
  }
  EXPECT_EQ(g_destroyed, 5);  // row, two members, recipient, file
  // The count stopped at 5 with the file record gone, so the upload is still alive here and the
  // test has to delete it.
  delete upload;
  EXPECT_EQ(g_destroyed, 6);
}

TEST(ReportDataTest, FindRecipientAnswersTheFirstOfThatUser) {
  CQReportData report;
  for (DWORD uid : {4u, 7u, 7u}) {
    auto* item = new CQReportRecipientData();
    item->UID = uid;
    report.Recipients.AddTail(item);
  }
  // Indexes 1 and 2 both hold user 7; comparing pointers rather than ids proves that the earlier
  // one is returned.
  EXPECT_EQ(report.FindRecipient(7),
            report.Recipients.GetAt(report.Recipients.FindIndex(1)));
  EXPECT_EQ(report.FindRecipient(5), nullptr);
}

TEST(ReportDataTest, AddUserKeepsDescendingTimesAndPutsEqualTimesAfter) {
  CQReportTotalProjectData total;
  total.AddUser(nullptr);
  EXPECT_EQ(total.Users.GetCount(), 0);
  total.AddUser(Line(1, 2, 30));  // an empty list simply takes it
  total.AddUser(Line(2, 1, 0));
  total.AddUser(Line(3, 3, 0));
  total.AddUser(Line(4, 2, 30));
  // 3:00 goes before 2:30 and 1:00 after it; the second 2:30 (user 4) lands behind user 1 but
  // ahead of user 2.
  EXPECT_EQ(Order(total), (std::vector<DWORD>{3, 1, 4, 2}));
  total.AddUser(Line(5, 0, 30));
  total.AddUser(Line(6, 3, 0));
  EXPECT_EQ(Order(total), (std::vector<DWORD>{3, 6, 1, 4, 2, 5}));
}

TEST(ReportDataTest, CopyFromCopiesOnlyTheAddedFields) {
  CQReportProjectWorkData row, other;
  other.Date.Set(2024, 4, 2);
  other.UID = 3;
  other.RID = 9;
  other.WID = 11;
  other.Subject = "visit";
  row.CopyFrom(other);
  EXPECT_EQ(row.Date.Compare(other.Date), 0);
  EXPECT_EQ(row.UID, 3u);
  EXPECT_EQ(row.RID, 9u);
  // WID was 11 in the source, so the zero shows that the field was left alone, not that there was
  // nothing to copy.
  EXPECT_EQ(row.WID, 0u);
  EXPECT_TRUE(row.Subject.IsEmpty());

  CQReportExportData line, source;
  source.RID = 1;
  source.WID = 2;
  source.PID = 3;
  source.Code = "K-1";
  source.Content = "work";
  source.UID = 5;
  source.User = "Bob";
  line.CopyFrom(source);
  EXPECT_EQ(line.RID, 1u);
  EXPECT_EQ(line.WID, 2u);
  EXPECT_EQ(line.PID, 3u);
  EXPECT_STREQ(line.Code.GetString(), "K-1");
  EXPECT_STREQ(line.Content.GetString(), "work");
  EXPECT_EQ(line.UID, 0u);
  EXPECT_TRUE(line.User.IsEmpty());
}

TEST(ReportDataTest, HasProjectId) {
  CQReportTotalData total;
  auto* project = new CQReportTotalProjectData();
  project->PID = 8;
  total.Projects.AddTail(project);
  EXPECT_TRUE(total.HasProjectId(8));
  EXPECT_FALSE(total.HasProjectId(9));
}

}  // namespace
