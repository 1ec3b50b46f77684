// B-tree maps: stored key -> record maps of one database.
//
//   class                        code  equal keys  owns records  registered
//   CQDBBTreeMap                 12    allowed     yes           no
//   CQDBBTreeUniqueMap           13    refused     yes           no
//   CQDBBTreeRelationMap         14    allowed     no            yes
//   CQDBBTreeUniqueRelationMap   15    refused     no            yes
//
// An entry is (key, record id), ordered by key, then id, so the records of
// one key come out in ascending id (creation) order. Trunk nodes are kind
// 22; leaves kind 24, or 25 for relation maps. Owning means that deleting
// an entry (or the whole map) deletes the record; a relation map is a
// secondary index whose entries are remembered in the record's relation
// map list, so that a deleted record leaves every index.
//
// Every lookup or change by key first asks CheckKey (all keys here; the
// key-typed kinds of db/btree_typed.h test the type) and raises
// kErrBTreeKeyType (16) for a refused key before anything changes.
//
// Unique maps refuse a key that is taken: Add answers 0, and ChangeKey /
// ChangeEntryKey test the new key before the entry is touched, so a record
// never drops out of the map on a refused change.
//
// Cursors and views handed out are kept in the map's lists and deleted with
// the map object; callers never delete them, and must not use them after
// the map changed.
#ifndef TOVI_DB_BTREE_MAP_H_
#define TOVI_DB_BTREE_MAP_H_

#include "db/btree_cursor.h"
#include "db/btree_interfaces.h"
#include "db/btree_subset.h"
#include "db/stored_btree.h"

class CQDBBTreeMap : public CQDBBTree, public CQIFDBMap {
 public:
  explicit CQDBBTreeMap(CQDatabase* database);

  CQIFMap* GetIFMap() override { return this; }
  CQIFDBMap* GetIFDBMap() override { return this; }
  DWORD GetClassCode() override { return kDBBTreeMapCode; }

  // Entry and node kinds of the map.
  CQBTreeItem* CreateItem() override;
  CQBTreeNode* CreateTrunkNode() override;
  CQBTreeNode* CreateLeafNode() override;
  // A new cursor / list view, kept in the map's lists.
  virtual CQBTreeObjectIterator* CreateObjectIterator();
  virtual CQBTreeSubSetDBList* CreateSubSetList();

  // CQIFMap (see db/btree_interfaces.h).
  int GetCount() override { return CQDBBTree::GetCount(); }
  int IsEmpty() override { return GetCount() == 0; }
  int CheckKey(const CQValue& key) override { return 1; }
  CQObject* Find(const CQValue& key) override;
  int Add(const CQValue& key, CQObject* object) override;
  CQObject* Remove(const CQValue& key) override;
  int Delete(const CQValue& key) override;
  void DeleteAll() override { CQDBBTree::DeleteAll(); }
  int ChangeKey(const CQValue& old_key, const CQValue& new_key) override;
  CQIFMapIterator* CreateIteratorAt(const CQValue& key, int backward) override;
  CQIFMapIterator* CreateIterator() override;
  CQObject* CreatePageBefore(int max_count, int reverse, CQSearch* filter,
                             const CQValue* anchor, const CQValue* low,
                             const CQValue* high) override;
  CQObject* CreatePage(int max_count, int reverse, CQSearch* filter,
                       const CQValue* anchor, const CQValue* low,
                       const CQValue* high) override;
  CQObject* CreateRange(const CQValue* low, const CQValue* high) override;
  void RemoveAll() override { CQDBBTree::RemoveAll(); }
  int Recount() override { return CQDBBTree::Recount(); }
  // "Root ID: %d", "Root: %d" (item count), then per root item "ID: %d"
  // (object id, a trunk entry's child id) and "Child: %d" (separator id)
  // or "Leaf Node."; lines end with "\r\n". When the database has no
  // object 1124438 the line "Old Root(1124438) is not found." comes first;
  // a root that cannot be loaded gives only "Failed to get Root Node.".
  void Dump(CQString& out) override;

  // CQIFDBMap.
  CQObject* FindEntry(const CQValue& key, DWORD id) override;
  CQObject* RemoveEntry(const CQValue& key, DWORD id) override;
  int DeleteEntry(const CQValue& key, DWORD id) override;
  int ChangeEntryKey(const CQValue& old_key, const CQValue& new_key,
                     DWORD id) override;
  const CQValue* FindKeyOf(DWORD id) override;
  CQIFMapIterator* CreateEntryIteratorAt(const CQValue& key, DWORD id,
                                         int backward) override;
  CQIFMapIterator* CreateEntryIterator(const CQValue& key, DWORD id,
                                       int backward) override;
  CQIFMapIterator* CreateKeyIterator(const CQValue& key, int backward) override;
  CQIFMapIterator* CreateAllIterator() override;
  CQObject* CreateEntryPageBefore(int max_count, int reverse, CQSearch* filter,
                                  const CQValue* anchor_key, DWORD anchor_id,
                                  const CQValue* low_key, DWORD low_id,
                                  const CQValue* high_key,
                                  DWORD high_id) override;
  CQObject* CreateEntryPage(int max_count, int reverse, CQSearch* filter,
                            const CQValue* anchor_key, DWORD anchor_id,
                            const CQValue* low_key, DWORD low_id,
                            const CQValue* high_key, DWORD high_id) override;
  CQObject* CreateEntryRange(const CQValue* low_key, DWORD low_id,
                             const CQValue* high_key, DWORD high_id) override;

 protected:
  // Unique kinds refuse equal keys; relation kinds register their entries.
  virtual int IsUnique() { return 0; }
  virtual int IsRelation() { return 0; }

 private:
  // Raises kErrBTreeKeyType (16) when CheckKey refuses the key.
  void RequireKey(const CQValue& key);
  // A fresh leaf entry (key, id); the caller owns it.
  CQBTreeItem* MakeProbe(const CQValue& key, DWORD id);
  // A probe for an optional anchor or bound key, or null.
  CQBTreeItem* MakeBound(const CQValue* key, DWORD id);
  // The entry (key, id) (id 0: the first of the key), or null.
  CQBTreeItem* FindItem(const CQValue& key, DWORD id);
  // Takes the entry out of the tree; null when none. Its hooks have not
  // run.
  CQBTreeItem* TakeItem(const CQValue& key, DWORD id);
  // Whether the key is taken by an entry other than (old key, id).
  int KeyTaken(const CQValue& old_key, const CQValue& new_key);
  // A list view of every entry of the key, or null.
  CQObject* FindAll(const CQValue& key);
  CQObject* MakePage(int max_count, int reverse, CQSearch* filter, int page_end,
                     const CQValue* anchor_key, DWORD anchor_id,
                     const CQValue* low_key, DWORD low_id,
                     const CQValue* high_key, DWORD high_id);

  CQPtrList<CQBTreeObjectIterator> iterators_;
  CQPtrList<CQBTreeSubSetDBList> subsets_;
};

class CQDBBTreeUniqueMap : public CQDBBTreeMap {
 public:
  using CQDBBTreeMap::CQDBBTreeMap;
  DWORD GetClassCode() override { return kDBBTreeUniqueMapCode; }

 protected:
  int IsUnique() override { return 1; }
};

class CQDBBTreeRelationMap : public CQDBBTreeMap {
 public:
  using CQDBBTreeMap::CQDBBTreeMap;
  DWORD GetClassCode() override { return kDBBTreeRelationMapCode; }

 protected:
  int IsRelation() override { return 1; }
};

class CQDBBTreeUniqueRelationMap : public CQDBBTreeUniqueMap {
 public:
  using CQDBBTreeUniqueMap::CQDBBTreeUniqueMap;
  DWORD GetClassCode() override { return kDBBTreeUniqueRelationMapCode; }

 protected:
  int IsRelation() override { return 1; }
};

#endif  // TOVI_DB_BTREE_MAP_H_
