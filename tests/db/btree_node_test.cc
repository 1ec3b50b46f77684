// The generic in-memory B-tree: split, merge, refill and root changes on
// exact shapes, and a model-based random run against std::map and
// std::multimap with a full structural check.
#include "db/btree_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "base/exception.h"
#include "db/btree.h"
#include "db/btree_item.h"
#include "tests/db/btree_check.h"

namespace {

using btree_test::CheckBTree;
using btree_test::TreeDepth;

CQValue LongValue(int n) {
  CQValue value;
  value.SetLong(n);
  return value;
}

int KeyOf(CQBTreeItem* item) { return item->GetKey()->GetLong(); }

// Entries (key, id) of a multi-key tree, ordered by key, then id; a probe
// with id 0 matches every entry of its key. Trunk entries carry the id of
// the highest entry below as their second sort field.
class IdHolder {
 public:
  virtual ~IdHolder() {}
  DWORD id = 0;
};

DWORD IdOf(CQBTreeItem* item) {
  IdHolder* holder = dynamic_cast<IdHolder*>(item);
  return holder != nullptr ? holder->id : 0;
}

int CompareKeyId(CQBTreeItem* self, DWORD self_id, CQBTreeItem* other) {
  int order = self->GetKey()->Compare(*other->GetKey());
  if (order != 0) return order;
  DWORD other_id = IdOf(other);
  if (other_id == 0) return 0;
  return self_id < other_id ? -1 : (self_id > other_id ? 1 : 0);
}

// Leaf entry that counts the hooks it sees.
class KeyIdItem : public CQBTreeItem, public IdHolder {
 public:
  static int inserted, removed, deleted;
  int Compare(CQBTreeItem* other) override {
    return CompareKeyId(this, id, other);
  }
  void CopyKey(CQBTreeItem* other) override {
    CQBTreeItem::CopyKey(other);
    id = IdOf(other);
  }
  void OnInserted(CQBTree*) override { ++inserted; }
  void OnRemoved(CQBTree*) override { ++removed; }
  void OnDeleted(CQBTree*) override { ++deleted; }
};
int KeyIdItem::inserted = 0;
int KeyIdItem::removed = 0;
int KeyIdItem::deleted = 0;

class KeyIdTrunkItem : public CQBTreeTrunkItem, public IdHolder {
 public:
  int Compare(CQBTreeItem* other) override {
    return CompareKeyId(this, id, other);
  }
  void CopyKey(CQBTreeItem* other) override {
    CQBTreeItem::CopyKey(other);
    id = IdOf(other);
  }
};

class KeyIdTrunkNode : public CQBTreeTrunkNode {
 public:
  using CQBTreeTrunkNode::CQBTreeTrunkNode;
  CQBTreeItem* CreateItem() override { return new KeyIdTrunkItem(); }
};

// The multi-key tree: only its factories differ from the generic tree.
class KeyIdTree : public CQBTree {
 public:
  CQBTreeItem* CreateItem() override { return new KeyIdItem(); }
  CQBTreeNode* CreateTrunkNode() override { return new KeyIdTrunkNode(this); }
};

CQBTreeItem* NewKey(CQBTree& tree, int key, DWORD id = 0) {
  CQBTreeItem* item = tree.CreateItem();
  item->SetKey(LongValue(key));
  if (id != 0) dynamic_cast<IdHolder*>(item)->id = id;
  return item;
}

void InsertKeys(CQBTree& tree, int from, int to) {
  for (int key = from; key <= to; ++key) tree.Insert(NewKey(tree, key));
}

// Removes `key`, deleting the returned entry; answers whether one was there.
bool RemoveKey(CQBTree& tree, int key, DWORD id = 0) {
  CQBTreeItem* probe = NewKey(tree, key, id);
  CQBTreeItem* removed = tree.Remove(probe);
  delete probe;
  delete removed;
  return removed != nullptr;
}

// Item counts of the root's children, left to right.
std::vector<int> ChildSizes(CQBTree& tree) {
  std::vector<int> sizes;
  CQBTreeTrunkNode* root = tree.GetRoot()->GetTrunkNode();
  if (root == nullptr) return sizes;
  CQPtrList<CQBTreeItem>& items = root->GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
    sizes.push_back(root->ChildOf(items.GetNext(pos))->GetItemCount());
  }
  return sizes;
}

std::vector<int> Separators(CQBTree& tree) {
  std::vector<int> keys;
  CQPtrList<CQBTreeItem>& items = tree.GetRoot()->GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
    keys.push_back(KeyOf(items.GetNext(pos)));
  }
  return keys;
}

TEST(BTreeNodeTest, FiftyEntriesFitOneLeafAndTheFiftyFirstSplitsIt) {
  CQBTree tree;
  InsertKeys(tree, 1, 50);
  ASSERT_EQ(tree.GetRoot()->GetTrunkNode(), nullptr);
  EXPECT_EQ(tree.GetRoot()->GetItemCount(), 50);

  tree.Insert(NewKey(tree, 51));
  EXPECT_EQ(ChildSizes(tree), (std::vector<int>{26, 25}));
  EXPECT_EQ(Separators(tree), (std::vector<int>{26, 51}));
  EXPECT_EQ(CheckBTree(&tree), "");
}

TEST(BTreeNodeTest, OnlyANewHighestEntryRaisesSeparators) {
  CQBTree tree;
  InsertKeys(tree, 1, 100);  // leaves end at 26, 51, 100 after two splits
  ASSERT_EQ(CheckBTree(&tree), "");
  std::vector<int> before = Separators(tree);
  RemoveKey(tree, 60);
  tree.Insert(NewKey(tree, 60));
  EXPECT_EQ(Separators(tree), before);
  tree.Insert(NewKey(tree, 500));
  EXPECT_EQ(Separators(tree).back(), 500);
  EXPECT_EQ(CheckBTree(&tree), "");
}

TEST(BTreeNodeTest, TrunkSplitsAtFiftyOneChildrenAndAddsALevel) {
  CQBTree tree;
  int key = 0;
  while (TreeDepth(&tree) < 3) tree.Insert(NewKey(tree, ++key));
  // The root trunk has just split into two trunks of 26 and 25 children.
  EXPECT_EQ(ChildSizes(tree), (std::vector<int>{26, 25}));
  EXPECT_EQ(CheckBTree(&tree), "");
}

// Removing one entry of the right leaf (or the left, for the first child)
// of a two-leaf tree: merge when both fit one node, else refill.
TEST(BTreeNodeTest, UnderfullLeafMergesOrRefillsFromItsNeighbour) {
  struct Case {
    const char* name;
    int extra_low;  // entries added below 1 to grow the left leaf
    int remove;     // the key removed
    std::vector<int> sizes;
    std::vector<int> separators;
  };
  const Case cases[] = {
      // Left leaf of 26, right drops to 24: one leaf of 50, root collapses.
      {"merge into left", 0, 27, {}, {}},
      // Left leaf of 27 gives its highest entry: 26 and 25.
      {"refill from left", 1, 27, {26, 25}, {25, 51}},
      // The first leaf drops to 24 and merges into its right sibling.
      {"first leaf merges right", -1, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQBTree tree;
    InsertKeys(tree, 1, 51);
    if (c.extra_low > 0) tree.Insert(NewKey(tree, 0));
    if (c.extra_low < 0) RemoveKey(tree, 26);  // left leaf of 25
    ASSERT_TRUE(RemoveKey(tree, c.remove));
    EXPECT_EQ(CheckBTree(&tree), "");
    EXPECT_EQ(ChildSizes(tree), c.sizes);
    if (c.sizes.empty()) {
      EXPECT_EQ(TreeDepth(&tree), 1);
      EXPECT_EQ(tree.GetRoot()->GetItemCount(), tree.GetCount());
    } else {
      EXPECT_EQ(Separators(tree), c.separators);
    }
  }
}

TEST(BTreeNodeTest, RemovingTheHighestEntryLowersTheSeparatorsAbove) {
  CQBTree tree;
  InsertKeys(tree, 1, 60);
  ASSERT_TRUE(RemoveKey(tree, 60));
  EXPECT_EQ(Separators(tree).back(), 59);
  EXPECT_EQ(CheckBTree(&tree), "");
}

TEST(BTreeNodeTest, AbsentKeyRemovesNothing) {
  CQBTree tree;
  InsertKeys(tree, 1, 80);
  std::vector<int> separators = Separators(tree);
  EXPECT_FALSE(RemoveKey(tree, 1000));
  EXPECT_FALSE(RemoveKey(tree, 0));
  EXPECT_EQ(tree.GetCount(), 80);
  EXPECT_EQ(Separators(tree), separators);
  CQBTree empty;
  EXPECT_FALSE(RemoveKey(empty, 1));
}

TEST(BTreeNodeTest, EqualKeysKeepIdOrderAndAKeyProbeTakesTheFirst) {
  KeyIdTree tree;
  // 120 entries under key 5 spread over several leaves, ids inserted out
  // of order.
  for (DWORD id = 120; id >= 1; --id) tree.Insert(NewKey(tree, 5, id));
  tree.Insert(NewKey(tree, 4, 500));
  tree.Insert(NewKey(tree, 6, 1));
  ASSERT_EQ(CheckBTree(&tree), "");
  std::vector<DWORD> ids;
  CheckBTree(&tree, [&](CQBTreeItem* item) {
    if (KeyOf(item) == 5) ids.push_back(IdOf(item));
  });
  ASSERT_EQ(ids.size(), 120u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

  CQBTreeItem* probe = NewKey(tree, 5);
  CQBTreeNode* leaf = nullptr;
  CQBTreeItem* found = tree.Find(probe, &leaf);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(IdOf(found), 1u);
  CQBTreeItem* removed = tree.Remove(probe);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(IdOf(removed), 1u);
  delete removed;
  EXPECT_EQ(IdOf(tree.Find(probe, &leaf)), 2u);
  delete probe;
  EXPECT_EQ(CheckBTree(&tree), "");
}

TEST(BTreeNodeTest, HighIdsOrderAboveLowIds) {
  KeyIdTree tree;
  tree.Insert(NewKey(tree, 1, 0x80000001u));
  tree.Insert(NewKey(tree, 1, 1));
  std::vector<DWORD> ids;
  CheckBTree(&tree, [&](CQBTreeItem* item) { ids.push_back(IdOf(item)); });
  EXPECT_EQ(ids, (std::vector<DWORD>{1, 0x80000001u}));
}

TEST(BTreeNodeTest, RemoveAllAndDeleteAllRunTheHooksAndDropTheRoot) {
  KeyIdTree tree;
  for (DWORD id = 1; id <= 300; ++id) tree.Insert(NewKey(tree, id % 7, id));
  KeyIdItem::removed = KeyIdItem::deleted = 0;
  tree.RemoveAll();
  EXPECT_EQ(KeyIdItem::removed, 300);
  EXPECT_EQ(KeyIdItem::deleted, 0);
  EXPECT_EQ(tree.GetRoot(), nullptr);
  EXPECT_EQ(tree.GetCount(), 0);

  for (DWORD id = 1; id <= 120; ++id) tree.Insert(NewKey(tree, 3, id));
  EXPECT_EQ(CheckBTree(&tree), "");
  tree.DeleteAll();
  EXPECT_EQ(KeyIdItem::deleted, 120);
  EXPECT_EQ(KeyIdItem::removed, 300);
  EXPECT_EQ(tree.GetRoot(), nullptr);
  tree.Insert(NewKey(tree, 1, 1));
  EXPECT_EQ(tree.GetCount(), 1);
}

TEST(BTreeNodeTest, FindByValueMatchesThePayloadOfAKeylessProbe) {
  KeyIdTree tree;
  for (DWORD id = 1; id <= 200; ++id) tree.Insert(NewKey(tree, id % 13, id));
  CQBTreeItem* probe = tree.CreateItem();
  dynamic_cast<IdHolder*>(probe)->id = 157;
  CQBTreeItem* found = tree.FindByValue(probe);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(IdOf(found), 157u);
  EXPECT_EQ(KeyOf(found), 157 % 13);
  EXPECT_TRUE(probe->GetKey()->IsNull());
  dynamic_cast<IdHolder*>(probe)->id = 999;
  EXPECT_EQ(tree.FindByValue(probe), nullptr);
  delete probe;
}

TEST(BTreeNodeTest, LostRootWithEntriesRaisesSeven) {
  CQBTree tree;
  InsertKeys(tree, 1, 3);
  CQBTreeNode* root = tree.GetRoot();
  tree.SetRoot(nullptr);
  CQBTreeItem* item = NewKey(tree, 9);
  try {
    tree.Insert(item);
    FAIL() << "no error";
  } catch (const CQException&) {
    EXPECT_EQ(g_Error.GetCode(), 7);
  }
  delete item;
  tree.SetRoot(root);
}

// Number of random operations per tree kind; TOVI_BTREE_OPS overrides.
int OperationCount() {
  const char* text = getenv("TOVI_BTREE_OPS");
  return text != nullptr ? atoi(text) : 50000;
}

// Key range and insert share drift in phases so that the tree grows to
// three levels and shrinks back to a single leaf again.
struct Phase {
  int key_range;
  int insert_percent;
};

Phase PhaseOf(int op) {
  static const Phase phases[] = {
      {8000, 70}, {8000, 15}, {200, 45}, {3000, 60}, {3000, 10}};
  return phases[(op / 10000) % 5];
}

TEST(BTreeNodeTest, RandomUniqueTreeFollowsStdMap) {
  CQBTree tree;
  std::map<int, int> model;
  std::mt19937 rng(1140);
  const int ops = OperationCount();
  for (int op = 0; op < ops; ++op) {
    Phase phase = PhaseOf(op);
    int key = static_cast<int>(rng() % phase.key_range) - phase.key_range / 4;
    int roll = static_cast<int>(rng() % 100);
    CQBTreeItem* probe = NewKey(tree, key);
    CQBTreeNode* leaf = nullptr;
    bool present = tree.Find(probe, &leaf) != nullptr;
    ASSERT_EQ(present, model.count(key) == 1) << "op " << op;
    if (roll < phase.insert_percent) {
      if (!present) {
        tree.Insert(probe);
        probe = nullptr;
        model[key] = 1;
      }
    } else if (roll < 95) {
      CQBTreeItem* removed = tree.Remove(probe);
      ASSERT_EQ(removed != nullptr, present) << "op " << op;
      if (removed != nullptr) {
        EXPECT_EQ(KeyOf(removed), key);
      }
      delete removed;
      model.erase(key);
    } else if (present) {
      // Key change: the new key is tested first, so a taken key leaves the
      // entry where it is.
      int to = key + static_cast<int>(rng() % 7) - 3;
      CQBTreeItem* target = NewKey(tree, to);
      if (tree.Find(target, &leaf) == nullptr) {
        delete tree.Remove(probe);
        tree.Insert(target);
        target = nullptr;
        model.erase(key);
        model[to] = 1;
      }
      delete target;
    }
    delete probe;
    if (op % 1000 == 999 || op == ops - 1) {
      ASSERT_EQ(CheckBTree(&tree), "") << "op " << op;
      std::vector<int> keys;
      CheckBTree(&tree,
                 [&](CQBTreeItem* item) { keys.push_back(KeyOf(item)); });
      std::vector<int> expected;
      for (const auto& entry : model) expected.push_back(entry.first);
      ASSERT_EQ(keys, expected) << "op " << op;
    }
  }
}

// The entry of `key` with the lowest id, or end.
std::multimap<int, DWORD>::iterator Lowest(std::multimap<int, DWORD>& model,
                                           int key) {
  auto range = model.equal_range(key);
  auto best = range.first == range.second ? model.end() : range.first;
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second < best->second) best = it;
  }
  return best;
}

TEST(BTreeNodeTest, RandomMultiKeyTreeFollowsStdMultimap) {
  KeyIdTree tree;
  std::multimap<int, DWORD> model;
  std::mt19937 rng(1141);
  DWORD next_id = 1;
  const int ops = OperationCount();
  auto pick = [&](int key) {
    auto it = model.lower_bound(key);
    if (it == model.end()) it = model.begin();
    for (int steps = static_cast<int>(rng() % 3); steps > 0; --steps) {
      auto next = std::next(it);
      if (next == model.end() || next->first != it->first) break;
      it = next;
    }
    return it;
  };
  for (int op = 0; op < ops; ++op) {
    Phase phase = PhaseOf(op);
    // Few distinct keys, so equal keys span several leaves.
    int key = static_cast<int>(rng() % (phase.key_range / 10 + 50));
    int roll = static_cast<int>(rng() % 100);
    // What is not an insertion: 70% removals, 20% key changes, 10% finds.
    int rest = static_cast<int>(rng() % 10);
    if (roll < phase.insert_percent || model.empty()) {
      tree.Insert(NewKey(tree, key, next_id));
      model.emplace(key, next_id++);
    } else if (rest < 7) {
      // Remove one entry by (key, id), or the first of a key by key alone.
      auto it = pick(key);
      bool key_only = rest % 2 == 0;
      if (key_only) it = Lowest(model, it->first);
      CQBTreeItem* probe = NewKey(tree, it->first, key_only ? 0 : it->second);
      CQBTreeItem* removed = tree.Remove(probe);
      delete probe;
      ASSERT_NE(removed, nullptr) << "op " << op;
      ASSERT_EQ(IdOf(removed), it->second) << "op " << op;
      delete removed;
      model.erase(it);
    } else if (rest < 9) {
      // Key change of one entry.
      auto it = pick(key);
      int to = static_cast<int>(rng() % (phase.key_range / 10 + 50));
      CQBTreeItem* probe = NewKey(tree, it->first, it->second);
      CQBTreeItem* removed = tree.Remove(probe);
      delete probe;
      ASSERT_NE(removed, nullptr) << "op " << op;
      removed->SetKey(LongValue(to));
      tree.Insert(removed);
      model.emplace(to, it->second);
      model.erase(it);
    } else {
      // The first entry of a key is the one with the lowest id.
      CQBTreeItem* probe = NewKey(tree, key);
      CQBTreeNode* leaf = nullptr;
      CQBTreeItem* found = tree.Find(probe, &leaf);
      delete probe;
      auto it = Lowest(model, key);
      if (it == model.end()) {
        ASSERT_EQ(found, nullptr) << "op " << op;
      } else {
        ASSERT_NE(found, nullptr) << "op " << op;
        ASSERT_EQ(IdOf(found), it->second) << "op " << op;
      }
    }
    if (op % 1000 == 999 || op == ops - 1) {
      ASSERT_EQ(CheckBTree(&tree), "") << "op " << op;
      std::vector<std::pair<int, DWORD>> entries;
      CheckBTree(&tree, [&](CQBTreeItem* item) {
        entries.emplace_back(KeyOf(item), IdOf(item));
      });
      std::vector<std::pair<int, DWORD>> expected(model.begin(), model.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(entries, expected) << "op " << op;
    }
  }
}

}  // namespace
