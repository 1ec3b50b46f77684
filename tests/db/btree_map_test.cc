// Maps, tables, indexes and their key-typed kinds: the behaviour by key and
// by entry, ownership, key changes, ranges and the key type checks.
#include "db/btree_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/btree_table.h"
#include "db/btree_typed.h"
#include "tests/db/btree_check.h"
#include "tests/db/btree_db_support.h"

namespace {

using btree_test::BackReferences;
using btree_test::CheckBTree;
using btree_test::DWord;
using btree_test::ErrorOf;
using btree_test::IdOf;
using btree_test::Long;
using btree_test::Store;
using btree_test::Text;

// Runs maps, tables and indexes through their interfaces and compares results, counts and the
// records left behind. The fixture supplies one Store per test; tests that loop over several class
// codes make a local Store for each code, so that the link names are free again. The usual path is
// to create a tree under a root link, fill it, reopen the database and fetch the tree anew by its
// link. Pointers taken before a Reopen are not used after it, so records are remembered by id.
class MapTest : public ::testing::Test {
 protected:
  CQIFDBMap* NewMap(DWORD code) {
    return store_.NewLinked("M", code)->GetIFDBMap();
  }
  // The record gets no link under the root, so after a reopen it is reached by its id or through a
  // tree.
  CQObject* Record() { return store_.db()->NewObject(2); }
  CQObject* Stored(DWORD id) { return store_.db()->GetObject(id); }

  Store store_;
};

TEST_F(MapTest, UniqueMapRefusesATakenKey) {
  CQIFDBMap* map = NewMap(kDBBTreeUniqueMapCode);
  CQObject* first = Record();
  ASSERT_EQ(map->Add(Text("a"), first), 1);
  EXPECT_EQ(map->Add(Text("a"), Record()), 0);
  EXPECT_EQ(map->GetCount(), 1);
  EXPECT_EQ(map->Find(Text("a")), first);
  // The key "b" is free here; the entry is refused because there is no record to store.
  EXPECT_EQ(map->Add(Text("b"), nullptr), 0);
}

// Moving a record onto a taken key is refused before anything changes: the
// record stays under its old key (and stays registered in a relation map).
TEST_F(MapTest, ChangeKeyOntoATakenKeyKeepsTheEntry) {
  for (DWORD code : {kDBBTreeUniqueMapCode, kDBBTreeUniqueRelationMapCode}) {
    SCOPED_TRACE(code);
    Store store;
    CQIFDBMap* map = store.NewLinked("M", code)->GetIFDBMap();
    CQObject* a = store.NewLinked("A", 2);
    CQObject* b = store.NewLinked("B", 2);
    DWORD a_id = IdOf(a);
    map->Add(Text("a"), a);
    map->Add(Text("b"), b);
    // ChangeKey names the entry by its key, ChangeEntryKey by key and record id. Both must see
    // that "b" is taken and answer 0.
    EXPECT_EQ(map->ChangeKey(Text("a"), Text("b")), 0);
    EXPECT_EQ(map->ChangeEntryKey(Text("a"), Text("b"), a_id), 0);
    store.Reopen();
    map = store.Linked("M")->GetIFDBMap();
    EXPECT_EQ(IdOf(map->Find(Text("a"))), a_id);
    EXPECT_EQ(map->GetCount(), 2);
    ASSERT_NE(store.db()->GetObject(a_id), nullptr);
    if (code == kDBBTreeUniqueRelationMapCode) {
      // Exactly one back reference shows that the refused change neither dropped the one for "a"
      // nor added one for "b".
      EXPECT_EQ(BackReferences(store.db()->GetObject(a_id)).size(), 1u);
    }
    EXPECT_EQ(map->ChangeKey(Text("a"), Text("c")), 1);
    EXPECT_EQ(IdOf(map->Find(Text("c"))), a_id);
    EXPECT_EQ(map->ChangeKey(Text("zz"), Text("d")), 0);
  }
}

TEST_F(MapTest, MultiKeyMapHoldsEqualKeysInIdOrder) {
  CQIFDBMap* map = NewMap(kDBBTreeMapCode);
  CQObject* first = Record();
  CQObject* second = Record();
  // The record with the higher id goes in first, so the order seen below can come only from the
  // ids and not from the order of the calls.
  map->Add(Long(7), second);
  map->Add(Long(7), first);
  map->Add(Long(8), Record());
  CQIFDBList* view = map->Find(Long(7))->GetIFDBList();
  ASSERT_EQ(view->GetCount(), 2);
  EXPECT_EQ(view->GetAt(0), first);
  EXPECT_EQ(view->GetAt(1), second);
  EXPECT_EQ(view->AddTail(Record()), 0);
  EXPECT_EQ(map->Find(Long(9)), nullptr);
  // Id 0 stands for no particular record and finds the entry with the lowest id.
  EXPECT_EQ(map->FindEntry(Long(7), 0), first);
  // With two entries under 7 a key alone does not say which one is meant, so Remove gives null,
  // Delete gives 0 and both stay. RemoveEntry names the record, and the count drops from 3 to 2.
  EXPECT_EQ(map->Remove(Long(7)), nullptr);
  EXPECT_EQ(map->Delete(Long(7)), 0);
  EXPECT_EQ(map->RemoveEntry(Long(7), IdOf(second)), second);
  EXPECT_EQ(map->GetCount(), 2);
  EXPECT_EQ(map->FindKeyOf(IdOf(first))->GetLong(), 7);
  EXPECT_EQ(map->FindKeyOf(IdOf(second)), nullptr);
}

TEST_F(MapTest, DeleteFollowsOwnership) {
  struct Case {
    DWORD code;
    bool record_stays;
  };
  for (const Case& c : {Case{kDBBTreeUniqueMapCode, false},
                        Case{kDBBTreeUniqueRelationMapCode, true}}) {
    SCOPED_TRACE(c.code);
    Store store;
    CQIFDBMap* map = store.NewLinked("M", c.code)->GetIFDBMap();
    DWORD id = IdOf(store.db()->NewObject(2));
    map->Add(Text("k"), store.db()->GetObject(id));
    store.Reopen();
    map = store.Linked("M")->GetIFDBMap();
    // The result is 1 for both kinds, whether or not the record is deleted along with its entry.
    // The second call finds no entry and answers 0.
    EXPECT_EQ(map->Delete(Text("k")), 1);
    EXPECT_EQ(map->Delete(Text("k")), 0);
    store.Reopen();
    CQObject* record = store.db()->GetObject(id);
    EXPECT_EQ(record != nullptr, c.record_stays);
    if (record != nullptr) {
      EXPECT_TRUE(BackReferences(record).empty());
    }
  }
}

TEST_F(MapTest, DeleteAllOfAnOwningMapDeletesEveryRecord) {
  CQIFDBMap* map = NewMap(kDBBTreeMapCode);
  std::vector<DWORD> ids;
  for (int i = 0; i < 150; ++i) {
    ids.push_back(IdOf(Record()));
    map->Add(Long(i % 20), Stored(ids.back()));
  }
  store_.Reopen();
  map = store_.Linked("M")->GetIFDBMap();
  map->DeleteAll();
  EXPECT_EQ(map->GetCount(), 0);
  // Root id 0 means that the tree has no root node left. The Add after the reopen has to build
  // one, and CheckBTree then examines the result.
  EXPECT_EQ(dynamic_cast<CQDBBTree*>(map)->GetRootID(), 0u);
  store_.Reopen();
  for (DWORD id : ids) EXPECT_EQ(Stored(id), nullptr);
  map = store_.Linked("M")->GetIFDBMap();
  ASSERT_EQ(map->Add(Long(1), Record()), 1);
  EXPECT_EQ(CheckBTree(dynamic_cast<CQBTree*>(map)), "");
}

TEST_F(MapTest, HighBoundWithIdZeroTakesEveryEntryOfItsKey) {
  CQIFDBMap* map = NewMap(kDBBTreeMapCode);
  for (int i = 0; i < 40; ++i) map->Add(Long(4), Record());
  for (int i = 0; i < 120; ++i) map->Add(Long(5), Record());  // several leaves
  for (int i = 0; i < 40; ++i) map->Add(Long(6), Record());
  store_.Reopen();
  map = store_.Linked("M")->GetIFDBMap();
  CQValue four = Long(4), five = Long(5);
  // Entries order by key and then id, so a bound of key 5 with id 0 would by that order lie below
  // the 120 entries of key 5 and the range would be empty. As a high bound, id 0 has to lie above
  // them instead.
  CQObject* range = map->CreateRange(&five, &five);
  EXPECT_EQ(range->GetIFDBList()->GetCount(), 120);
  // A page size of 0 sets no limit, so the page holds the 40 entries of key 4 and the 120 of key
  // 5.
  CQObject* page = map->CreatePage(0, 0, nullptr, nullptr, &four, &five);
  EXPECT_EQ(page->GetIFDBList()->GetCount(), 160);
}

TEST_F(MapTest, KeyTypedMapsRefuseOtherKeyTypes) {
  CQIFDBMap* map = NewMap(92);  // unique DWORD map
  CQObject* record = Record();
  ASSERT_EQ(map->Add(DWord(5), record), 1);
  CQValue null_key;
  // The calls are kept with their names so that a failure tells which one it was. ChangeKey gets a
  // valid old key and a new one of the wrong type, which shows that the new key is checked too.
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"Find", [&] { map->Find(Long(5)); }},
      {"Add", [&] { map->Add(Long(6), record); }},
      {"Add null", [&] { map->Add(null_key, record); }},
      {"Remove", [&] { map->Remove(Long(5)); }},
      {"Delete", [&] { map->Delete(Long(5)); }},
      {"ChangeKey", [&] { map->ChangeKey(DWord(5), Long(6)); }},
      {"FindEntry", [&] { map->FindEntry(Long(5), 0); }},
      {"DeleteEntry", [&] { map->DeleteEntry(Long(5), IdOf(record)); }},
      {"CreateEntryIterator", [&] { map->CreateEntryIterator(Long(5), 0, 0); }},
  };
  for (const auto& call : calls) {
    EXPECT_EQ(ErrorOf(call.second), 16) << call.first;
  }
  EXPECT_EQ(map->GetCount(), 1);
  // Pages and ranges take their bounds unchecked (ordered by type number).
  CQValue low = Long(0), high = Long(9);
  EXPECT_EQ(ErrorOf([&] { map->CreateRange(&low, &high); }), 0);
  // The type number is compared before the value. The DWORD key 5 therefore does not fall between
  // the long keys 0 and 9, and the range is empty.
  EXPECT_EQ(map->CreateRange(&low, &high)->GetIFDBList()->GetCount(), 0);

  CQIFTable* table = store_.NewLinked("T", 95)->GetIFTable();
  EXPECT_EQ(ErrorOf([&] { table->SetAt(Long(1), Long(1)); }), 16);
  EXPECT_EQ(table->GetCount(), 0);

  // The key check survives a reopen: the class is recreated from its code.
  store_.Reopen();
  map = store_.Linked("M")->GetIFDBMap();
  EXPECT_EQ(store_.Linked("M")->GetIFDBData()->GetClassCode(), 92u);
  EXPECT_EQ(ErrorOf([&] { map->Find(Long(5)); }), 16);
  EXPECT_NE(map->Find(DWord(5)), nullptr);
}

TEST_F(MapTest, DumpDescribesTheRoot) {
  CQIFDBMap* map = NewMap(kDBBTreeUniqueMapCode);
  for (int i = 1; i <= 51; ++i) map->Add(Long(i), Record());
  CQString text;
  map->Dump(text);
  CQDBBTree* tree = dynamic_cast<CQDBBTree*>(map);
  CQPtrList<CQBTreeItem>& items = tree->GetRoot()->GetItems();
  std::string expected = "Old Root(1124438) is not found.\r\nRoot ID: " +
                         std::to_string(tree->GetRootID()) + "\r\nRoot: 2\r\n";
  // The line labelled "ID" carries the trunk entry's own id, and the line labelled "Child" carries
  // its separator id. The expected text is built from the root's entries because the ids are given
  // out at run time.
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
    CQBTreeItem* item = items.GetNext(pos);
    expected +=
        "ID: " + std::to_string(item->GetIFDBObject()->GetID()) +
        "\r\nChild: " + std::to_string(item->GetIFDBTrunk()->GetSeparatorID()) +
        "\r\n";
  }
  EXPECT_EQ(std::string(text.GetString()), expected);
}

// ---------------------------------------------------------------------------
// Tables and indexes

TEST_F(MapTest, TableSetAtReplacesAndChangeKeyOverwrites) {
  CQIFTable* table = store_.NewLinked("T", kDBBTreeTableCode)->GetIFTable();
  for (int k = 1; k <= 80; ++k) table->SetAt(Long(k), Long(k * 10));
  EXPECT_EQ(table->SetAt(Long(3), Long(333)), 1);
  EXPECT_EQ(table->GetCount(), 80);
  store_.Reopen();
  table = store_.Linked("T")->GetIFTable();
  EXPECT_EQ(table->Find(Long(3))->GetLong(), 333);
  // Unlike a unique map, a table lets the moved entry replace the one at the new key: 333 takes
  // the place of 40 under key 4, and 80 entries become 79.
  EXPECT_EQ(table->ChangeKey(Long(3), Long(4)), 1);
  EXPECT_EQ(table->GetCount(), 79);
  EXPECT_EQ(table->Find(Long(4))->GetLong(), 333);
  EXPECT_EQ(table->Find(Long(3)), nullptr);
  EXPECT_EQ(table->ChangeKey(Long(3), Long(5)), 0);
  EXPECT_EQ(table->Remove(Long(4)), 1);
  EXPECT_EQ(table->Remove(Long(4)), 0);
  // Find answers the stored value itself.
  table->Find(Long(6))->SetLong(-6);
  EXPECT_EQ(table->Find(Long(6))->GetLong(), -6);
}

TEST_F(MapTest, IndexPairsAreHeldOnceAndRangesExcludeTheHighKey) {
  CQIFIndex* index = store_.NewLinked("I", kDBBTreeIndexCode)->GetIFIndex();
  EXPECT_EQ(index->Add(Long(1), DWord(10)), 1);
  EXPECT_EQ(index->Add(Long(1), DWord(10)), 0);
  EXPECT_EQ(index->Add(Long(1), DWord(5)), 1);
  for (int k = 2; k <= 60; ++k) index->Add(Long(k), DWord(k));
  EXPECT_EQ(index->GetCount(), 61);
  CQIFValues* values = index->Find(Long(1))->GetIFValues();
  ASSERT_EQ(values->GetCount(), 2);
  EXPECT_EQ(values->GetAt(0)->GetDWord(), 5u);
  // In an index the value is needed to pick the pair, here (1, 10). The pair (1, 5) stays, and the
  // later call with 99 finds no such pair and answers 0.
  EXPECT_EQ(index->ChangeKey(Long(1), Long(70), DWord(10)), 1);
  EXPECT_EQ(index->Contains(Long(70), DWord(10)), 1);
  EXPECT_EQ(index->ChangeKey(Long(1), Long(70), DWord(99)), 0);

  CQValue k10 = Long(10), k20 = Long(20);
  // The bound is a key without a value and sorts below the pair (20, 20), so the range ends with
  // key 19 and holds 10 values. A table entry is ordered by its key alone, equals the bound and is
  // included, which gives 11 below.
  EXPECT_EQ(index->CreateRange(&k10, &k20)->GetIFValues()->GetCount(), 10);
  CQIFTable* table = store_.NewLinked("T", kDBBTreeTableCode)->GetIFTable();
  for (int k = 1; k <= 60; ++k) table->SetAt(Long(k), DWord(k));
  CQIFValues* range = table->CreateRange(&k10, &k20)->GetIFValues();
  ASSERT_EQ(range->GetCount(), 11);
  EXPECT_EQ(range->GetFirst()->GetDWord(), 10u);
  EXPECT_EQ(range->GetLast()->GetDWord(), 20u);
  // Five entries in descending order from key 10 are 10, 9, 8, 7 and 6. The next page therefore
  // starts at key 5, and the neighbour on the previous page is 11.
  CQObject* page = table->CreatePage(5, 1, &k10, nullptr, nullptr);
  CQIFValueSubSet* neighbours = page->GetIFValueSubSet();
  EXPECT_EQ(page->GetIFValues()->GetFirst()->GetDWord(), 10u);
  EXPECT_EQ(neighbours->GetNextPageKey()->GetLong(), 5);
  EXPECT_EQ(neighbours->GetPrevPageValue()->GetDWord(), 11u);
}

// A kept cursor sought again and again: forwards to the first entry not
// below the key, backwards to the last not above it, past either end to
// nothing, and on through the leaves from where it stands. In an index a
// key alone sorts below its values.
TEST_F(MapTest, TableAndIndexCursorsSeekToAKey) {
  CQIFTable* table = store_.NewLinked("T", kDBBTreeTableCode)->GetIFTable();
  for (int k = 2; k <= 400; k += 2) table->SetAt(Long(k), DWord(k * 10));
  store_.Reopen();
  table = store_.Linked("T")->GetIFTable();
  CQIFKeyValueIterator* cursor = table->CreateIterator();
  CQValue key, value;
  struct Seek {
    int to, backward, found;  // found 0: nothing
  };
  for (const Seek& seek : std::vector<Seek>{{51, 0, 52},
                                            {52, 0, 52},
                                            {51, 1, 50},
                                            {52, 1, 52},
                                            {1, 0, 2},
                                            {1, 1, 0},
                                            {401, 0, 0},
                                            {401, 1, 400}}) {
    // One cursor serves all seeks, including those after it has run off an end, so MoveTo must not
    // depend on where the cursor stood before.
    cursor->MoveTo(Long(seek.to), seek.backward);
    // The first read after a seek returns the entry sought, not its neighbour, provided that it
    // goes in the direction given to MoveTo.
    const int got = seek.backward ? cursor->GetPrevEntry(key, value)
                                  : cursor->GetNextEntry(key, value);
    ASSERT_EQ(got, seek.found != 0) << seek.to << " " << seek.backward;
    if (got) {
      EXPECT_EQ(key.GetLong(), seek.found);
      EXPECT_EQ(value.GetDWord(), static_cast<DWORD>(seek.found * 10));
    }
  }
  // Key 3 is not held, so the walk starts at 4. Its 199 entries do not fit into one leaf, and the
  // cursor has to cross from leaf to leaf.
  cursor->MoveTo(Long(3), 0);
  for (int k = 4; k <= 400; k += 2) {
    ASSERT_EQ(cursor->GetNextEntry(key, value), 1) << k;
    ASSERT_EQ(key.GetLong(), k);
  }
  EXPECT_EQ(cursor->GetNext(), nullptr);

  CQIFIndex* index = store_.NewLinked("I", kDBBTreeIndexCode)->GetIFIndex();
  for (int k = 1; k <= 60; ++k) {
    // The values of a key are added out of order but read back ascending: key 40 gives 50, 60 and
    // 70, and then key 41 begins with 51.
    for (DWORD v : {30u, 10u, 20u}) index->Add(Long(k), DWord(v + k));
  }
  CQIFKeyValueIterator* values = index->CreateIterator();
  values->MoveTo(Long(40), 0);
  for (DWORD v : {50u, 60u, 70u, 51u}) {
    ASSERT_EQ(values->GetNextEntry(key, value), 1);
    EXPECT_EQ(value.GetDWord(), v);
  }
  // Key 40 without a value sorts below (40, 50), so the last entry not above it is the highest
  // pair of key 39, whose value is 30 + 39 = 69.
  values->MoveTo(Long(40), 1);
  ASSERT_EQ(values->GetPrevEntry(key, value), 1);
  EXPECT_EQ(key.GetLong(), 39);
  EXPECT_EQ(value.GetDWord(), 69u);
}

}  // namespace
