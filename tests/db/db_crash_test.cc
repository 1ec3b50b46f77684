// Crash injection: a child process runs commits and ends itself right after
// the k-th write, length change or sync of a database file, for every k.
//
// Each run makes two commits in the child: a small one (A) and the commit
// under test (B), so that B starts with whatever A left only in the cache.
// The crash comes in A (the states before and after A are allowed) or in B
// (after A, after B). Besides the files as the ended process left them (a
// process crash), a power loss is modelled from the file operations the
// database layer reports: every write and length change after a file's
// last sync may be lost, and of the writes to one 512-byte sector a device
// keeps some first ones in order. One copy of the directory loses every
// unsynced change, four more keep random prefixes.
//
// After each crash each copy is opened the way the system does it (a
// damaged main side, error 109, is restored from the mirror; a stale
// mirror, error 118, from the main side). Every database must then hold
// exactly its state before or after the commit, keep equal pairs of main
// and mirror files, and take further commits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/database_file.h"
#include "db/database_manager.h"
#include "tests/db/db_test_support.h"

namespace {

using db_test::AsRecord;
using db_test::ErrorOf;
using db_test::TestCreator;

constexpr int kCrashExit = 77;
constexpr int kRandomCopies = 4;
constexpr size_t kSector = 512;

// A scratch directory, in memory where there is such a file system (the
// test models power loss itself; real syncs only cost time).
struct ScratchDir : db_test::TempDir {
  ScratchDir() : db_test::TempDir(true) {}
};

// ---------------------------------------------------------------------------
// What the device holds: per file, the content at its last sync and the
// writes and length changes made since.

struct Change {
  bool is_write;
  UINT64 offset;
  std::string data;
  UINT64 length;
};

struct FileModel {
  std::string synced;
  std::vector<Change> changes;
};

std::map<std::string, FileModel>* g_models = nullptr;

void ObserveIO(const CQDBFileIOEvent& event) {
  auto found = g_models->find(event.path);
  if (found == g_models->end()) {
    // A file not seen before holds what was synced before it was watched.
    FileModel model{ReadFileBytes(event.path), {}};
    found = g_models->emplace(event.path, std::move(model)).first;
  }
  FileModel& model = found->second;
  switch (event.kind) {
    case CQDBFileIOEvent::kWrite:
      model.changes.push_back(
          {true, event.offset,
           std::string(static_cast<const char*>(event.data), event.size), 0});
      break;
    case CQDBFileIOEvent::kSetLength:
      model.changes.push_back({false, 0, std::string(), event.length});
      break;
    case CQDBFileIOEvent::kSynced:
      model.synced = ReadFileBytes(event.path);
      model.changes.clear();
      break;
  }
}

// The file after a power loss: the synced content, a random first part of
// the length changes, and per sector a random first part of its writes
// (none at all when `random` is null).
std::string AfterPowerLoss(const FileModel& model, std::mt19937* random) {
  std::string image = model.synced;
  if (random == nullptr) return image;
  std::map<UINT64, size_t> writes_per_sector;
  size_t length_changes = 0;
  for (const Change& change : model.changes) {
    if (!change.is_write) {
      ++length_changes;
      continue;
    }
    UINT64 end = change.offset + change.data.size();
    for (UINT64 s = change.offset / kSector; s * kSector < end; ++s) {
      ++writes_per_sector[s];
    }
  }
  std::map<UINT64, size_t> kept_per_sector;
  for (auto& [sector, count] : writes_per_sector) {
    kept_per_sector[sector] = (*random)() % (count + 1);
  }
  size_t kept_lengths = (*random)() % (length_changes + 1);
  std::map<UINT64, size_t> seen_per_sector;
  size_t lengths_seen = 0;
  for (const Change& change : model.changes) {
    if (!change.is_write) {
      if (lengths_seen++ < kept_lengths) image.resize(change.length, '\0');
      continue;
    }
    UINT64 end = change.offset + change.data.size();
    for (UINT64 s = change.offset / kSector; s * kSector < end; ++s) {
      if (seen_per_sector[s]++ >= kept_per_sector[s]) continue;
      UINT64 from = std::max<UINT64>(s * kSector, change.offset);
      UINT64 to = std::min<UINT64>((s + 1) * kSector, end);
      if (image.size() < to) image.resize(to, '\0');
      image.replace(from, to - from, change.data, from - change.offset,
                    to - from);
    }
  }
  return image;
}

long g_crash_at = 0;
std::string g_crash_dir;
std::vector<std::string> g_power_loss_dirs;

// Ends the child after the k-th operation, leaving copies of the directory
// as power losses at that moment would leave it.
void CrashHook(long count) {
  if (count != g_crash_at) return;
  for (size_t copy = 0; copy < g_power_loss_dirs.size(); ++copy) {
    const std::string& target = g_power_loss_dirs[copy];
    for (const auto& entry : std::filesystem::directory_iterator(g_crash_dir)) {
      if (entry.is_regular_file()) {
        std::filesystem::copy_file(
            entry.path(), target + "/" + entry.path().filename().string());
      }
    }
    std::mt19937 random(static_cast<unsigned>(g_crash_at * 31 + copy));
    for (const auto& [path, model] : *g_models) {
      if (!std::filesystem::is_regular_file(path)) continue;
      std::string name = std::filesystem::path(path).filename().string();
      WriteFileBytes(target + "/" + name,
                     AfterPowerLoss(model, copy == 0 ? nullptr : &random));
    }
  }
  _exit(kCrashExit);
}

// ---------------------------------------------------------------------------
// Scenarios

// What a reader sees of each database: the highest id and the payload of
// every live record.
struct State {
  DWORD last_id = 0;
  std::map<DWORD, std::string> records;
  bool operator==(const State& other) const {
    return last_id == other.last_id && records == other.records;
  }
};
typedef std::map<std::string, State> States;

struct Scenario {
  const char* name;
  std::vector<const char*> databases;  // two: committed with CommitAll
  DWORD unit_size;
  DWORD index_unit_size;
  DWORD part_unit_size;
  std::function<void(CQDatabase&)> setup;   // committed before the test
  std::function<void(CQDatabase&)> change;  // the commit under test (B)
};

State ReadState(const char* dir, const char* name) {
  TestCreator creator;
  CQDatabase database(dir, name, &creator);
  State state;
  int code = ErrorOf([&] {
    if (database.Open(kDBRead) != 1) return;
    state.last_id = database.GetLastID();
    for (DWORD id = 1; id <= state.last_id; ++id) {
      if (auto* record = AsRecord(database.GetObject(id))) {
        state.records[id] = record->payload();
      }
    }
  });
  EXPECT_EQ(code, 0) << "reading " << name;
  database.Close();
  return state;
}

States ReadStates(const Scenario& scenario, const char* dir) {
  States states;
  for (const char* name : scenario.databases) {
    states[name] = ReadState(dir, name);
  }
  return states;
}

void NewRecords(CQDatabase& database, int count, const std::string& text) {
  for (int i = 0; i < count; ++i) {
    AsRecord(database.NewObject(2))->Set(text + std::to_string(i));
  }
}

void Prepare(const Scenario& scenario, const char* dir) {
  for (const char* name : scenario.databases) {
    TestCreator creator;
    CQDatabase database(dir, name, &creator);
    database.SetUnitSize(scenario.unit_size);
    database.SetIndexUnitSize(scenario.index_unit_size);
    database.SetPartUnitSize(scenario.part_unit_size);
    ASSERT_EQ(database.Open(kDBWrite), 1);
    scenario.setup(database);
    ASSERT_EQ(database.Commit(), 1);
    database.Close();
  }
}

// Opens the databases through a manager, applies `change` to each and
// commits: one database on its own, two with CommitAll.
void CommitChange(const Scenario& scenario, const char* dir,
                  const std::function<void(CQDatabase&)>& change) {
  CQDBManager manager(new TestCreator);
  for (const char* name : scenario.databases) {
    manager.OpenRoot(dir, name, kDBWrite, scenario.unit_size);
    change(*manager.FindDatabase(dir, name));
  }
  if (scenario.databases.size() == 1) {
    manager.FindDatabase(dir, scenario.databases[0])->Commit();
  } else {
    manager.CommitAll();
  }
  manager.CloseAll(1);
}

void SmallChange(CQDatabase& database) {
  AsRecord(database.GetObject(2))->Set("warm");
}

enum Phase { kCommitA, kCommitB };

// Runs commit A and, unless `stop_after_a`, commit B in a child; with
// crash_at > 0 the child ends after that many file operations of commit
// `phase`, leaving power-loss copies in `copies`. Answers the child's exit
// code (0: the commits finished).
int RunChild(const Scenario& scenario, const char* dir, Phase phase,
             long crash_at, bool stop_after_a,
             const std::vector<std::string>& copies) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      g_models = new std::map<std::string, FileModel>;
      g_crash_dir = dir;
      g_power_loss_dirs = copies;
      g_crash_at = crash_at;
      SetDBFileIOObserver(ObserveIO);
      if (phase == kCommitA) SetDBFileIOHook(CrashHook);
      CommitChange(scenario, dir, SmallChange);
      if (!stop_after_a) {
        if (phase == kCommitB) SetDBFileIOHook(CrashHook);
        CommitChange(scenario, dir, scenario.change);
      }
      SetDBFileIOHook(nullptr);
      SetDBFileIOObserver(nullptr);
      code = 0;
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens as the system does, restoring the side that the open reports.
void Recover(const char* dir, const char* name) {
  TestCreator creator;
  CQDatabase database(dir, name, &creator);
  int code = ErrorOf([&] { database.Open(kDBWrite); });
  if (code == 109) {
    ASSERT_EQ(ErrorOf([&] { database.Restore(0); }), 0);
  } else if (code == 118) {
    ASSERT_EQ(ErrorOf([&] { database.Restore(1); }), 0);
  } else {
    ASSERT_EQ(code, 0);
  }
  database.Close();
  ASSERT_EQ(ErrorOf([&] { database.Open(kDBWrite); }), 0);
  database.Close();
}

void ExpectPairsEqual(const char* dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".dbf") continue;
    std::string mirror =
        std::string(dir) + "/" + name.substr(0, name.size() - 4) + ".dbb";
    if (!std::filesystem::exists(mirror)) continue;
    EXPECT_TRUE(ReadFileBytes(entry.path().string()) == ReadFileBytes(mirror))
        << name << " and its mirror differ";
  }
}

// After a crash: recovers the copy and checks every database.
void CheckCopy(const Scenario& scenario, const char* dir, const States& before,
               const States& after) {
  for (const char* name : scenario.databases) {
    SCOPED_TRACE(name);
    Recover(dir, name);
    if (::testing::Test::HasFatalFailure()) return;
    State seen = ReadState(dir, name);
    EXPECT_TRUE(seen == before.at(name) || seen == after.at(name));
  }
  ExpectPairsEqual(dir);
  // The databases go on taking commits.
  for (const char* name : scenario.databases) {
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
    EXPECT_EQ(ReadState(dir, name).records[id], "later");
  }
}

// Crashes after every operation of one commit: answers the crash count.
int CrashEveryStep(const Scenario& scenario, Phase phase, const States& before,
                   const States& after) {
  int crashes = 0;
  for (long k = 1;; ++k) {
    SCOPED_TRACE(std::string(scenario.name) +
                 (phase == kCommitA ? ", commit A" : ", commit B") +
                 ", crash after operation " + std::to_string(k));
    ScratchDir dir;
    std::vector<std::unique_ptr<ScratchDir>> copies;
    std::vector<std::string> copy_paths;
    for (int i = 0; i <= kRandomCopies; ++i) {
      copies.push_back(std::make_unique<ScratchDir>());
      copy_paths.push_back(copies.back()->path());
    }
    Prepare(scenario, dir.path());
    int code =
        RunChild(scenario, dir.path(), phase, k, phase == kCommitA, copy_paths);
    if (code == 0) break;
    EXPECT_EQ(code, kCrashExit);
    if (code != kCrashExit) return crashes;
    ++crashes;
    {
      SCOPED_TRACE("process crash");
      CheckCopy(scenario, dir.path(), before, after);
    }
    for (size_t i = 0; i < copies.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "power loss, nothing unsynced kept"
                          : "power loss, random copy " + std::to_string(i));
      CheckCopy(scenario, copies[i]->path(), before, after);
    }
    if (::testing::Test::HasFailure()) return crashes;
  }
  return crashes;
}

void RunScenario(const Scenario& scenario) {
  States initial;
  States after_a;
  States after_b;
  {
    ScratchDir dir;
    Prepare(scenario, dir.path());
    initial = ReadStates(scenario, dir.path());
    ASSERT_EQ(RunChild(scenario, dir.path(), kCommitA, 0, true, {}), 0);
    after_a = ReadStates(scenario, dir.path());
  }
  {
    ScratchDir dir;
    Prepare(scenario, dir.path());
    ASSERT_EQ(RunChild(scenario, dir.path(), kCommitB, 0, false, {}), 0);
    after_b = ReadStates(scenario, dir.path());
  }
  ASSERT_FALSE(initial == after_a);
  ASSERT_FALSE(after_a == after_b);
  EXPECT_GT(CrashEveryStep(scenario, kCommitA, initial, after_a), 5)
      << "the commit did fewer file operations than expected";
  if (::testing::Test::HasFailure()) return;
  EXPECT_GT(CrashEveryStep(scenario, kCommitB, after_a, after_b), 5)
      << "the commit did fewer file operations than expected";
}

TEST(DBCrashTest, CommitThatGrowsTheFiles) {
  // Small units and a fan-out of 4: the commit grows the part file and the
  // main file and adds a level to the id index.
  RunScenario({"grow",
               {"crash"},
               4096,
               4,
               100000,
               [](CQDatabase& db) { NewRecords(db, 3, "r"); },
               [](CQDatabase& db) {
                 AsRecord(db.GetObject(2))->Set(std::string(9000, 'x'));
                 NewRecords(db, 20, "n");
               }});
}

TEST(DBCrashTest, CommitThatStartsANewPart) {
  RunScenario({"new part",
               {"crash"},
               0x40000,
               1024,
               4,
               [](CQDatabase& db) { NewRecords(db, 2, "r"); },
               [](CQDatabase& db) {
                 AsRecord(db.GetObject(3))->Set("changed");
                 NewRecords(db, 3, "n");
               }});
}

TEST(DBCrashTest, CommitThatOnlyDeletes) {
  RunScenario({"delete",
               {"crash"},
               0x40000,
               1024,
               100000,
               [](CQDatabase& db) { NewRecords(db, 6, "r"); },
               [](CQDatabase& db) {
                 db.DeleteObject(3);
                 db.DeleteObject(6);
               }});
}

TEST(DBCrashTest, CommitAllOfTwoDatabases) {
  // The manager commits both databases step by step together: each one
  // must still end up before or after its own commit.
  RunScenario({"commit all",
               {"crash", "other"},
               4096,
               4,
               100000,
               [](CQDatabase& db) { NewRecords(db, 3, "r"); },
               [](CQDatabase& db) {
                 AsRecord(db.GetObject(3))->Set(std::string(5000, 'y'));
                 NewRecords(db, 6, "n");
                 db.DeleteObject(4);
               }});
}

}  // namespace
