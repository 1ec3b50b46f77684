#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

#include "db/database_check.h"
#include "db/database_file.h"
#include "db/database_manager.h"
#include "platform/os_fault.h"
#include "tests/db/db_test_util.h"
#include "tests/error_of.h"
#include "tests/held_database.h"

namespace {

namespace fs = std::filesystem;
using dbtest::DBTest;
using dbtest::InChild;

// Every live object of a database: id -> class code and body bytes.
typedef std::map<DWORD, std::vector<BYTE>> Snapshot;

class DBCheckTest : public DBTest {
 protected:
  // A database with small units so that a few hundred records span several
  // part files (P = 40) and index levels (F = 8).
  std::unique_ptr<CQDatabase> MakeSmall() {
    auto db = Make();
    db->SetUnitSize(4096);
    db->SetIndexUnitSize(8);
    db->SetPartUnitSize(40);
    return db;
  }

  // Records with values and a linked detail record in a list, many of them
  // rewritten several times and some deleted (each with its detail);
  // answers the ids of the deleted list members.
  std::vector<DWORD> Populate(int count) {
    auto db = MakeSmall();
    EXPECT_EQ(db->Open(kDBWrite), 1);
    CQDBStdObject* root = Record(db->GetRootObject());
    CQIFDBList* list =
        root->GetOrCreateObject("all", kDBListClassCode)->GetIFDBList();
    std::vector<DWORD> ids;
    for (int i = 0; i < count; ++i) {
      CQDBStdObject* record = NewRecord(*db);
      record->SetValue("n", Long(i));
      record->SetValue("name", Text(std::string(i % 50, 'x').c_str()));
      CQObject* detail = record->GetOrCreateObject("detail", 2);
      Record(detail)->SetValue("of", Long(i));
      list->AddTail(record);
      ids.push_back(IdOf(record));
      if (i % 25 == 24) {
        EXPECT_EQ(db->Commit(), 1);
      }
    }
    EXPECT_EQ(db->Commit(), 1);
    for (int round = 0; round < 3; ++round) {
      for (size_t i = 0; i < ids.size(); i += 2) {
        Record(db->GetObject(ids[i]))->SetValue("round", Long(round));
      }
      EXPECT_EQ(db->Commit(), 1);
    }
    std::vector<DWORD> deleted;
    for (size_t i = 3; i < ids.size(); i += 7) {
      EXPECT_EQ(list->Remove(ids[i]), 1);
      deleted.push_back(ids[i]);
    }
    EXPECT_EQ(db->Commit(), 1);
    return deleted;
  }

  // The live objects of the database, read in this process.
  Snapshot Take() {
    auto db = Make();
    EXPECT_EQ(db->Open(kDBRead), 1);
    Snapshot snapshot;
    for (DWORD id = 1; id <= db->GetLastID(); ++id) {
      CQObject* object = db->GetObject(id);
      if (object == nullptr) continue;
      CQIFDBData* data = object->GetIFDBData();
      std::vector<BYTE> bytes(4 + data->GetSerialSize());
      bytes[0] = static_cast<BYTE>(data->GetClassCode());
      data->WriteBody(bytes.data() + 4);
      snapshot[id] = bytes;
    }
    return snapshot;
  }
  // Take() in a child process; 0 when it equals `expected`.
  int SameInChild(const Snapshot& expected) {
    return InChild([&] { return Take() == expected; });
  }

  // Record offset of `id` in its part file.
  DWORD OffsetOf(DWORD id) {
    auto db = Make();
    EXPECT_EQ(db->Open(kDBRead), 1);
    return db->FindEntry(id, 0, nullptr)->offset;
  }
  int Check(int which, DWORD* status) {
    auto db = Make();
    int result = db->Check(which);
    *status = db->GetStatus();
    return result;
  }
  UINT64 TotalSize(const char* extension) {
    UINT64 total = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().extension() == extension) total += entry.file_size();
    }
    return total;
  }
};

TEST_F(DBCheckTest, SoundDatabasePassesOnBothSides) {
  Populate(100);
  DWORD status = 99;
  EXPECT_EQ(Check(0, &status), 1);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(Check(1, &status), 1);
}

// Each kind of damage to the main side is found with its status, and the
// mirror rebuilds it.
TEST_F(DBCheckTest, DamageIsFoundAndRestoredFromTheMirror) {
  Populate(60);
  Snapshot before = Take();
  DWORD victim = 47;  // a live record of part 2 (P = 40)
  DWORD offset = OffsetOf(victim);
  struct Case {
    const char* what;
    const char* file;
    size_t offset;
    DWORD value;
    DWORD status;
  } cases[] = {
      {"commit flag", "t.dbf", 0, 1, 4},
      {"unit size", "t.dbf", 4, 0, 5},
      {"part used end", "t_2.dbf", 12, 0, 7},
      {"record first word", "t_2.dbf", offset, 1, 11},
      {"record size", "t_2.dbf", offset + 4, 0x7FFFFFF0, 12},
      {"record id", "t_2.dbf", offset + 8, victim + 1, 13},
      {"class code", "t_2.dbf", offset + 12, 99, 14},
      {"link count", "t_2.dbf", offset + 16, 0x10000000, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> good = ReadBytes(c.file);
    PokeWord(c.file, c.offset, c.value);
    DWORD status = 0;
    EXPECT_EQ(Check(0, &status), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Check(1, &status), 1);
    Make()->Restore(0);
    EXPECT_EQ(Check(0, &status), 1);
    EXPECT_EQ(ReadBytes(c.file), good);
    EXPECT_EQ(SameInChild(before), 0);
  }
  EXPECT_TRUE(fs::exists(Path("t_2.dbc")));
}

TEST_F(DBCheckTest, MissingFiles) {
  Populate(60);
  DWORD status = 0;
  // A part file that holds live records is needed on its side.
  fs::rename(Path("t_2.dbb"), Path("saved"));
  EXPECT_EQ(Check(1, &status), 0);
  EXPECT_EQ(status, 17u);
  EXPECT_EQ(Check(0, &status), 1);
  Make()->Restore(1);
  EXPECT_EQ(Check(1, &status), 1);
  fs::remove(Path("t_2.dbf"));
  EXPECT_EQ(Check(0, &status), 0);
  EXPECT_EQ(status, 17u);
  // A missing main mirror fails without status.
  fs::remove(Path("t.dbb"));
  EXPECT_EQ(Check(1, &status), 0);
  EXPECT_EQ(status, 0u);
}

// Kills a writer after each write, truncate or flush of a commit that
// grows a file and begins a new part; after check and restore the database
// holds exactly the state before or after that commit.
TEST_F(DBCheckTest, CrashedCommitIsRepairedToBeforeOrAfter) {
  Populate(30);
  Snapshot before = Take();
  auto change = [&](CQDatabase& db) {
    CQDBStdObject* root = Record(db.GetRootObject());
    CQIFDBList* list = root->GetObject("all")->GetIFDBList();
    for (int i = 0; i < 30; ++i) {  // ids into part 2
      CQDBStdObject* record = NewRecord(db);
      record->SetValue("big", Text(std::string(300, 'y').c_str()));
      list->AddTail(record);
    }
    list->RemoveAt(0);
    root->SetValue("stamp", Long(1));
  };
  fs::create_directory(Path("pristine"));
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(),
                    Path("pristine/") + entry.path().filename().string());
    }
  }
  ASSERT_EQ(InChild([&] {
              auto db = Make();
              db->Open(kDBWrite);
              change(*db);
              return db->Commit() == 1;
            }),
            0);
  Snapshot after = Take();
  ASSERT_NE(before, after);

  int outcomes[2] = {0, 0};
  for (long k = 1;; ++k) {
    SCOPED_TRACE(k);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.is_regular_file()) fs::remove(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(Path("pristine"))) {
      fs::copy_file(entry.path(), Path(entry.path().filename().string()));
    }
    static long crash_at;
    crash_at = k;
    int code = InChild([&] {
      auto db = Make();
      db->Open(kDBWrite);
      change(*db);
      SetDBFileIOHook([](long count) {
        if (count == crash_at) _exit(7);
      });
      db->Commit();
      return true;
    });
    if (code == 0) break;  // the commit finished before the k-th step
    ASSERT_EQ(code, 7);
    DWORD status = 0;
    if (!Check(0, &status)) {
      DWORD main_status = status;
      ASSERT_EQ(Check(1, &status), 1) << main_status << " " << status;
      Make()->Restore(0);
    } else if (!Check(1, &status)) {
      Make()->Restore(1);
    }
    ASSERT_EQ(Check(0, &status), 1);
    ASSERT_EQ(Check(1, &status), 1);
    Snapshot now = Take();
    ASSERT_TRUE(now == before || now == after);
    ++outcomes[now == after];
    ASSERT_EQ(InChild([&] { return Make()->Open(kDBWrite) == 1; }), 0);
  }
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
}

TEST_F(DBCheckTest, OptimizeKeepsLiveRecordsAndShrinksTheFiles) {
  std::vector<DWORD> deleted = Populate(300);
  Snapshot before = Take();
  DWORD last = 0;
  {
    auto db = Make();
    db->Open(kDBRead);
    last = db->GetLastID();
  }
  UINT64 size_before = TotalSize(".dbf");
  ASSERT_EQ(Make()->Optimize(0), 1);
  EXPECT_LT(TotalSize(".dbf"), size_before);
  EXPECT_EQ(SameInChild(before), 0);
  EXPECT_FALSE(fs::exists(Path("dup")));
  EXPECT_TRUE(fs::exists(Path("org/t.dbf")));
  EXPECT_TRUE(fs::exists(Path("org/t_1.dbf")));
  DWORD status = 0;
  EXPECT_EQ(Check(0, &status), 1);
  EXPECT_EQ(Check(1, &status), 1);

  // Deleted ids stay deleted, and new ids go on after the highest.
  auto db = Make();
  ASSERT_EQ(db->Open(kDBWrite), 1);
  EXPECT_EQ(db->GetLastID(), last);
  for (DWORD id : deleted) EXPECT_EQ(db->GetObject(id), nullptr) << id;
  EXPECT_EQ(IdOf(NewRecord(*db)), last + 1);
  ASSERT_EQ(db->Commit(), 1);
  db.reset();

  // Optimising again replaces what the old-files directory holds; with the
  // flag the directory goes.
  ASSERT_EQ(Make()->Optimize(1), 1);
  EXPECT_FALSE(fs::exists(Path("org")));
  EXPECT_EQ(Check(1, &status), 1);
}

// A database that another process holds for writing (a running request)
// is busy to the check, never damaged: status 18 on both sides, nothing
// changed. The manager waits for it: held beyond its wait it answers the
// busy status; released within it, the database is checked as usual.
TEST_F(DBCheckTest, HeldDatabaseIsBusyNeverDamaged) {
  Populate(50);
  const std::vector<char> main = ReadBytes("t.dbf");
  const std::vector<char> mirror = ReadBytes("t.dbb");
  {
    HeldDatabase held(dir_.path(), "t");
    ASSERT_TRUE(held.held());
    for (int which : {0, 1}) {
      SCOPED_TRACE(which);
      DWORD status = 0;
      EXPECT_EQ(Check(which, &status), 0);
      EXPECT_EQ(status, kDBStatusBusy);
    }
    CQDBManager manager(new dbtest::EngineCreator);
    manager.SetBusyRetries(3);
    DWORD status = 0;
    EXPECT_EQ(manager.CheckDatabase(dir_.path().c_str(), "t", 1, &status), 0);
    EXPECT_EQ(status, kDBStatusBusy);
    held.ReleaseAfter(200);
    manager.SetBusyRetries(3 * kDBOpenRetries);
    for (int which : {0, 1}) {
      status = 99;
      EXPECT_EQ(manager.CheckDatabase(dir_.path().c_str(), "t", which, &status),
                1);
    }
  }
  EXPECT_TRUE(ReadBytes("t.dbf") == main);
  EXPECT_TRUE(ReadBytes("t.dbb") == mirror);
  EXPECT_FALSE(fs::exists(Path("t.dbc")));
}

// A directory sync that fails anywhere in an optimise (the copy's, the
// journal's, the swap's) fails the optimise, never answered as done; once
// the disk works, the next open finishes what the journal holds and the
// database has every live record on both sides.
TEST_F(DBCheckTest, FailedDirectorySyncFailsTheOptimizeRecoverably) {
  Populate(60);
  const Snapshot before = Take();
  fs::create_directory(Path("pristine"));
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(),
                    fs::path(Path("pristine")) / entry.path().filename());
    }
  }
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("sync " + std::to_string(n) + " fails");
    for (const auto& entry : fs::directory_iterator(Path("pristine"))) {
      fs::copy_file(entry.path(), Path(entry.path().filename().string()),
                    fs::copy_options::overwrite_existing);
    }
    fs::remove_all(Path("dup"));
    fs::remove_all(Path("org"));
    OsArmFault({kOsIOSync, n, EIO, false});
    int done = 0;
    try {
      // A raised error fails it as well as an answer 0.
      ErrorOf([&] { done = Make()->Optimize(1); });
    } catch (CQFileException* error) {
      delete error;
    }
    int fired = OsFaultFired();
    OsDisarmFault();
    if (!fired) {
      EXPECT_EQ(done, 1);
      break;
    }
    EXPECT_EQ(done, 0) << "answered as done";
    ASSERT_EQ(FinishInterruptedOptimize(dir_.path().c_str(), "t"), 1);
    EXPECT_FALSE(fs::exists(Path("dup/t.swp")));
    EXPECT_TRUE(Take() == before);
    DWORD status = 0;
    EXPECT_EQ(Check(0, &status), 1) << status;
    EXPECT_EQ(Check(1, &status), 1) << status;
    if (HasFailure()) return;
  }
  EXPECT_GT(n, 5);
}

// The source stays locked for writers and readers during the whole
// optimise, so no commit can slip in between the copy and the swap.
TEST_F(DBCheckTest, OptimizeHoldsTheDatabase) {
  Populate(50);
  static std::string directory;
  static dbtest::EngineCreator* creator;
  static int busy;
  directory = dir_.path();
  creator = &creator_;
  busy = -1;
  SetOptimizeStepHook([](long step) {
    if (step != 1) return;
    busy = InChild([] {
      CQDatabase db(directory.c_str(), "t", creator);
      return db.Open(kDBWrite) == 0 && db.Open(kDBRead) == 0;
    });
  });
  EXPECT_EQ(Make()->Optimize(0), 1);
  SetOptimizeStepHook(nullptr);
  EXPECT_EQ(busy, 0);
}

// Kills an optimise after each step of its swap, and after some writes of
// its copy: the database either refuses to open or opens with every live
// record intact, and once the swap is finished it is whole on both sides.
TEST_F(DBCheckTest, CrashedOptimizeIsFinishedForward) {
  Populate(60);
  Snapshot before = Take();
  fs::create_directory(Path("pristine"));
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(),
                    Path("pristine/") + entry.path().filename().string());
    }
  }
  auto restore_pristine = [&] {
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename() != "pristine") fs::remove_all(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(Path("pristine"))) {
      fs::copy_file(entry.path(), Path(entry.path().filename().string()));
    }
  };
  static long crash_at;
  struct Hook {
    const char* name;
    void (*install)();
    void (*remove)();
  } hooks[] = {
      {"swap step",
       [] {
         SetOptimizeStepHook([](long s) {
           if (s == crash_at) _exit(7);
         });
       },
       [] { SetOptimizeStepHook(nullptr); }},
      {"file write",
       [] {
         SetDBFileIOHook([](long s) {
           if (s == crash_at) _exit(7);
         });
       },
       [] { SetDBFileIOHook(nullptr); }},
  };
  for (const Hook& hook : hooks) {
    int crashes = 0;
    for (crash_at = 1;; crash_at += hook.install == hooks[0].install ? 1 : 9) {
      SCOPED_TRACE(std::string(hook.name) + " " + std::to_string(crash_at));
      restore_pristine();
      int code = InChild([&] {
        hook.install();
        return Make()->Optimize(0) == 1;
      });
      if (code == 0) break;
      ASSERT_EQ(code, 7);
      ++crashes;
      // Before anything is repaired: refused, or whole.
      int opened = InChild([&] {
        auto db = Make();
        try {
          if (!db->Open(kDBRead)) return false;
        } catch (CQException&) {
          return g_Error.GetCode() == 109 && fs::exists(Path("dup/t.swp"));
        }
        db.reset();
        return Take() == before;
      });
      ASSERT_EQ(opened, 0);
      ASSERT_EQ(FinishInterruptedOptimize(dir_.path().c_str(), "T"), 1);
      EXPECT_FALSE(fs::exists(Path("dup/t.swp")));
      DWORD status = 0;
      ASSERT_EQ(Check(0, &status), 1) << status;
      ASSERT_EQ(Check(1, &status), 1) << status;
      ASSERT_EQ(SameInChild(before), 0);
    }
    EXPECT_GT(crashes, 3) << hook.name;
  }
  // After all that, an optimise runs through.
  ASSERT_EQ(Make()->Optimize(0), 1);
  EXPECT_EQ(SameInChild(before), 0);
}

}  // namespace
