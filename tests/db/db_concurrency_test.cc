// Sixteen processes run requests against three databases for a bounded
// time, each request through its own database manager as a CGI run does:
// readers check the invariant, writers extend it, some requests read first
// and then upgrade to writing, some touch two databases. Afterwards every
// invariant holds, main and mirror files are equal, and the only failure a
// request may meet is error 117 (busy after the full retry time).
//
// Invariant of a database: record 2 holds a count n, the highest id is
// n + 2, and record 2 + i holds the text of i.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "db/database_manager.h"
#include "tests/db/db_test_support.h"

namespace {

using db_test::AsRecord;
using db_test::TempDir;
using db_test::TestCreator;

constexpr int kProcesses = 16;
constexpr int kDatabases = 3;
constexpr auto kRunTime = std::chrono::milliseconds(2000);
const char* const kNames[kDatabases] = {"alpha", "beta", "gamma"};

enum ExitCode { kClean = 0, kBroken = 1, kOtherError = 2, kOnly117 = 3 };

// 1 when the invariant holds in the open database (checks the ends and one
// record between).
int Holds(CQDatabase* database, std::mt19937& random) {
  auto* counter = AsRecord(database->GetObject(2));
  if (counter == nullptr) return 0;
  DWORD n = static_cast<DWORD>(std::stoul(counter->payload()));
  if (database->GetLastID() != n + 2) return 0;
  if (n == 0) return 1;
  for (DWORD i : {DWORD{1}, n, 1 + static_cast<DWORD>(random() % n)}) {
    auto* record = AsRecord(database->GetObject(2 + i));
    if (record == nullptr || record->payload() != std::to_string(i)) return 0;
  }
  return 1;
}

void Extend(CQDatabase* database) {
  auto* counter = AsRecord(database->GetObject(2));
  DWORD n = static_cast<DWORD>(std::stoul(counter->payload())) + 1;
  counter->Set(std::to_string(n));
  AsRecord(database->NewObject(2))->Set(std::to_string(n));
}

// One request: one or two databases (in name order), each read, written,
// or read and then upgraded to writing.
int Request(const char* dir, std::mt19937& random) {
  CQDBManager manager(new TestCreator);
  int first = static_cast<int>(random() % kDatabases);
  int count = 1 + static_cast<int>(random() % 2);
  for (int i = first; i < kDatabases && i < first + count; ++i) {
    int kind = static_cast<int>(random() % 3);
    int mode = kind == 1 ? kDBWrite : kDBRead;
    manager.OpenRoot(dir, kNames[i], mode, 0x40000);
    CQDatabase* database = manager.FindDatabase(dir, kNames[i]);
    if (!Holds(database, random)) return 0;
    if (kind == 0) continue;
    if (kind == 2) {
      manager.OpenRoot(dir, kNames[i], kDBWrite, 0x40000);
      if (!Holds(database, random)) return 0;
    }
    Extend(database);
  }
  manager.CommitAll();
  manager.CloseAll(1);
  return 1;
}

int RunProcess(const char* dir, int seed) {
  std::mt19937 random(seed);
  auto end = std::chrono::steady_clock::now() + kRunTime;
  int busy = 0;
  int done = 0;
  while (std::chrono::steady_clock::now() < end) {
    try {
      if (!Request(dir, random)) return kBroken;
      ++done;
    } catch (CQException& error) {
      if (error.GetCode() != 117) return kOtherError;
      ++busy;
    } catch (...) {
      return kOtherError;
    }
  }
  return done == 0 && busy > 0 ? kOnly117 : kClean;
}

TEST(DBConcurrencyTest, SixteenProcessesKeepEveryInvariant) {
  TempDir dir;
  TestCreator creator;
  for (const char* name : kNames) {
    CQDatabase database(dir.path(), name, &creator);
    ASSERT_EQ(database.Open(kDBWrite), 1);
    AsRecord(database.NewObject(2))->Set("0");
    ASSERT_EQ(database.Commit(), 1);
  }
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(RunProcess(dir.path(), i + 1));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kClean);
  }
  std::mt19937 random(0);
  DWORD total = 0;
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    CQDatabase database(dir.path(), name, &creator);
    ASSERT_EQ(database.Open(kDBWrite), 1);
    DWORD n = database.GetLastID() - 2;
    for (DWORD i = 1; i <= n; ++i) {
      auto* record = AsRecord(database.GetObject(2 + i));
      ASSERT_NE(record, nullptr);
      ASSERT_EQ(record->payload(), std::to_string(i));
    }
    EXPECT_TRUE(Holds(&database, random));
    database.Close();
    std::string file = std::string(name);
    for (const std::string& stem : {file, file + "_1"}) {
      EXPECT_TRUE(ReadFileBytes(dir.File(stem + ".dbf")) ==
                  ReadFileBytes(dir.File(stem + ".dbb")));
    }
    total += n;
  }
  EXPECT_GT(total, 0u);
}

}  // namespace
