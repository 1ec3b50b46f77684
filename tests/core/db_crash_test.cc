// Crash injection: a child process runs a commit and ends itself right after
// the k-th write, length change or flush of a database file, for every k.
// After each crash the database is opened the way the system does it
// (a damaged main side, error 109, is restored from the mirror; a damaged
// or stale mirror, error 118, from the main side) and must hold exactly the
// state before or exactly the state after the commit, keep equal pairs of
// main and mirror files, and take further commits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "core/database.h"
#include "core/db_file.h"
#include "tests/core/db_test_support.h"

namespace {

using db_test::AsRecord;
using db_test::ErrorOf;
using db_test::ReadAll;
using db_test::TempDir;
using db_test::TestCreator;

constexpr int kCrashExit = 77;
long g_crash_at = 0;

void CrashHook(long count) {
  if (count == g_crash_at) _exit(kCrashExit);
}

// What a reader sees: the highest id and the payload of every live record.
struct State {
  DWORD last_id = 0;
  std::map<DWORD, std::string> records;
  bool operator==(const State& other) const {
    return last_id == other.last_id && records == other.records;
  }
};

State ReadState(const char* dir) {
  TestCreator creator;
  CQDatabase database(dir, "crash", &creator);
  State state;
  if (database.Open(kDBRead) != 1) return state;
  state.last_id = database.GetLastID();
  for (DWORD id = 1; id <= state.last_id; ++id) {
    if (auto* record = AsRecord(database.GetObject(id))) {
      state.records[id] = record->payload();
    }
  }
  database.Close();
  return state;
}

struct Scenario {
  const char* name;
  DWORD unit_size;
  DWORD index_unit_size;
  DWORD part_unit_size;
  std::function<void(CQDatabase&)> setup;   // committed before the test
  std::function<void(CQDatabase&)> change;  // the commit under test
};

void NewRecords(CQDatabase& database, int count, const std::string& text) {
  for (int i = 0; i < count; ++i) {
    AsRecord(database.NewObject(2))->Set(text + std::to_string(i));
  }
}

void Prepare(const Scenario& scenario, const char* dir) {
  TestCreator creator;
  CQDatabase database(dir, "crash", &creator);
  database.SetUnitSize(scenario.unit_size);
  database.SetIndexUnitSize(scenario.index_unit_size);
  database.SetPartUnitSize(scenario.part_unit_size);
  ASSERT_EQ(database.Open(kDBWrite), 1);
  scenario.setup(database);
  ASSERT_EQ(database.Commit(), 1);
  database.Close();
}

// Runs the change and commits; with crash_at > 0 in a child that ends after
// that many file operations. Answers the child's exit code (0: the commit
// finished).
int CommitInChild(const Scenario& scenario, const char* dir, long crash_at) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      TestCreator creator;
      CQDatabase database(dir, "crash", &creator);
      if (database.Open(kDBWrite) == 1) {
        scenario.change(database);
        g_crash_at = crash_at;
        SetDBFileIOHook(CrashHook);
        database.Commit();
        SetDBFileIOHook(nullptr);
        database.Close();
        code = 0;
      }
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens as the system does, restoring the side that the open reports.
void Recover(const char* dir) {
  TestCreator creator;
  CQDatabase database(dir, "crash", &creator);
  int code = ErrorOf([&] { database.Open(kDBWrite); });
  if (code == 109) {
    database.Restore(0);
  } else if (code == 118) {
    database.Restore(1);
  } else {
    ASSERT_EQ(code, 0);
  }
  database.Close();
  ASSERT_EQ(ErrorOf([&] { database.Open(kDBWrite); }), 0);
  database.Close();
}

void ExpectPairsEqual(const TempDir& dir) {
  CQStringList files;
  CQStringList directories;
  ListDirectory(dir.path(), files, directories);
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    std::string name = files.GetNext(pos)->GetString();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".dbf") continue;
    std::string mirror = name.substr(0, name.size() - 4) + ".dbb";
    if (!IsFile(dir.File(mirror).c_str())) continue;
    EXPECT_TRUE(ReadAll(dir.File(name)) == ReadAll(dir.File(mirror)))
        << name << " and its mirror differ";
  }
}

void RunScenario(const Scenario& scenario) {
  State before;
  State after;
  {
    TempDir dir;
    Prepare(scenario, dir.path());
    before = ReadState(dir.path());
    ASSERT_EQ(CommitInChild(scenario, dir.path(), 0), 0);
    after = ReadState(dir.path());
    ASSERT_FALSE(before == after);
  }
  int crashes = 0;
  for (long k = 1;; ++k) {
    SCOPED_TRACE(std::string(scenario.name) + ", crash after operation " +
                 std::to_string(k));
    TempDir dir;
    Prepare(scenario, dir.path());
    int code = CommitInChild(scenario, dir.path(), k);
    if (code == 0) break;
    ASSERT_EQ(code, kCrashExit);
    ++crashes;
    Recover(dir.path());
    State seen = ReadState(dir.path());
    EXPECT_TRUE(seen == before || seen == after);
    ExpectPairsEqual(dir);
    // The database goes on taking commits.
    TestCreator creator;
    CQDatabase database(dir.path(), "crash", &creator);
    ASSERT_EQ(database.Open(kDBWrite), 1);
    AsRecord(database.NewObject(2))->Set("later");
    DWORD id = database.GetLastID();
    ASSERT_EQ(database.Commit(), 1);
    database.Close();
    State later = ReadState(dir.path());
    EXPECT_EQ(later.records[id], "later");
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(crashes, 5) << "the commit did fewer file operations than "
                           "expected";
}

TEST(DBCrashTest, CommitThatGrowsTheFiles) {
  // Small units and a fan-out of 4: the commit grows the part file and the
  // main file and adds a level to the id index.
  RunScenario({"grow", 4096, 4, 100000,
               [](CQDatabase& db) { NewRecords(db, 3, "r"); },
               [](CQDatabase& db) {
                 AsRecord(db.GetObject(2))->Set(std::string(9000, 'x'));
                 NewRecords(db, 20, "n");
               }});
}

TEST(DBCrashTest, CommitThatStartsANewPart) {
  RunScenario({"new part", 0x40000, 1024, 4,
               [](CQDatabase& db) { NewRecords(db, 2, "r"); },
               [](CQDatabase& db) {
                 AsRecord(db.GetObject(3))->Set("changed");
                 NewRecords(db, 3, "n");
               }});
}

TEST(DBCrashTest, CommitThatOnlyDeletes) {
  RunScenario({"delete", 0x40000, 1024, 100000,
               [](CQDatabase& db) { NewRecords(db, 6, "r"); },
               [](CQDatabase& db) {
                 db.DeleteObject(3);
                 db.DeleteObject(6);
               }});
}

}  // namespace
