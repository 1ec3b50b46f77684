// 100,000 records with values, links and lists, committed every 200,
// reopened and verified; every seventh deleted, reopened and verified; then
// optimised: live records identical, deleted ids stay deleted, files
// smaller.
//
// Layout: the root links 100 plain lists "L0".."L99"; list k holds the
// records k * 1000 .. k * 1000 + 999 by number. A record has the values
// "N" (its number) and "Text"; every tenth record links a child record
// "Child" with the value "P" (the parent's number).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "db/database_manager.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "tests/db/db_test_support.h"

namespace {

using db_test::TempDir;

constexpr int kLists = 100;
constexpr int kPerList = 1000;
// The total of 100,000 is a multiple of this, so the last batch ends exactly on record 99,999 and
// the final CommitAll finds no record left over.
constexpr int kBatch = 200;
const char* const kName = "bulk";

std::string ListName(int k) { return "L" + std::to_string(k); }
std::string TextOf(int n) { return "record number " + std::to_string(n); }

CQValue Long(int n) {
  CQValue value;
  value.SetLong(n);
  return value;
}

CQValue Text(const std::string& text) {
  CQValue value;
  value.SetString(text.c_str());
  return value;
}

// Everything a reader can see of one record, by id.
struct Seen {
  // The text is copied into the entry, so it stays usable after the list and its manager are gone.
  // child_parent is -1 when there is no child, because 0 is a valid parent number.
  int number;
  std::string text;
  DWORD child_id;  // 0 when none
  int child_parent;
};

// Adds up the main side's part files only; neither the mirror files nor the main file "bulk.dbf"
// counts.
UINT64 PartBytes(const TempDir& dir) {
  UINT64 total = 0;
  for (int part = 1; part <= 3; ++part) {
    total += GetFileLength(
        dir.File(std::string(kName) + "_" + std::to_string(part) + ".dbf")
            .c_str());
  }
  return total;
}

// Walks every list and answers what it sees; fails the test on any record
// that does not match its place.
std::map<DWORD, Seen> Collect(CQDBManager& manager, const char* dir,
                              int deleted_every) {
  // deleted_every is 0 when nothing was deleted; the tests for 0 below also keep the modulo from
  // dividing by zero.
  std::map<DWORD, Seen> seen;
  CQIFObject* root =
      manager.OpenRoot(dir, kName, kDBRead, 0x40000)->GetIFObject();
  for (int k = 0; k < kLists; ++k) {
    CQObject* list_object = root->GetObject(ListName(k).c_str());
    if (list_object == nullptr || list_object->GetIFList() == nullptr) {
      ADD_FAILURE() << "list " << k << " missing";
      return seen;
    }
    CQIFList* list = list_object->GetIFList();
    // With deleted_every 7, list 0 loses 0, 7, ... 994, which is 143 records, so 857 are expected.
    int expected = 0;
    for (int j = 0; j < kPerList; ++j) {
      if (deleted_every != 0 && (k * kPerList + j) % deleted_every == 0) {
        continue;
      }
      ++expected;
    }
    EXPECT_EQ(list->GetCount(), expected);
    CQIFIterator* cursor = list->CreateIterator();
    int j = 0;
    for (CQObject* object = cursor->GetNext(); object != nullptr;
         object = cursor->GetNext(), ++j) {
      // The cursor yields only surviving records, so j has to jump over the deleted numbers to
      // stay in step: in list 0 it starts at 1 and goes from 6 to 8.
      while (deleted_every != 0 && (k * kPerList + j) % deleted_every == 0) {
        ++j;
      }
      int n = k * kPerList + j;
      CQIFObject* record = object->GetIFObject();
      Seen entry{record->GetValue("N")->GetLong(),
                 record->GetValue("Text")->GetString(), 0, -1};
      EXPECT_EQ(entry.number, n);
      EXPECT_EQ(entry.text, TextOf(n));
      CQObject* child = record->GetObject("Child");
      EXPECT_EQ(child != nullptr, n % 10 == 0) << n;
      if (child != nullptr) {
        entry.child_id = child->GetIFDBData()->GetID();
        entry.child_parent = child->GetIFObject()->GetValue("P")->GetLong();
        EXPECT_EQ(entry.child_parent, n);
      }
      seen[object->GetIFDBData()->GetID()] = entry;
      // Stops at the first mismatch instead of reporting thousands. HasFailure covers the whole
      // test, so an earlier failed EXPECT also ends this walk after one record; callers check it
      // before they use the map.
      if (::testing::Test::HasFailure()) return seen;
    }
    // The lists' records are not needed any more.
    manager.FindDatabase(dir, kName)
        ->UnloadObject(list_object->GetIFDBData()->GetID());
  }
  return seen;
}

TEST(DBBulkTest, HundredThousandRecordsSurviveDeleteAndOptimise) {
  TempDir dir;
  {
    // Each phase has its own manager in its own block, so the next phase reads what was stored,
    // not objects still held in memory.
    CQDBManager manager(new CQDBObjectCreator);
    CQIFObject* root =
        manager.OpenRoot(dir.path(), kName, kDBWrite, 0x40000)->GetIFObject();
    CQDatabase* database = manager.FindDatabase(dir.path(), kName);
    for (int k = 0; k < kLists; ++k) {
      CQIFList* list =
          root->GetOrCreateObject(ListName(k).c_str(), 4)->GetIFList();
      ASSERT_NE(list, nullptr);
      for (int j = 0; j < kPerList; ++j) {
        int n = k * kPerList + j;
        CQObject* object = database->NewObject(2);
        CQIFObject* record = object->GetIFObject();
        record->SetValue("N", Long(n));
        record->SetValue("Text", Text(TextOf(n)));
        if (n % 10 == 0) {
          record->GetOrCreateObject("Child", 2)
              ->GetIFObject()
              ->SetValue("P", Long(n));
        }
        // Appending in number order puts record n at position n - k * 1000, which Collect and the
        // RemoveAt loop both rely on.
        ASSERT_EQ(list->AddTail(object), 1);
        if ((n + 1) % kBatch == 0) {
          ASSERT_EQ(database->Commit(), 1);
        }
      }
    }
    manager.CommitAll();
  }
  DWORD last_id = 0;
  std::map<DWORD, Seen> all;
  {
    CQDBManager manager(new CQDBObjectCreator);
    all = Collect(manager, dir.path(), 0);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The map is keyed by id, so two records sharing an id would make it too small.
    ASSERT_EQ(all.size(), static_cast<size_t>(kLists * kPerList));
    last_id = manager.GetLastID(dir.path(), kName, kDBRead, 0x40000);
    // One root, 100 lists, 100,000 records and 10,000 children give 110,101.
    EXPECT_EQ(last_id,
              1u + kLists + kLists * kPerList + kLists * kPerList / 10);
  }

  // Every seventh record goes, with its child (the lists own them).
  std::map<DWORD, Seen> removed;
  {
    CQDBManager manager(new CQDBObjectCreator);
    CQIFObject* root =
        manager.OpenRoot(dir.path(), kName, kDBWrite, 0x40000)->GetIFObject();
    for (int k = 0; k < kLists; ++k) {
      CQIFList* list = root->GetObject(ListName(k).c_str())->GetIFList();
      // Runs from the tail because a removal shifts what follows it: taking out position 7 first
      // would move record 14 to position 13.
      for (int j = kPerList - 1; j >= 0; --j) {
        if ((k * kPerList + j) % 7 != 0) continue;
        ASSERT_EQ(list->RemoveAt(j), 1);
      }
    }
    manager.CommitAll();
  }
  std::map<DWORD, Seen> live;
  {
    CQDBManager manager(new CQDBObjectCreator);
    live = Collect(manager, dir.path(), 7);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // Collect has shown that the lists skip the deleted records; this loop looks up each vanished
    // id directly, and its child's, to show that the objects are gone too.
    for (const auto& [id, entry] : all) {
      if (live.count(id) != 0) continue;
      EXPECT_EQ(entry.number % 7, 0);
      EXPECT_EQ(manager.GetObject(dir.path(), kName, id, kDBRead, 0x40000),
                nullptr);
      if (entry.child_id != 0) {
        EXPECT_EQ(manager.GetObject(dir.path(), kName, entry.child_id, kDBRead,
                                    0x40000),
                  nullptr);
      }
    }
  }

  // Measured after the deletes were committed, so the drop checked below comes from the optimise
  // alone.
  UINT64 before = PartBytes(dir);
  {
    CQDBManager manager(new CQDBObjectCreator);
    ASSERT_EQ(manager.OptimizeDatabase(dir.path(), kName, 1), 1);
  }
  EXPECT_LT(PartBytes(dir), before);
  CQDBManager manager(new CQDBObjectCreator);
  // last_id was read before the deletes, so neither they nor the optimise may change the highest
  // id.
  EXPECT_EQ(manager.GetLastID(dir.path(), kName, kDBRead, 0x40000), last_id);
  std::map<DWORD, Seen> optimised = Collect(manager, dir.path(), 7);
  ASSERT_EQ(optimised.size(), live.size());
  for (const auto& [id, entry] : live) {
    // A missing id would insert an entry with number 0 here. That still fails the comparison,
    // since record 0 was deleted and no live entry has that number. The text needs no comparison,
    // as Collect checked it against the number.
    const Seen& other = optimised[id];
    EXPECT_EQ(other.number, entry.number);
    EXPECT_EQ(other.child_id, entry.child_id);
  }
  for (const auto& [id, entry] : all) {
    if (live.count(id) != 0) continue;
    EXPECT_EQ(manager.GetObject(dir.path(), kName, id, kDBRead, 0x40000),
              nullptr);
  }
  DWORD status = 0;
  // Side 0 is the main files, side 1 the mirror; both must be sound after the optimise.
  EXPECT_EQ(manager.CheckDatabase(dir.path(), kName, 0, &status), 1);
  EXPECT_EQ(manager.CheckDatabase(dir.path(), kName, 1, &status), 1);
}

}  // namespace
