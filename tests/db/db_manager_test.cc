// The database manager: one open database per directory and name, the
// read-to-write upgrade, retries against a busy database, commit and close
// of all databases, and the maintenance entry points.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/database_manager.h"
#include "db/stored_record.h"
#include "tests/db/db_test_support.h"

namespace {

using db_test::AsRecord;
using db_test::ErrorOf;
using db_test::PutWordAt;
using db_test::TempDir;
using db_test::TestCreator;

// Letter case is ignored for the database name only; in the directory just the form of the slashes
// is evened out.
TEST(DBManagerTest, FindsADatabaseByNormalisedDirectoryAndNameInAnyCase) {
  TempDir dir;
  std::string base = dir.path();
  std::string backslashed = base;
  // Only the last separator is turned round, so /a/b becomes /a\b, and the lookup has to take both
  // for the same directory.
  backslashed[base.rfind('/')] = '\\';
  CQDBManager manager(new TestCreator);
  manager.OpenRoot(base.c_str(), "Users", kDBRead, 0x40000);
  CQDatabase* first = manager.FindDatabase(base.c_str(), "users");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(manager.FindDatabase(backslashed.c_str(), "USERS"), first);
  // A directory that differs in letter case is another database.
  std::string upper = base;
  // Only the last character is raised. If it is a digit or already a capital, the path stays the
  // same and the check below is skipped, since the lookup would rightly succeed.
  upper[upper.size() - 1] = static_cast<char>(toupper(upper.back()));
  if (upper != base) {
    EXPECT_EQ(manager.FindDatabase(upper.c_str(), "users"), nullptr);
  }
  EXPECT_EQ(manager.FindDatabase(base.c_str(), "other"), nullptr);
}

TEST(DBManagerTest, WriterUpgradesAReadOnlyDatabaseAndCommitsAll) {
  TempDir dir;
  {
    // The block destroys this manager before a second one opens the same files, so the final
    // checks see what was committed and not objects still in memory.
    CQDBManager manager(new TestCreator);
    manager.OpenRoot(dir.path(), "a", kDBRead, 0x40000);
    // This one pointer is used before and after each OpenRoot, so the upgrade has to happen inside
    // the open database object and not by replacing it.
    CQDatabase* database = manager.FindDatabase(dir.path(), "a");
    EXPECT_FALSE(database->IsWritable());
    // Asking for reading again keeps the mode.
    manager.OpenRoot(dir.path(), "a", kDBRead, 0x40000);
    EXPECT_FALSE(database->IsWritable());
    manager.OpenRoot(dir.path(), "a", kDBWrite, 0x40000);
    EXPECT_TRUE(database->IsWritable());
    // Reading from a writable database leaves it writable.
    manager.GetObject(dir.path(), "a", 1, kDBRead, 0x40000);
    EXPECT_TRUE(database->IsWritable());
    // The argument 2 is a class code, which the creator turns into a CQDBStdObject. The record
    // also gets ID 2, because a fresh database ends at ID 1, and the reads below rely on that ID.
    AsRecord(database->NewObject(2))->Set("kept");
    manager.OpenRoot(dir.path(), "b", kDBWrite, 0x40000);
    AsRecord(manager.FindDatabase(dir.path(), "b")->NewObject(2))
        ->Set("also kept");
    // Made before CommitAll like the others, so it moves the last ID of b from 2 to 3, which is
    // read back below.
    AsRecord(manager.FindDatabase(dir.path(), "b")->NewObject(2))
        ->Set("dropped");
    manager.CommitAll();
    // With 0 the databases can still be found in the manager; with 1 they are gone from it.
    manager.CloseAll(0);
    EXPECT_NE(manager.FindDatabase(dir.path(), "a"), nullptr);
    EXPECT_EQ(manager.GetLastID(dir.path(), "b", kDBRead, 0x40000), 3u);
    manager.CloseAll(1);
    EXPECT_EQ(manager.FindDatabase(dir.path(), "a"), nullptr);
  }
  // The new manager has nothing open and OpenRoot is not called, so GetObject has to open both
  // databases by itself.
  CQDBManager manager(new TestCreator);
  auto* a = AsRecord(manager.GetObject(dir.path(), "a", 2, kDBRead, 0x40000));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->payload(), "kept");
  EXPECT_EQ(AsRecord(manager.GetObject(dir.path(), "b", 2, kDBRead, 0x40000))
                ->payload(),
            "also kept");
}

// CommitAll writes the databases step by step together; one that fails
// while it is written must not stop the others.
std::string g_failing_path;

// Makes a write to the file in g_failing_path fail as if the disk were full. A write at offset 0
// still passes, so the failure comes only once the writing has moved past the start of the file.
// The exception is thrown by pointer, so the catcher has to delete it.
void FailWritesOf(const CQDBFileIOEvent& event) {
  if (event.kind == CQDBFileIOEvent::kWrite && event.offset > 0 &&
      g_failing_path == event.path) {
    throw new CQFileException(CQFileException::kDiskFull, event.path);
  }
}

TEST(DBManagerTest, CommitAllFinishesTheOthersWhenOneFails) {
  TempDir dir;
  {
    CQDBManager manager(new TestCreator);
    for (const char* name : {"x", "y", "z"}) {
      manager.OpenRoot(dir.path(), name, kDBWrite, 0x40000);
      AsRecord(manager.FindDatabase(dir.path(), name)->NewObject(2))
          ->Set("new");
    }
    // Set only after all three databases are open and filled, so that the failure can strike in
    // CommitAll alone.
    g_failing_path = dir.File("y_1.dbf");
    SetDBFileIOObserver(FailWritesOf);
    CQFileException* raised = nullptr;
    try {
      manager.CommitAll();
    } catch (CQFileException* error) {
      raised = error;
    }
    // The observer goes before the first ASSERT, which may leave the test; otherwise it would stay
    // in place for the tests that follow.
    SetDBFileIOObserver(nullptr);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetCause(), CQFileException::kDiskFull);
    delete raised;
    manager.CloseAll(1);
  }
  CQDBManager manager(new TestCreator);
  for (const char* name : {"x", "z"}) {
    auto* record =
        AsRecord(manager.GetObject(dir.path(), name, 2, kDBWrite, 0x40000));
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->payload(), "new");
  }
  // The failed one stopped on its main side and goes back to its state
  // before the commit.
  EXPECT_EQ(
      ErrorOf([&] { manager.OpenRoot(dir.path(), "y", kDBWrite, 0x40000); }),
      109);
  // The record added to y is lost with the restore: the last ID is 1 again, and opening for
  // writing works.
  manager.RestoreDatabase(dir.path(), "y", 0);
  EXPECT_EQ(manager.GetLastID(dir.path(), "y", kDBWrite, 0x40000), 1u);
}

TEST(DBManagerTest, CloseWithoutCommitDropsChanges) {
  TempDir dir;
  CQDBManager manager(new TestCreator);
  manager.OpenRoot(dir.path(), "c", kDBWrite, 0x40000);
  // Takes ID 2 in memory only. As nothing commits it, the last ID read after the close is 1.
  manager.FindDatabase(dir.path(), "c")->NewObject(2);
  EXPECT_EQ(manager.CloseDatabase(dir.path(), "c", 1), 1);
  // The first close took the database out of the manager, so there is nothing left to close and
  // the answer is 0.
  EXPECT_EQ(manager.CloseDatabase(dir.path(), "c", 1), 0);
  EXPECT_EQ(manager.GetLastID(dir.path(), "c", kDBRead, 0x40000), 1u);
}

// Another process holds the database for writing longer than the retries
// last: error 117 with the main path. (Takes the full retry time, 10 s.)
TEST(DBManagerTest, BusyDatabaseGivesError117AfterTheRetries) {
  TempDir dir;
  {
    CQDBManager manager(new TestCreator);
    manager.OpenRoot(dir.path(), "busy", kDBWrite, 0x40000);
  }
  // The child sends the result of its Open through this pipe. The parent blocks in read until
  // then, so its retries cannot start before the database is held.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TestCreator creator;
    CQDatabase holder(dir.path(), "busy", &creator);
    int ok = holder.Open(kDBWrite);
    (void)!write(ready[1], &ok, sizeof(ok));
    // Thirty seconds outlast the ten of the retries, so the database is still held when the parent
    // gives up.
    sleep(30);
    // Leaves without running the destructors or the exit handlers inherited from the test process.
    _exit(0);
  }
  int ok = 0;
  ASSERT_EQ(read(ready[0], &ok, sizeof(ok)), static_cast<ssize_t>(sizeof(ok)));
  ASSERT_EQ(ok, 1);
  CQDBManager manager(new TestCreator);
  EXPECT_EQ(
      ErrorOf([&] { manager.OpenRoot(dir.path(), "busy", kDBRead, 0x40000); }),
      117);
  EXPECT_EQ(std::string(g_Error.GetMessage().GetString()),
            dir.File("busy.dbf"));
  kill(pid, SIGKILL);
  // Collects the killed child so that it does not stay behind as a zombie.
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(DBManagerTest, MaintenanceEntryPoints) {
  TempDir dir;
  CQDBManager manager(new TestCreator);
  ASSERT_EQ(manager.CreateDatabase(dir.path(), "m", 0x10000, 64, 16, 50), 1);
  // CreateDatabase makes the files but does not leave the database open in the manager.
  EXPECT_EQ(manager.FindDatabase(dir.path(), "m"), nullptr);
  // The third argument, 0x10000, is found again at position 4 of the main file, and the fifth, 16,
  // at position 16.
  EXPECT_EQ(db_test::WordAt(ReadFileBytes(dir.File("m.dbf")), 4), 0x10000u);
  EXPECT_EQ(db_test::WordAt(ReadFileBytes(dir.File("m.dbf")), 16), 16u);
  manager.OpenRoot(dir.path(), "m", kDBWrite, 0x40000);
  manager.CloseAll(0);
  DWORD status = 0;
  EXPECT_EQ(manager.CheckDatabase(dir.path(), "m", 0, &status), 1);
  // Overwrites the first word of the main file. From here on the check fails with status 4 and
  // opening gives error 109, until the restore.
  PutWordAt(dir.File("m.dbf"), 0, 1);
  // The status pointer may be null; the result is the same.
  EXPECT_EQ(manager.CheckDatabase(dir.path(), "m", 0, nullptr), 0);
  EXPECT_EQ(manager.CheckDatabase(dir.path(), "m", 0, &status), 0);
  EXPECT_EQ(status, 4u);
  EXPECT_EQ(
      ErrorOf([&] { manager.OpenRoot(dir.path(), "m", kDBRead, 0x40000); }),
      109);
  manager.RestoreDatabase(dir.path(), "m", 0);
  EXPECT_NE(manager.OpenRoot(dir.path(), "m", kDBWrite, 0x40000), nullptr);
  // The database is still open for writing in this manager, and the deletion succeeds all the
  // same. The second call finds nothing and returns 0.
  EXPECT_EQ(manager.DeleteDatabase(dir.path(), "m"), 1);
  EXPECT_FALSE(IsFile(dir.File("m.dbf").c_str()));
  EXPECT_EQ(manager.DeleteDatabase(dir.path(), "m"), 0);
}

TEST(DBObjectCreatorTest, BuildsTheEngineCodesOnly) {
  CQDBObjectCreator creator;
  for (DWORD code : {1u, 6u, 10u, 18u, 29u, 61u, 64u, 97u, 151u}) {
    // A code that cannot be built gives null, not an exception.
    EXPECT_EQ(creator.Create(code, nullptr), nullptr) << code;
  }
  for (DWORD code : {2u, 3u, 4u, 5u, 11u, 17u, 21u, 28u, 31u, 65u, 96u}) {
    std::unique_ptr<CQObject> object(creator.Create(code, nullptr));
    ASSERT_NE(object, nullptr) << code;
    ASSERT_NE(object->GetIFDBData(), nullptr) << code;
    EXPECT_EQ(object->GetIFDBData()->GetClassCode(), code);
    // Created without a database, so no ID has been given out yet.
    EXPECT_EQ(object->GetIFDBData()->GetID(), 0u);
  }
  std::unique_ptr<CQObject> record(creator.Create(2, nullptr));
  EXPECT_NE(dynamic_cast<CQDBStdObject*>(record.get()), nullptr);
}

}  // namespace
