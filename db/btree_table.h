// B-tree tables and indexes: stored trees that keep values instead of
// record references.
//
//   CQDBBTreeTable (16): key -> one value. Trunk nodes kind 21 (separators
//     are keys: table keys are unique), leaves kind 26 of (key, value)
//     entries ordered by key.
//   CQDBBTreeIndex (17): key -> set of values, each pair held once. Trunk
//     nodes kind 27 (separator = key and value of the highest entry below),
//     leaves kind 28 ordered by key, then value.
//
// Bounds of pages and ranges are keys alone. In a table an entry with the
// bound's key compares equal to it, so both bounds are inclusive. In an
// index a key-only bound carries a null value, which sorts below every
// stored value: index ranges run from the low key (included) to the high
// key (excluded).
//
// Every lookup or change by key asks CheckKey first (kErrBTreeKeyType (16) for
// a refused key); page and range creators take their keys unchecked. Cursors
// and views are kept until the table or index object is destroyed; a view
// refers to the tree's entries and must not be used after the tree changed.
#ifndef TOVI_DB_BTREE_TABLE_H_
#define TOVI_DB_BTREE_TABLE_H_

#include "db/btree_cursor.h"
#include "db/btree_interfaces.h"
#include "db/btree_subset.h"
#include "db/stored_btree.h"

// The cursors and value views a table or index hands out.
class CQBTreeValueViews {
 public:
  // A new key-value cursor over `tree`, kept here.
  CQBTreeValuesIterator* NewIterator(CQBTree* tree);
  // A new value view over `tree`, kept here.
  CQBTreeSubSetValues* NewView(CQBTree* tree);

 private:
  CQPtrList<CQBTreeValuesIterator> iterators_;
  CQPtrList<CQBTreeSubSetValues> subsets_;
};

class CQDBBTreeTable : public CQDBBTree, public CQIFTable {
 public:
  explicit CQDBBTreeTable(CQDatabase* database) : CQDBBTree(database) {}

  CQIFTable* GetIFTable() override { return this; }
  DWORD GetClassCode() override { return kDBBTreeTableCode; }
  // A CQDBBTreeValueItem; trunk nodes 21, leaves 26.
  CQBTreeItem* CreateItem() override;
  CQBTreeNode* CreateTrunkNode() override;
  CQBTreeNode* CreateLeafNode() override;
  virtual CQBTreeValuesIterator* CreateValuesIterator();
  virtual CQBTreeSubSetValues* CreateSubSetValues();

  // CQIFTable (see db/btree_interfaces.h).
  int GetCount() override { return CQDBBTree::GetCount(); }
  int IsEmpty() override { return GetCount() == 0; }
  int CheckKey(const CQValue& key) override { return 1; }
  CQValue* Find(const CQValue& key) override;
  // A present key gets a copy of the value and only its leaf is rewritten.
  int SetAt(const CQValue& key, const CQValue& value) override;
  int Remove(const CQValue& key) override;
  void DeleteAll() override { CQDBBTree::DeleteAll(); }
  int ChangeKey(const CQValue& old_key, const CQValue& new_key) override;
  CQIFKeyValueIterator* CreateValueIterator() override;
  CQIFKeyValueIterator* CreateIterator() override;
  CQObject* CreatePageBefore(int max_count, int reverse, const CQValue* anchor,
                             const CQValue* low, const CQValue* high) override;
  CQObject* CreatePage(int max_count, int reverse, const CQValue* anchor,
                       const CQValue* low, const CQValue* high) override;
  CQObject* CreateRange(const CQValue* low, const CQValue* high) override;

 private:
  CQObject* MakePage(int max_count, int reverse, int page_end,
                     const CQValue* anchor, const CQValue* low,
                     const CQValue* high);

  CQBTreeValueViews views_;
};

class CQDBBTreeIndex : public CQDBBTree, public CQIFIndex {
 public:
  explicit CQDBBTreeIndex(CQDatabase* database) : CQDBBTree(database) {}

  CQIFIndex* GetIFIndex() override { return this; }
  DWORD GetClassCode() override { return kDBBTreeIndexCode; }
  // A CQDBBTreeValueSetLeafItem; trunk nodes 27, leaves 28.
  CQBTreeItem* CreateItem() override;
  CQBTreeNode* CreateTrunkNode() override;
  CQBTreeNode* CreateLeafNode() override;
  virtual CQBTreeValuesIterator* CreateValuesIterator();
  virtual CQBTreeSubSetValues* CreateSubSetValues();

  // CQIFIndex (see db/btree_interfaces.h).
  int GetCount() override { return CQDBBTree::GetCount(); }
  int IsEmpty() override { return GetCount() == 0; }
  int Contains(const CQValue& key, const CQValue& value) override;
  int CheckKey(const CQValue& key) override { return 1; }
  CQObject* Find(const CQValue& key) override;
  int Add(const CQValue& key, const CQValue& value) override;
  int Remove(const CQValue& key, const CQValue& value) override;
  void DeleteAll() override { CQDBBTree::DeleteAll(); }
  int ChangeKey(const CQValue& old_key, const CQValue& new_key,
                const CQValue& value) override;
  CQIFKeyValueIterator* CreateValueIterator() override;
  CQIFKeyValueIterator* CreateIterator() override;
  CQObject* CreatePageBefore(int max_count, int reverse,
                             const CQValue* anchor_key,
                             const CQValue* anchor_value, const CQValue* low,
                             const CQValue* high) override;
  CQObject* CreatePage(int max_count, int reverse, const CQValue* anchor_key,
                       const CQValue* anchor_value, const CQValue* low,
                       const CQValue* high) override;
  CQObject* CreateRange(const CQValue* low, const CQValue* high) override;

 private:
  CQObject* MakePage(int max_count, int reverse, int page_end,
                     const CQValue* anchor_key, const CQValue* anchor_value,
                     const CQValue* low, const CQValue* high);

  CQBTreeValueViews views_;
};

#endif  // TOVI_DB_BTREE_TABLE_H_
