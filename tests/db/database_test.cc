// The object store: the id index and its levels, records and their images,
// loading and its statuses, deletion, pending changes, parts, and the
// stored form of values.
#include "db/database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tests/db/db_test_support.h"

namespace {

using db_test::AsRecord;
using db_test::ErrorOf;
using db_test::PutWordAt;
using db_test::TempDir;
using db_test::TestCreator;
using db_test::TestRecord;
using db_test::WordAt;

class DatabaseTest : public ::testing::Test {
 protected:
  void Open(int mode = kDBWrite) { ASSERT_EQ(database_.Open(mode), 1); }
  TestRecord* New(const std::string& payload) {
    TestRecord* record = AsRecord(database_.NewObject(2));
    record->Set(payload);
    return record;
  }
  std::string Part(int n) const {
    return dir_.File("s_" + std::to_string(n) + ".dbf");
  }

  TempDir dir_;
  TestCreator creator_;
  CQDatabase database_{dir_.path(), "s", &creator_};
};

TEST_F(DatabaseTest, IdIndexGainsALevelWhenFull) {
  database_.SetIndexUnitSize(4);
  Open();
  for (int i = 2; i <= 4; ++i) New("r" + std::to_string(i));
  EXPECT_EQ(database_.GetIndexDepth(), 0u);
  CQDBNode* old_root = database_.GetRootPage();
  New("five");
  EXPECT_EQ(database_.GetIndexDepth(), 1u);
  EXPECT_EQ(database_.GetRootPage()->GetItem(0)->object, old_root);
  for (int i = 6; i <= 17; ++i) New("r" + std::to_string(i));
  EXPECT_EQ(database_.GetIndexDepth(), 2u);
  ASSERT_EQ(database_.Commit(), 1);
  database_.Close();
  Open(kDBRead);
  EXPECT_EQ(database_.GetLastID(), 17u);
  EXPECT_EQ(AsRecord(database_.GetObject(5))->payload(), "five");
  EXPECT_EQ(AsRecord(database_.GetObject(17))->payload(), "r17");
}

TEST_F(DatabaseTest, EveryCommitAppendsOneImagePerChangedObject) {
  Open();
  TestRecord* record = New("a");
  record->Set("b");
  ASSERT_EQ(database_.Commit(), 1);
  DWORD used = WordAt(ReadFileBytes(Part(1)), 12);
  // Root (128) from creation, then one image of the new record.
  EXPECT_EQ(used, 64u + 128 + 128);
  // The pending change ended with the commit: the next change registers
  // and writes a second image, which the index then points at.
  record->Set("c");
  EXPECT_EQ(database_.GetUpdateList().GetCount(), 1);
  ASSERT_EQ(database_.Commit(), 1);
  EXPECT_EQ(WordAt(ReadFileBytes(Part(1)), 12), used + 128);
  database_.Close();
  Open(kDBRead);
  EXPECT_EQ(AsRecord(database_.GetObject(2))->payload(), "c");
  // A commit with nothing pending writes nothing.
  database_.Close();
  Open();
  std::string before = ReadFileBytes(dir_.File("s.dbf"));
  ASSERT_EQ(database_.Commit(), 1);
  EXPECT_TRUE(ReadFileBytes(dir_.File("s.dbf")) == before);
}

TEST_F(DatabaseTest, MissingDeletedAndDamagedRecordsLoadAsNull) {
  Open();
  New("x");
  New("y");
  ASSERT_EQ(database_.Commit(), 1);
  EXPECT_EQ(database_.GetObject(0), nullptr);
  EXPECT_EQ(database_.GetObject(4), nullptr);
  ASSERT_EQ(database_.DeleteObject(3), 1);
  EXPECT_EQ(database_.GetObject(3), nullptr);
  ASSERT_EQ(database_.Commit(), 1);
  database_.Close();

  // Record 2 sits at 192 in part 1 (after the root record).
  struct Case {
    size_t offset;
    DWORD value;
    DWORD status;
  };
  const Case cases[] = {
      {192, 5, 11},           // first word not 0
      {196, 8, 12},           // stored size below 16
      {196, 0x7FFFFFF0, 12},  // beyond the file
      {200, 1, 13},           // another id
      {204, 99, 14},          // unknown class code
      {208, 0xFFFFFF, 12},    // payload length past the record
  };
  std::string intact = ReadFileBytes(Part(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    WriteFileBytes(Part(1), intact);
    PutWordAt(Part(1), c.offset, c.value);
    Open(kDBRead);
    EXPECT_EQ(database_.GetObject(2), nullptr);
    EXPECT_EQ(database_.GetStatus(), c.status);
    database_.Close();
  }
}

TEST_F(DatabaseTest, DamagedIndexUnitSizeRefusesTheFile) {
  Open();
  New("x");
  ASSERT_EQ(database_.Commit(), 1);
  database_.Close();
  // Word 16 of the header: 1 would never end the depth walk, the large ones
  // would make a root page far larger than the file.
  const DWORD sizes[] = {0, 1, 0xFF08FF10, 0x40000000};
  std::string main = ReadFileBytes(dir_.File("s.dbf"));
  for (DWORD size : sizes) {
    SCOPED_TRACE(size);
    WriteFileBytes(dir_.File("s.dbf"), main);
    PutWordAt(dir_.File("s.dbf"), 16, size);
    EXPECT_EQ(database_.Check(0), 0);
    EXPECT_EQ(database_.GetStatus(), 8u);
    EXPECT_EQ(ErrorOf([&] { database_.Open(kDBRead); }), 109);
    EXPECT_FALSE(database_.IsOpen());
  }
}

TEST_F(DatabaseTest, DeletingAnUncommittedObjectWritesNoRecord) {
  Open();
  New("gone");
  ASSERT_EQ(database_.DeleteObject(2), 1);
  ASSERT_EQ(database_.Commit(), 1);
  EXPECT_EQ(WordAt(ReadFileBytes(Part(1)), 12), 64u + 128);
  database_.Close();
  Open(kDBRead);
  EXPECT_EQ(database_.GetLastID(), 2u);
  EXPECT_EQ(database_.GetObject(2), nullptr);
  // The index says deleted.
  EXPECT_EQ(database_.FindEntry(2, 0, nullptr)->offset, kDBDeletedOffset);
}

TEST_F(DatabaseTest, PendingChangeKeepsItsObjectLoaded) {
  Open();
  New("first");
  ASSERT_EQ(database_.Commit(), 1);
  TestRecord* record = AsRecord(database_.GetObject(2));
  record->Set("changed");
  EXPECT_EQ(database_.UnloadObject(2), 0);
  EXPECT_EQ(database_.GetObject(2), record);
  ASSERT_EQ(database_.Commit(), 1);
  EXPECT_EQ(database_.UnloadObject(2), 1);
  EXPECT_EQ(AsRecord(database_.GetObject(2))->payload(), "changed");
}

TEST_F(DatabaseTest, ChangeMarks) {
  Open();
  TestRecord* record = New("m");
  CQUpdateItem* item = record->GetUpdateItem();
  ASSERT_NE(item, nullptr);
  record->MarkModified();
  record->MarkModified();
  EXPECT_EQ(item->kind, static_cast<DWORD>(kUpdateNew));
  EXPECT_EQ(database_.GetUpdateList().GetCount(), 1);
  EXPECT_EQ(ErrorOf([&] { record->MarkNew(); }), 113);
  record->MarkDeleted();
  EXPECT_EQ(ErrorOf([&] { record->MarkModified(); }), 113);
}

TEST_F(DatabaseTest, IdsFindTheirPart) {
  EXPECT_EQ(database_.GetPartNumber(1), 1u);
  EXPECT_EQ(database_.GetPartNumber(99999), 1u);
  EXPECT_EQ(database_.GetPartNumber(100000), 2u);
  database_.SetPartUnitSize(3);
  Open();
  New("two");
  New("three");
  ASSERT_EQ(database_.Commit(), 1);
  EXPECT_TRUE(IsFile(Part(2).c_str()));
  EXPECT_FALSE(IsFile(Part(3).c_str()));
  database_.Close();
  Open(kDBRead);
  EXPECT_EQ(AsRecord(database_.GetObject(3))->payload(), "three");
}

// From its first commit on, a process ignores SIGTERM until it ends.
TEST_F(DatabaseTest, CommitIgnoresTheTerminationSignal) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGTERM, SIG_DFL);
    if (database_.Open(kDBWrite) != 1) _exit(2);
    New("x");
    database_.Commit();
    database_.Close();
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DatabaseValueTest, StoredFormsRoundTrip) {
  CQDate date;
  date.year = 2024;
  date.month = 2;
  date.day = 29;
  CQDateTime stamp;
  stamp.year = 2024;
  stamp.month = 12;
  stamp.day = 31;
  stamp.hour = 23;
  stamp.minute = 59;
  stamp.second = 58;
  std::vector<CQValue> values(7);
  values[0].SetLong(-5);
  values[1].SetString("abc");
  values[2].SetDate(date);
  values[3].SetDateTime(stamp);
  values[4].SetInt64(-(INT64{1} << 40));
  values[5].SetDWord(0xFFFFFFFF);
  values[6].SetString("");
  const DWORD sizes[] = {8, 11, 16, 28, 12, 8, 8};
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    BYTE buffer[64] = {};
    ASSERT_EQ(CQDatabase::GetValueSize(values[i]), sizes[i]);
    ASSERT_EQ(CQDatabase::WriteValue(buffer, values[i]), sizes[i]);
    CQValue back;
    ASSERT_EQ(CQDatabase::ReadValue(buffer, sizes[i], back),
              static_cast<int>(sizes[i]));
    EXPECT_EQ(back.GetType(), values[i].GetType());
    EXPECT_EQ(back.Compare(values[i]), 0);
    // One byte short is damage, not a read past the end.
    EXPECT_EQ(CQDatabase::ReadValue(buffer, sizes[i] - 1, back), -1);
  }
  // A null value is the type word alone and reads back as null.
  CQValue null_value;
  BYTE buffer[8] = {};
  EXPECT_EQ(CQDatabase::WriteValue(buffer, null_value), 4u);
  CQValue back;
  back.SetLong(1);
  EXPECT_EQ(CQDatabase::ReadValue(buffer, 4, back), 4);
  EXPECT_TRUE(back.IsNull());
}

}  // namespace
