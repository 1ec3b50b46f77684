// Stored B-trees: node records and entry formats, references between nodes,
// owning and relation entries, and damaged node bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/btree_map.h"
#include "db/btree_typed.h"
#include "db/stored_btree.h"
#include "db/stored_btree_node.h"
#include "tests/db/btree_check.h"
#include "tests/db/btree_db_support.h"

namespace {

using btree_test::BackReferences;
using btree_test::CheckBTree;
using btree_test::DWord;
using btree_test::IdOf;
using btree_test::Long;
using btree_test::Store;
using btree_test::Text;

// Checks what B-trees write into their records, byte by byte, and what can be read back once the
// database has been reopened. The helpers serialize an object to its body, read one DWORD out of
// that and cast the object to a map. The tests build trees in a local Store, change them and
// compare. Pointers are not carried across Reopen: ids are saved beforehand, and maps and records
// are fetched again by link name or id.
std::vector<BYTE> BodyOf(CQObject* object) {
  CQIFDBData* data = object->GetIFDBData();
  std::vector<BYTE> body(data->GetSerialSize());
  EXPECT_EQ(data->WriteBody(body.data()), body.size());
  return body;
}

// memcpy is used because an offset into a byte vector need not be aligned for a DWORD. The caller
// must keep offset + 4 within the body.
DWORD WordAt(const std::vector<BYTE>& body, size_t offset) {
  DWORD word;
  memcpy(&word, body.data() + offset, 4);
  return word;
}

CQDBBTreeMap* MapOf(CQObject* object) {
  return dynamic_cast<CQDBBTreeMap*>(object);
}

TEST(BTreeDBTest, NewMapHasAnEmptyRootLeaf) {
  Store store;
  CQDBBTreeMap* map = MapOf(store.NewLinked("M", kDBBTreeMapCode));
  ASSERT_NE(map, nullptr);
  CQBTreeNode* root = map->GetRoot();
  ASSERT_NE(root, nullptr);
  // 24 is the code of a leaf node record. A root with children has code 22, as the split test
  // below expects.
  EXPECT_EQ(root->GetIFDBData()->GetClassCode(), 24u);
  std::vector<BYTE> tree_body = BodyOf(map);
  EXPECT_EQ(tree_body.size(), 8u);
  EXPECT_EQ(WordAt(tree_body, 0), 0u);
  // The tree's body is two DWORDs with the root's id in the second, so a body of four bytes cannot
  // be loaded.
  EXPECT_EQ(WordAt(tree_body, 4), IdOf(root));
  std::vector<BYTE> node_body = BodyOf(root);
  EXPECT_EQ(node_body, std::vector<BYTE>(8, 0));  // parent 0, no entries
}

TEST(BTreeDBTest, EntriesAreStoredAsKeyAndIds) {
  Store store;
  CQDatabase* db = store.db();
  CQDBBTreeObjectLeafItem leaf(db);
  leaf.SetKey(Text("A"));
  leaf.SetID(7);
  std::vector<BYTE> bytes(leaf.GetSerialSize());
  ASSERT_EQ(leaf.Write(bytes.data()), 13u);
  // A leaf entry is its key followed by the record id: type number 3, length 1, the letter, then
  // id 7, which makes 4 + 4 + 1 + 4 = 13 bytes.
  const BYTE expected[] = {3, 0, 0, 0, 1, 0, 0, 0, 'A', 7, 0, 0, 0};
  EXPECT_EQ(0, memcmp(bytes.data(), expected, sizeof(expected)));

  CQDBBTreeObjectTrunkItem trunk(db);
  // CopyKey brings the leaf entry's id along as the separator id, and SetID then sets the entry's
  // own id. The trunk entry therefore ends in two ids, 12 and 7.
  trunk.CopyKey(&leaf);
  trunk.SetID(12);
  std::vector<BYTE> trunk_bytes(trunk.GetSerialSize());
  ASSERT_EQ(trunk.Write(trunk_bytes.data()), 17u);
  const BYTE expected_trunk[] = {3,  0, 0, 0, 1, 0, 0, 0, 'A',
                                 12, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(0,
            memcmp(trunk_bytes.data(), expected_trunk, sizeof(expected_trunk)));
  // Trunk entries order by key and separator id, 7 here. If the id 12 took part, the entry would
  // not equal the leaf entry it was copied from.
  EXPECT_EQ(trunk.Compare(&leaf), 0);

  // Ids order as unsigned numbers: 0x80000001 lies above 7.
  CQDBBTreeObjectLeafItem high(db);
  high.SetKey(Text("A"));
  high.SetID(0x80000001u);
  EXPECT_GT(high.Compare(&leaf), 0);
  EXPECT_LT(leaf.Compare(&high), 0);
  EXPECT_LT(trunk.Compare(&high), 0);

  CQDBBTreeObjectTrunkItem read(db);
  EXPECT_EQ(read.Read(trunk_bytes.data(), 17), 17);
  EXPECT_EQ(read.GetID(), 12u);
  EXPECT_EQ(read.GetSeparatorID(), 7u);
  // With 16 of the 17 bytes the separator id is incomplete, so the entry is refused instead of
  // being read in part.
  EXPECT_EQ(read.Read(trunk_bytes.data(), 16), -1);
}

TEST(BTreeDBTest, FiftyFirstEntrySplitsIntoThreeNodeRecords) {
  Store store;
  CQDBBTreeMap* map = MapOf(store.NewLinked("M", kDBBTreeUniqueMapCode));
  DWORD old_root = map->GetRootID();
  for (int i = 1; i <= 51; ++i) {
    ASSERT_EQ(map->Add(Long(i), store.db()->NewObject(2)), 1);
  }
  DWORD root_id = map->GetRootID();
  EXPECT_NE(root_id, old_root);
  store.Reopen();
  map = MapOf(store.Linked("M"));
  ASSERT_EQ(map->GetRootID(), root_id);
  CQBTreeNode* root = map->GetRoot();
  EXPECT_EQ(root->GetIFDBData()->GetClassCode(), 22u);
  CQBTreeTrunkNode* trunk = root->GetTrunkNode();
  ASSERT_EQ(trunk->GetItemCount(), 2);
  for (CQPosition pos = trunk->GetItems().GetHeadPosition(); pos != nullptr;) {
    CQBTreeNode* leaf = trunk->ChildOf(trunk->GetItems().GetNext(pos));
    // A node body starts with the parent's id, so both leaves have to name the trunk above them.
    EXPECT_EQ(WordAt(BodyOf(leaf), 0), root_id);
  }
  EXPECT_EQ(CheckBTree(map), "");
  EXPECT_EQ(map->GetCount(), 51);
}

TEST(BTreeDBTest, DeletingAnOwningMapDeletesItsRecords) {
  Store store;
  CQDBBTreeMap* map = MapOf(store.NewLinked("M", kDBBTreeMapCode));
  std::vector<DWORD> ids;
  for (int i = 0; i < 120; ++i) {
    CQObject* record = store.db()->NewObject(2);
    ids.push_back(IdOf(record));
    map->Add(Long(i % 10), record);
  }
  // Reopening first makes the deletion work from the stored tree, not from nodes and records still
  // held in memory.
  store.Reopen();
  ASSERT_EQ(store.Root()->DeleteObject("M"), 1);
  store.Reopen();
  for (DWORD id : ids) EXPECT_EQ(store.db()->GetObject(id), nullptr) << id;
}

TEST(BTreeDBTest, RelationEntriesAreRegisteredInTheirRecords) {
  Store store;
  CQDBBTreeMap* map = MapOf(store.NewLinked("R", kDBBTreeRelationMapCode));
  CQObject* record = store.NewLinked("Rec", 2);
  DWORD map_id = IdOf(map);
  ASSERT_EQ(map->Add(Text("x"), record), 1);
  ASSERT_EQ(map->Add(Text("y"), record), 1);
  store.Reopen();
  map = MapOf(store.Linked("R"));
  record = store.Linked("Rec");
  auto refs = BackReferences(record);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].first, map_id);
  EXPECT_STREQ(refs[0].second.GetString(), "x");

  // Removing an entry also takes its back reference out of the record. The one for "y" stays, so
  // that deleting the map still has something to unhook.
  ASSERT_NE(map->RemoveEntry(Text("x"), IdOf(record)), nullptr);
  ASSERT_EQ(BackReferences(record).size(), 1u);
  // Deleting the relation map unhooks the record and keeps it.
  DWORD record_id = IdOf(record);
  ASSERT_EQ(store.Root()->DeleteObject("R"), 1);
  store.Reopen();
  record = store.db()->GetObject(record_id);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(BackReferences(record).empty());
}

TEST(BTreeDBTest, RemoveAllDeletesEveryNodeRecord) {
  Store store;
  CQDBBTreeMap* map = MapOf(store.NewLinked("R", kDBBTreeRelationMapCode));
  CQObject* record = store.NewLinked("Rec", 2);
  for (int i = 0; i < 200; ++i) map->Add(Long(i), record);
  store.Reopen();
  map = MapOf(store.Linked("R"));
  std::vector<DWORD> nodes;
  CheckBTree(map);  // loads every node
  // Ids are handed out in ascending order, so the nodes made by the adds lie above the record's
  // id. A node with a lower id would not be collected by this scan.
  DWORD first_node = IdOf(store.Linked("Rec")) + 1;
  for (DWORD id = first_node; id <= store.db()->GetLastID(); ++id) {
    CQObject* object = store.db()->GetObject(id);
    if (object != nullptr && object->GetBTreeNode() != nullptr) {
      nodes.push_back(id);
    }
  }
  ASSERT_GT(nodes.size(), 3u);
  map->RemoveAll();
  EXPECT_EQ(map->GetCount(), 0);
  // A cleared tree has root id 0, unlike a new map, which has an empty leaf. The Add at the end
  // has to create a root again.
  EXPECT_EQ(map->GetRootID(), 0u);
  store.Reopen();
  for (DWORD id : nodes) EXPECT_EQ(store.db()->GetObject(id), nullptr) << id;
  map = MapOf(store.Linked("R"));
  EXPECT_TRUE(BackReferences(store.Linked("Rec")).empty());
  ASSERT_EQ(map->Add(Long(1), store.Linked("Rec")), 1);
  EXPECT_EQ(CheckBTree(map), "");
}

// A node record whose entry count runs past its body loads as nothing.
TEST(BTreeDBTest, DamagedNodeBodyIsRefused) {
  Store store;
  CQDatabase* db = store.db();
  struct Case {
    const char* name;
    std::vector<BYTE> body;
  };
  // A node body is the parent id, the entry count and then the entries. The bodies break off in
  // turn within the eight-byte header, after the first of 200 announced entries, within a string
  // said to be 255 bytes long, and after one byte of a four-byte id.
  const Case cases[] = {
      {"short header", {0, 0, 0, 0, 1, 0}},
      {"count past the end", {0, 0, 0, 0, 200, 0, 0, 0, 8, 0, 0, 0, 1}},
      {"string past the end",
       {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0, 0, 0, 'a', 1, 0, 0, 0}},
      {"id cut short", {0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh node for each case keeps a refused body from influencing the next one.
    std::unique_ptr<CQObject> node(CreateDBBTreeNode(24, db));
    EXPECT_EQ(node->GetIFDBData()->ReadBody(c.body.data(),
                                            static_cast<DWORD>(c.body.size())),
              -1);
  }
  std::unique_ptr<CQObject> tree(CreateDBBTreeObject(12, db));
  const BYTE short_tree[] = {1, 0, 0, 0};
  EXPECT_EQ(tree->GetIFDBData()->ReadBody(short_tree, 4), -1);
}

TEST(BTreeDBTest, ClassCodesOfTheFactory) {
  Store store;
  const DWORD known[] = {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25,
                         26, 27, 28, 31, 36, 42, 55, 65, 66, 74, 86, 96};
  for (DWORD code : known) {
    std::unique_ptr<CQObject> object(CreateDBBTreeObject(code, store.db()));
    ASSERT_NE(object, nullptr) << code;
    EXPECT_EQ(object->GetIFDBData()->GetClassCode(), code);
  }
  // These codes lie below, between and above the known ones. Code 2, with which the tests create
  // plain records, is refused as well, since it is no tree class.
  const DWORD unknown[] = {1, 2, 10, 18, 20, 29, 30, 37, 61, 64, 97};
  for (DWORD code : unknown) {
    EXPECT_EQ(CreateDBBTreeObject(code, store.db()), nullptr) << code;
  }
}

}  // namespace
