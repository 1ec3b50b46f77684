// Reading reports: the read, modify and delete rules over authors,
// recipients, superiors and groups, the report of a user and date, and the
// loading of a stored report into its in-memory record.
#include <string>

#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

// Bob writes; Carol is his superior and Admin hers; Dave shares a group
// with Bob; Erin has no relation; Frank receives Bob's report.
class ReportReadTest : public ReportTest {
 protected:
  ReportReadTest() {
    dave_ = AddUser("Dave");
    erin_ = AddUser("Erin");
    frank_ = AddUser("Frank");
    CQDWordArray staff;
    staff.Add(bob_);
    users().SetSuperior(carol_, admin_, staff);
    CQGroupData group;
    group.name = "Site";
    DWORD gid = users().AddGroup(group);
    users().AddGroupMember(gid, bob_);
    users().AddGroupMember(gid, dave_);
    rid_ = AddReport(bob_, Day(2024, 4, 1), frank_);
    Commit();
  }

  // A report of `uid` with one recipient and a row without times.
  DWORD AddReport(DWORD uid, const CQDate& date, DWORD recipient) {
    CQObject* report = FileReport(uid, date, true);
    logic().SetStringProperty(report, "Content", "done");
    logic().SetDWordProperty(report, "UpdateNo", 4);
    logic().SetLongProperty(report, "LastOperation", 1);
    CQObject* item = logic().CreateObject(report, kReportRecipientObjectType);
    logic().SetDWordProperty(item, "UID", recipient);
    logic().SetStringProperty(item, "User", "Frank");
    logic().ToDBList(logic().GetRecipients(report))->AddTail(item);
    CQObject* row = logic().CreateObject(report, kReportWorkObjectType);
    logic().SetStringProperty(row, "Subject", "visit");
    logic().SetDWordProperty(row, "PID", 12);
    logic().SetDWordProperty(row, "RID", logic().GetObjectID(report));
    logic().SetDWordProperty(row, "UID", uid);
    logic().ToDBList(logic().GetWorks(report))->AddTail(row);
    CQObject* member =
        logic().CreateObject(report, kReportWorkMemberObjectType);
    logic().SetDWordProperty(member, "UID", uid);
    logic().SetStringProperty(member, "Form", "day");
    logic().SetTimeProperty(member, "Time", Time(7, 30));
    logic().ToDBList(logic().GetMembers(row))->AddTail(member);
    CQObject* file = logic().CreateObject(report, kReportFileObjectType);
    logic().SetStringProperty(file, "Name", "a.txt");
    logic().SetDWordProperty(file, "Size", 3);
    logic().ToDBList(logic().GetFiles(report, 1))->AddTail(file);
    return logic().GetObjectID(report);
  }
  void SetAccess(int access, int modify) {
    logic().SetAccess(access, modify);
    Commit();
  }
  bool Reads(DWORD viewer) {
    users().SetLoginUserID(viewer);
    return logic().CheckReadRightById(rid_, 0, 0) != 0;
  }

  DWORD dave_ = 0, erin_ = 0, frank_ = 0, rid_ = 0;
};

TEST_F(ReportReadTest, ReadRightByAccessSetting) {
  struct Case {
    int access;
    bool author, superior, top, group, other, recipient;
  } cases[] = {
      {0, true, true, true, true, true, true},
      {1, true, false, false, false, false, true},
      {3, true, true, true, false, false, true},
      {5, true, false, false, true, false, true},
      {7, true, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    SetAccess(c.access, 0);
    EXPECT_EQ(Reads(bob_), c.author) << c.access;
    EXPECT_EQ(Reads(carol_), c.superior) << c.access;
    EXPECT_EQ(Reads(admin_), c.top) << c.access;
    EXPECT_EQ(Reads(dave_), c.group) << c.access;
    EXPECT_EQ(Reads(erin_), c.other) << c.access;
    EXPECT_EQ(Reads(frank_), c.recipient) << c.access;
  }
}

TEST_F(ReportReadTest, RefusalsRaiseTheirCodes) {
  SetAccess(1, 0);
  users().SetLoginUserID(0);
  EXPECT_FALSE(logic().CheckReadRightById(rid_, 0, 0));
  EXPECT_EQ(ErrorOf([&] { logic().CheckReadRightById(rid_, 0, 1); }), 303);
  users().SetLoginUserID(erin_);
  EXPECT_EQ(ErrorOf([&] { logic().CheckReadRightById(rid_, 0, 1); }), 1302);
  EXPECT_FALSE(logic().CheckReadRightById(rid_ + 1000, 0, 0));
  EXPECT_EQ(ErrorOf([&] { logic().CheckReadRightById(rid_ + 1000, 0, 1); }),
            403);
  CQReportData data;
  data.RID = rid_;
  EXPECT_FALSE(logic().ReadReport(data, 0, 0, 0));
  EXPECT_TRUE(data.Content.IsEmpty());  // nothing loaded
  EXPECT_EQ(ErrorOf([&] { logic().ReadReport(data, 0, 0, 1); }), 1302);
}

TEST_F(ReportReadTest, ModifyRight) {
  struct Case {
    int access_modify;
    DWORD viewer;
    bool may;
  } cases[] = {
      {0, 0, false}, {0, 1, true}, {0, 2, true},  {0, 3, true},
      {0, 4, false}, {1, 1, true}, {1, 2, false}, {1, 3, false},
  };
  DWORD who[] = {0, bob_, carol_, admin_, frank_};
  for (const Case& c : cases) {
    SetAccess(0, c.access_modify);
    users().SetLoginUserID(who[c.viewer]);
    EXPECT_EQ(logic().CanModify(bob_) != 0, c.may)
        << c.access_modify << " " << c.viewer;
  }
  // Superiors modify even where the read setting leaves them out.
  SetAccess(1, 0);
  users().SetLoginUserID(carol_);
  EXPECT_TRUE(logic().CanModify(bob_));
  EXPECT_FALSE(logic().CheckReadRightById(rid_, 0, 0));
}

TEST_F(ReportReadTest, ReportIdByDateWithRightsAndComment) {
  SetAccess(1, 0);
  users().SetLoginUserID(erin_);
  int may_read = 7, has_comment = 7;
  EXPECT_EQ(logic().GetReportIdByDate(bob_, Day(2024, 4, 2), 0, &may_read,
                                      &has_comment),
            0u);
  EXPECT_EQ(may_read, 7);
  EXPECT_EQ(has_comment, 7);
  EXPECT_EQ(logic().GetReportIdByDate(bob_, Day(2024, 4, 1), 0, &may_read,
                                      &has_comment),
            rid_);
  EXPECT_EQ(may_read, 0);
  EXPECT_EQ(has_comment, 0);

  users().SetLoginUserID(frank_);
  EXPECT_EQ(logic().GetReportIdByDate(bob_, Day(2024, 4, 1), 0, &may_read,
                                      &has_comment),
            rid_);
  EXPECT_EQ(may_read, 1);
  EXPECT_EQ(has_comment, 0);
  CQObject* mine =
      logic().FindRecipient(logic().FindReportById(rid_, 1), frank_);
  logic().SetStringProperty(mine, "Comment", "seen");
  Commit();
  EXPECT_EQ(logic().GetReportIdByDate(bob_, Day(2024, 4, 1), 0, nullptr,
                                      &has_comment),
            rid_);
  EXPECT_EQ(has_comment, 1);
}

TEST_F(ReportReadTest, ReadReportLoadsEveryPart) {
  users().SetLoginUserID(frank_);
  CQReportData data;
  data.RID = rid_;
  data.DID = 33;
  data.Works.AddTail(new CQReportWorkData());  // replaced by the load
  ASSERT_TRUE(logic().ReadReport(data, 0, 1, 1));
  EXPECT_EQ(data.DID, 33u);
  EXPECT_EQ(data.Date.Compare(Day(2024, 4, 1)), 0);
  EXPECT_STREQ(data.Content.GetString(), "done");
  EXPECT_EQ(data.CUID, bob_);
  EXPECT_EQ(data.UpdateNo, 4u);
  EXPECT_EQ(data.LastOperation, 1);
  EXPECT_EQ(data.MDT.year, -1);
  ASSERT_EQ(data.Recipients.GetCount(), 1);
  EXPECT_EQ(data.FindRecipient(frank_)->User.Compare("Frank"), 0);
  ASSERT_EQ(data.Files.GetCount(), 1);
  CQReportFileData* file = data.Files.GetAt(data.Files.GetHeadPosition());
  EXPECT_STREQ(file->Name.GetString(), "a.txt");
  EXPECT_EQ(file->Size, 3u);
  EXPECT_EQ(file->Upload, nullptr);
  ASSERT_EQ(data.Works.GetCount(), 1);
  CQReportWorkData* row = data.Works.GetAt(data.Works.GetHeadPosition());
  EXPECT_STREQ(row->Subject.GetString(), "visit");
  EXPECT_EQ(row->PID, 12u);
  for (int part :
       {row->StartTime.hour, row->StartTime.minute, row->StartTime.second,
        row->EndTime.hour, row->EndTime.minute, row->EndTime.second}) {
    EXPECT_EQ(part, -1);
  }
  ASSERT_EQ(row->Members.GetCount(), 1);
  CQReportWorkMemberData* member =
      row->Members.GetAt(row->Members.GetHeadPosition());
  EXPECT_EQ(member->UID, bob_);
  EXPECT_STREQ(member->Form.GetString(), "day");
  EXPECT_EQ(member->Time.Compare(Time(7, 30)), 0);

  CQReportProjectWorkData with_date;
  logic().LoadWorkDataWithDate(logic().FindWorkById(row->WID, 0), with_date);
  EXPECT_EQ(with_date.RID, rid_);
  EXPECT_EQ(with_date.UID, bob_);
  EXPECT_TRUE(with_date.Date.IsNull());  // no date stored on the row
  EXPECT_STREQ(with_date.Subject.GetString(), "visit");

  data.RID = rid_ + 1000;
  EXPECT_FALSE(logic().ReadReport(data, 0, 0, 1));
}

}  // namespace
}  // namespace report_test
