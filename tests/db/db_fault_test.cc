// I/O faults in a commit of several databases: the platform layer fails
// the n-th write, sync, rename or length change of the commit (a full disk:
// that call and every later one; an I/O error: that call alone), for every
// n until the commit runs through. The commit must raise its failure, never
// crash; once the disk works again, each database opens (a damaged side
// restored from the other one, as the console check does) and holds
// exactly its state before or after the commit, with equal main and mirror
// files, and takes further commits.
#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/database_manager.h"
#include "platform/os_fault.h"
#include "tests/db/db_test_support.h"

namespace {

using db_test::AsRecord;
using db_test::ErrorOf;
using db_test::TestCreator;

typedef std::map<DWORD, std::string> State;  // live records by id

const char* const kNames[] = {"alpha", "beta", "gamma"};

class DBFaultTest : public ::testing::Test {
 protected:
  ~DBFaultTest() override { OsDisarmFault(); }

  // Every database with a few records, committed; small units and a part
  // file of four records, so that the commit grows the files, adds a part
  // and deepens the id index.
  void Prepare(const char* dir) {
    for (const char* name : kNames) {
      TestCreator creator;
      CQDatabase database(dir, name, &creator);
      database.SetUnitSize(4096);
      database.SetIndexUnitSize(4);
      database.SetPartUnitSize(4);
      ASSERT_EQ(database.Open(kDBWrite), 1);
      for (int i = 0; i < 3; ++i) {
        AsRecord(database.NewObject(2))->Set("r" + std::to_string(i));
      }
      ASSERT_EQ(database.Commit(), 1);
      database.Close();
    }
  }

  // The commit under test, of all databases together; the code of the
  // error it raised (a file failure counts as -1), 0 when it went through.
  static int CommitChange(const char* dir) {
    CQDBManager manager(new TestCreator);
    try {
      return ErrorOf([&] {
        for (const char* name : kNames) {
          manager.OpenRoot(dir, name, kDBWrite, 4096);
          CQDatabase& db = *manager.FindDatabase(dir, name);
          AsRecord(db.GetObject(2))->Set(std::string(5000, 'y'));
          for (int i = 0; i < 6; ++i) AsRecord(db.NewObject(2))->Set("n");
          db.DeleteObject(4);
        }
        manager.CommitAll();
      });
    } catch (CQFileException* error) {
      delete error;
      return -1;
    }
  }

  static State ReadState(const char* dir, const char* name) {
    TestCreator creator;
    CQDatabase database(dir, name, &creator);
    State state;
    EXPECT_EQ(ErrorOf([&] {
                database.Open(kDBRead);
                for (DWORD id = 1; id <= database.GetLastID(); ++id) {
                  if (auto* record = AsRecord(database.GetObject(id))) {
                    state[id] = record->payload();
                  }
                }
              }),
              0)
        << name;
    database.Close();
    return state;
  }

  // Opens for writing as the console check leaves it: a side that the open
  // reports broken is restored from the other one.
  static void Recover(const char* dir, const char* name) {
    TestCreator creator;
    CQDatabase database(dir, name, &creator);
    int code = ErrorOf([&] { database.Open(kDBWrite); });
    database.Close();
    if (code == kErrDBDamaged || code == kErrDBBadMirror) {
      ASSERT_EQ(
          ErrorOf([&] { database.Restore(code == kErrDBDamaged ? 0 : 1); }), 0);
    } else {
      ASSERT_EQ(code, 0);
    }
    ASSERT_EQ(database.Check(0), 1) << name;
    ASSERT_EQ(database.Check(1), 1) << name;
  }

  static void ExpectMirrorsEqual(const char* dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::string path = entry.path().string();
      if (entry.path().extension() != ".dbf") continue;
      std::string mirror = path.substr(0, path.size() - 4) + ".dbb";
      // A part file made for the commit gets its mirror at its first open
      // for writing.
      if (!std::filesystem::exists(mirror)) continue;
      EXPECT_TRUE(ReadFileBytes(path) == ReadFileBytes(mirror))
          << path << " and its mirror differ";
    }
  }

  static void ExpectFurtherCommits(const char* dir, const char* name) {
    TestCreator creator;
    CQDatabase database(dir, name, &creator);
    DWORD id = 0;
    ASSERT_EQ(ErrorOf([&] {
                database.Open(kDBWrite);
                AsRecord(database.NewObject(2))->Set("later");
                id = database.GetLastID();
                database.Commit();
              }),
              0);
    database.Close();
    EXPECT_EQ(ReadState(dir, name)[id], "later");
  }
};

TEST_F(DBFaultTest, EveryFailingCallOfACommitOfSeveralDatabases) {
  std::map<std::string, State> before, after;
  {
    db_test::TempDir dir(true);
    Prepare(dir.path());
    for (const char* name : kNames) before[name] = ReadState(dir.path(), name);
    ASSERT_EQ(CommitChange(dir.path()), 0);
    for (const char* name : kNames) after[name] = ReadState(dir.path(), name);
  }
  struct Fault {
    const char* name;
    int error;
    bool sticky;
  } faults[] = {{"disk full", ENOSPC, true}, {"I/O error", EIO, false}};
  for (const Fault& fault : faults) {
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE(std::string(fault.name) + " from call " + std::to_string(n));
      db_test::TempDir dir(true);
      Prepare(dir.path());
      OsArmFault({kOsIOAll, n, fault.error, fault.sticky});
      int code = CommitChange(dir.path());
      int fired = OsFaultFired();
      OsDisarmFault();
      if (!fired) {
        EXPECT_EQ(code, 0);
        break;
      }
      EXPECT_NE(code, 0) << "a failed commit answered as done";
      for (const char* name : kNames) {
        SCOPED_TRACE(name);
        Recover(dir.path(), name);
        State seen = ReadState(dir.path(), name);
        EXPECT_TRUE(seen == before[name] || seen == after[name]);
      }
      ExpectMirrorsEqual(dir.path());
      for (const char* name : kNames) ExpectFurtherCommits(dir.path(), name);
      if (HasFailure()) return;
    }
    EXPECT_GT(n, 20) << fault.name << ": fewer calls than a commit makes";
  }
}

}  // namespace
