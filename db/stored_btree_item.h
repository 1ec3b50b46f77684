// Stored B-tree entries: what a node record holds, and how each entry kind
// orders itself and refers to other stored objects.
//
// Stored forms (little-endian; a value is the database's value codec):
//
//   class                       stored form                  Compare
//   CQDBBTreeItem               key                          key
//   CQDBBTreeObjectItem         key, u32 object id           key
//   CQDBBTreeObjectLeafItem     key, u32 object id           key, then id
//   CQDBBTreeRelationLeafItem   key, u32 object id           key, then id
//   CQDBBTreeObjectTrunkItem    key, u32 child id,           key, then
//                               u32 separator object id      separator id
//   CQDBBTreeValueItem          key, value                   key
//   CQDBBTreeValueSetLeafItem   key, value                   key, then value
//   CQDBBTreeValueSetTrunkItem  key, u32 child id, value     key, then value
//
// "Key, then id": equal keys order by the other entry's id (a trunk entry's
// separator id, else its object id) as unsigned numbers; when that id is 0
// the entries compare equal, so a probe with id 0 matches every entry of its
// key and a key-only probe meets the first of them.
// "Key, then value": equal keys order by the payload values (CQValue order);
// kErrBTreeDamaged (15) when the other entry has no value. A probe with a null
// value sorts below every stored value of its key.
//
// A trunk entry's key and second field are a copy of the highest entry of
// its child subtree (CopyKey takes them from a leaf or a trunk entry).
//
// An object reference (CQDBBTreeObjectItem) keeps the object id and caches
// the id-index entry, through which the loaded object is found (and loaded
// on demand). Owning entries delete their record when they are deleted; a
// relation entry registers (key, map id) in its record when inserted and
// unregisters it when removed or deleted.
#ifndef TOVI_DB_STORED_BTREE_ITEM_H_
#define TOVI_DB_STORED_BTREE_ITEM_H_

#include "base/types.h"
#include "base/value.h"
#include "db/btree_item.h"

class CQDBItem;
class CQIFDBRelated;

// Stored object reference of an entry.
class CQItemIFDBObject : public CQItemIFObject, public CQItemIFFileRW {
 public:
  virtual DWORD GetID() = 0;
  // Sets the id only; the cached index entry is not touched.
  virtual void SetID(DWORD id) = 0;
  virtual CQDBItem* GetIndexEntry() = 0;
  virtual void SetIndexEntry(CQDBItem* entry) = 0;
};

// Separator object id of a map trunk entry.
class CQItemIFDBTrunk {
 public:
  virtual ~CQItemIFDBTrunk() {}
  virtual DWORD GetSeparatorID() = 0;
  virtual void SetSeparatorID(DWORD id) = 0;
};

// Key-only stored entry.
class CQDBBTreeItem : public CQBTreeItem, public CQItemIFFileRW {
 public:
  explicit CQDBBTreeItem(CQDatabase* database) : database_(database) {}

  CQItemIFFileRW* GetIFFileRW() override { return this; }
  CQDatabase* GetDatabase() override { return database_; }
  DWORD GetSerialSize() override;
  int Read(const BYTE* buffer, DWORD size) override;
  DWORD Write(BYTE* buffer) override;

 private:
  CQDatabase* database_;
};

// Entry that refers to a stored object by id: a table trunk entry (child
// node), the base of map entries, and the references of trees and nodes.
class CQDBBTreeObjectItem : public CQBTreeItem, public CQItemIFDBObject {
 public:
  explicit CQDBBTreeObjectItem(CQDatabase* database);

  CQItemIFFileRW* GetIFFileRW() override { return this; }
  CQItemIFObject* GetIFObject() override { return this; }
  CQItemIFDBObject* GetIFDBObject() override { return this; }
  // Deletes the referred object from the database (a child node with its
  // subtree, an owned record with its contents), then clears the reference.
  void OnDeleted(CQBTree* tree) override;
  // Copies the other entry's object id when it has one, then the key.
  CQBTreeItem* Assign(CQBTreeItem* other) override;

  // The referred object, loaded when needed; null for id 0, a deleted or
  // unreadable object.
  CQObject* GetObject() override;
  // Refers to a stored object of the same database (kErrBTreeDamaged (15) for
  // anything else); null clears.
  void SetObject(CQObject* object) override;
  // GetObject seen as a node of `tree` (the node takes the tree); null when
  // the object is no node.
  CQBTreeNode* GetChildNode(CQBTree* tree) override;
  void SetObjectRef(CQBTreeNode* node) override;
  DWORD GetID() override { return id_; }
  void SetID(DWORD id) override { id_ = id; }
  CQDBItem* GetIndexEntry() override { return entry_; }
  void SetIndexEntry(CQDBItem* entry) override { entry_ = entry; }

  CQDatabase* GetDatabase() override { return database_; }
  DWORD GetSerialSize() override;
  int Read(const BYTE* buffer, DWORD size) override;
  DWORD Write(BYTE* buffer) override;

 private:
  CQDatabase* database_;
  DWORD id_;
  CQDBItem* entry_;  // not owned; null until looked up
};

// Map leaf entry (key, record id), ordered by key, then id.
class CQDBBTreeObjectLeafItem : public CQDBBTreeObjectItem {
 public:
  using CQDBBTreeObjectItem::CQDBBTreeObjectItem;
  int Compare(CQBTreeItem* other) override;
};

// Relation map leaf entry: the record knows the (key, map) pairs that
// index it.
class CQDBBTreeRelationLeafItem : public CQDBBTreeObjectLeafItem {
 public:
  using CQDBBTreeObjectLeafItem::CQDBBTreeObjectLeafItem;
  // AddRelationMapEntry (key, map id) on the record.
  void OnInserted(CQBTree* tree) override;
  // RemoveRelationMapEntry (key, map id) on the record.
  void OnRemoved(CQBTree* tree) override;
  // As OnRemoved; the record stays.
  void OnDeleted(CQBTree* tree) override;

 private:
  // The record as a relation target and the tree's id; false when either
  // is missing (a record that cannot be loaded is skipped).
  bool Target(CQBTree* tree, CQIFDBRelated** related, DWORD* map_id);
};

// Map trunk entry: key and separator id of the highest entry below, and
// the child node id.
class CQDBBTreeObjectTrunkItem : public CQDBBTreeObjectItem,
                                 public CQItemIFDBTrunk {
 public:
  explicit CQDBBTreeObjectTrunkItem(CQDatabase* database)
      : CQDBBTreeObjectItem(database), separator_id_(0) {}

  CQItemIFDBTrunk* GetIFDBTrunk() override { return this; }
  // The child node is deleted with the tree's DeleteNode.
  void OnDeleted(CQBTree* tree) override;
  int Compare(CQBTreeItem* other) override;
  // Key, and as separator the other's separator id or object id.
  void CopyKey(CQBTreeItem* other) override;
  DWORD GetSeparatorID() override { return separator_id_; }
  void SetSeparatorID(DWORD id) override { separator_id_ = id; }

  DWORD GetSerialSize() override;
  int Read(const BYTE* buffer, DWORD size) override;
  DWORD Write(BYTE* buffer) override;

 private:
  DWORD separator_id_;
};

// Table entry (key, value), ordered by key.
class CQDBBTreeValueItem : public CQBTreeValueItem, public CQItemIFFileRW {
 public:
  explicit CQDBBTreeValueItem(CQDatabase* database) : database_(database) {}

  CQItemIFFileRW* GetIFFileRW() override { return this; }
  CQDatabase* GetDatabase() override { return database_; }
  DWORD GetSerialSize() override;
  int Read(const BYTE* buffer, DWORD size) override;
  DWORD Write(BYTE* buffer) override;

 private:
  CQDatabase* database_;
};

// Index leaf entry (key, value), ordered by key, then value.
class CQDBBTreeValueSetLeafItem : public CQDBBTreeValueItem {
 public:
  using CQDBBTreeValueItem::CQDBBTreeValueItem;
  int Compare(CQBTreeItem* other) override;
};

// Index trunk entry: key and value of the highest entry below, and the
// child node id.
class CQDBBTreeValueSetTrunkItem : public CQDBBTreeObjectItem,
                                   public CQItemIFValue {
 public:
  using CQDBBTreeObjectItem::CQDBBTreeObjectItem;

  CQItemIFValue* GetIFValue() override { return this; }
  int Compare(CQBTreeItem* other) override;
  // Key and value (kErrBTreeDamaged (15) when the other has no value); Assign
  // thus copies child id, key and value.
  void CopyKey(CQBTreeItem* other) override;
  CQValue* GetValue() override { return &value_; }
  void SetValue(const CQValue& value) override { value_.Assign(value); }

  DWORD GetSerialSize() override;
  int Read(const BYTE* buffer, DWORD size) override;
  DWORD Write(BYTE* buffer) override;

 private:
  CQValue value_;
};

#endif  // TOVI_DB_STORED_BTREE_ITEM_H_
