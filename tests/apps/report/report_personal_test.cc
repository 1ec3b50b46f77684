// Per-user report state: the to-read tables fed from the store's change
// index and deletions, read marks and unread reports, default recipients.
#include <map>

#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

class ReportPersonalTest : public ReportTest {
 protected:
  CQValue Number(DWORD value) {
    CQValue key;
    key.SetDWord(value);
    return key;
  }
  // A report of Bob addressed to Carol, stamped with the next number.
  DWORD AddReport(const CQDate& date) {
    DWORD rid = logic().GetObjectID(FileReport(bob_, date, false));
    Stamp(rid);
    return rid;
  }
  // The report takes the next change number in Bob's and Carol's index.
  DWORD Stamp(DWORD rid) {
    CQObject* report = logic().FindReportById(rid, 1);
    DWORD old = logic().GetDWordProperty(report, "UpdateNo", 0);
    DWORD number = logic().IncrementUpdateNo();
    logic().SetDWordProperty(report, "UpdateNo", number);
    for (DWORD uid : {bob_, carol_}) {
      CQIFDBMap* index =
          logic().ToDBMap(logic().GetUserUpdateIndexById(uid, 1));
      if (old != 0) index->RemoveEntry(Number(old), rid);
      EXPECT_TRUE(index->Add(Number(number), report));
    }
    return number;
  }
  // Deletes the report and records the deletion.
  void Delete(DWORD rid, const CQDate& date) {
    DWORD number = logic().IncrementUpdateNo();
    ASSERT_TRUE(logic()
                    .ToDBMap(logic().GetReports(1))
                    ->DeleteEntry(DateKey(date), rid));
    logic()
        .ToTable(logic().GetDeletedReports(1))
        ->SetAt(Number(number), Number(rid));
  }
  // The entries of a personal table of `uid`.
  std::map<DWORD, DWORD> Table(CQObject* table) {
    std::map<DWORD, DWORD> entries;
    if (table == nullptr) return entries;
    CQIFKeyValueIterator* it = logic().GetTableIterator(logic().ToTable(table));
    CQValue key, value;
    while (it->GetNextEntry(key, value)) {
      entries[key.GetDWord()] = value.GetDWord();
    }
    return entries;
  }
  DWORD PersonalUpdateNo(DWORD uid) {
    return logic().GetDWordProperty(logic().GetReportPersonal(uid), "UpdateNo",
                                    0);
  }
};

TEST_F(ReportPersonalTest, ChangedReportKeepsOneEntryUnderItsNewestNumber) {
  for (int i = 0; i < 6; ++i) logic().IncrementUpdateNo();
  DWORD rid = AddReport(Day(2024, 4, 1));  // change 7
  logic().IncrementUpdateNo();
  EXPECT_EQ(Stamp(rid), 9u);
  Commit();
  logic().RefreshToRead(carol_);
  Commit();
  EXPECT_EQ(Table(logic().GetToRead(carol_)),
            (std::map<DWORD, DWORD>{{9, rid}}));
  EXPECT_EQ(Table(logic().GetUpdateReportIDs(carol_)),
            (std::map<DWORD, DWORD>{{rid, 9}}));
  EXPECT_EQ(PersonalUpdateNo(carol_), 10u);

  // Twice without changes: nothing moves.
  logic().RefreshToRead(carol_);
  Commit();
  EXPECT_EQ(Table(logic().GetToRead(carol_)),
            (std::map<DWORD, DWORD>{{9, rid}}));
  EXPECT_EQ(PersonalUpdateNo(carol_), 10u);

  // A change after the refresh moves the entry.
  EXPECT_EQ(Stamp(rid), 10u);
  Commit();
  logic().RefreshToRead(carol_);
  EXPECT_EQ(Table(logic().GetToRead(carol_)),
            (std::map<DWORD, DWORD>{{10, rid}}));
  EXPECT_EQ(Table(logic().GetUpdateReportIDs(carol_)),
            (std::map<DWORD, DWORD>{{rid, 10}}));
}

TEST_F(ReportPersonalTest, DeletedReportLeavesTheToReadList) {
  DWORD first = AddReport(Day(2024, 4, 1));
  DWORD second = AddReport(Day(2024, 4, 2));
  Commit();
  users().SetLoginUserID(carol_);
  EXPECT_EQ(logic().GetToReadCount(), 2);
  Commit();
  Delete(first, Day(2024, 4, 1));
  Commit();
  EXPECT_EQ(logic().GetToReadCount(), 1);
  EXPECT_EQ(Table(logic().GetUpdateReportIDs(0)),
            (std::map<DWORD, DWORD>{{second, 2}}));
}

TEST_F(ReportPersonalTest, CountsForUsersWithoutReports) {
  users().SetLoginUserID(admin_);
  EXPECT_EQ(logic().GetToReadCount(), 0);
  AddReport(Day(2024, 4, 1));
  Commit();
  EXPECT_EQ(logic().GetToReadCount(), 0);
  users().SetLoginUserID(bob_);  // the author's own report counts too
  EXPECT_EQ(logic().GetToReadCount(), 1);
  users().SetLoginUserID(0);
  EXPECT_EQ(ErrorOf([&] { logic().GetToReadCount(); }), 401);
}

TEST_F(ReportPersonalTest, MarkReadAndUnreadAfterChanges) {
  DWORD rid = AddReport(Day(2024, 4, 1));
  Commit();
  users().SetLoginUserID(carol_);
  EXPECT_TRUE(logic().IsUnread(rid, 0));
  logic().MarkRead(rid);
  Commit();
  EXPECT_EQ(logic().GetToReadCount(), 0);
  EXPECT_EQ(Table(logic().GetReadIDs(0)), (std::map<DWORD, DWORD>{{rid, 1}}));
  EXPECT_FALSE(logic().IsUnread(rid, 0));
  EXPECT_FALSE(logic().IsUnread(rid, 1));

  Stamp(rid);  // the author modifies it
  Commit();
  EXPECT_TRUE(logic().IsUnread(rid, 0));
  EXPECT_FALSE(logic().IsUnread(rid, 1));
  EXPECT_EQ(logic().GetToReadCount(), 1);

  // A report never read is unread, also when it is gone.
  EXPECT_TRUE(logic().IsUnread(rid + 500, 0));
  // Marking a report never to be read only records the read.
  DWORD other = AddReport(Day(2024, 4, 3));
  Commit();
  users().SetLoginUserID(admin_);
  logic().MarkRead(other);
  Commit();
  EXPECT_FALSE(logic().IsUnread(other, 0));
  EXPECT_TRUE(Table(logic().GetToRead(0)).empty());
  // Read, then deleted: no longer unread.
  Delete(other, Day(2024, 4, 3));
  Commit();
  EXPECT_FALSE(logic().IsUnread(other, 0));
}

TEST_F(ReportPersonalTest, DefaultRecipients) {
  CQDWordArray ids;
  ids.Add(99);
  EXPECT_FALSE(logic().GetDefaultRecipients(ids, bob_));
  EXPECT_EQ(ids.GetCount(), 0);
  EXPECT_EQ(logic().GetDefaultRecipientIDs(0, bob_), nullptr);

  CQPtrList<CQReportRecipientData> list;
  for (DWORD uid : {carol_, admin_}) {
    auto* item = new CQReportRecipientData();
    item->UID = uid;
    list.AddTail(item);
  }
  logic().SetDefaultRecipients(list, bob_);
  Commit();
  ASSERT_TRUE(logic().GetDefaultRecipients(ids, bob_));
  ASSERT_EQ(ids.GetCount(), 2);
  EXPECT_EQ(ids.GetAt(0), carol_);
  EXPECT_EQ(ids.GetAt(1), admin_);

  users().DeleteUser(carol_);
  Commit();
  ASSERT_TRUE(logic().GetDefaultRecipients(ids, bob_));
  ASSERT_EQ(ids.GetCount(), 1);
  EXPECT_EQ(ids.GetAt(0), admin_);
}

}  // namespace
}  // namespace report_test
