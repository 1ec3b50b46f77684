// B-tree entries: the item of a node and the small interfaces an item kind
// may answer.
//
// A CQBTreeItem is one entry of a node: a CQValue key plus whatever its kind
// adds (a child node, an object reference, a payload value). Items are owned
// by the item list of the node that holds them. Every comparison of the tree
// goes through the item's virtual Compare, so an item kind decides the full
// order of its tree (key only, key then object id, key then value).
//
// Kinds answer their interfaces through the five getters (null in the base):
//   GetIFFileRW    stored form (stored entries)
//   GetIFObject    reference to an object or child node (trunk entries,
//                  map entries)
//   GetIFDBObject  stored object reference (stored entries with an id)
//   GetIFDBTrunk   separator object id (stored map trunk entries)
//   GetIFValue     payload value (table and index entries)
#ifndef TOVI_DB_BTREE_ITEM_H_
#define TOVI_DB_BTREE_ITEM_H_

#include "base/types.h"
#include "base/value.h"

class CQBTree;
class CQBTreeNode;
class CQDatabase;
class CQItemIFDBObject;
class CQItemIFDBTrunk;
class CQObject;

// Stored form of an entry, written and read with the value codec of the
// entry's database.
class CQItemIFFileRW {
 public:
  virtual ~CQItemIFFileRW() {}
  // The database whose value codec is used.
  virtual CQDatabase* GetDatabase() = 0;
  // Bytes Write produces.
  virtual DWORD GetSerialSize() = 0;
  // Reads the entry from at most `size` bytes; answers the bytes used, or
  // -1 when the bytes end before the entry does.
  virtual int Read(const BYTE* buffer, DWORD size) = 0;
  // Writes the entry (GetSerialSize bytes); answers the bytes written.
  virtual DWORD Write(BYTE* buffer) = 0;
};

// Reference from an entry to an object: the child node of a trunk entry,
// the record of a map entry.
class CQItemIFObject {
 public:
  // The referred object, or null.
  virtual CQObject* GetObject() = 0;
  // Refers to `object` seen as a B-tree node (null when it is none).
  virtual void SetObject(CQObject* object) = 0;
  // The referred child node of `tree`, or null.
  virtual CQBTreeNode* GetChildNode(CQBTree* tree) = 0;
  // Refers to `node` (null clears).
  virtual void SetObjectRef(CQBTreeNode* node) = 0;

 protected:
  ~CQItemIFObject() {}
};

// Payload value of an entry.
class CQItemIFValue {
 public:
  // The value in place.
  virtual CQValue* GetValue() = 0;
  // Stores a copy.
  virtual void SetValue(const CQValue& value) = 0;

 protected:
  ~CQItemIFValue() {}
};

// One entry: a key. Compare orders by the key alone (CQValue order).
class CQBTreeItem {
 public:
  CQBTreeItem() {}
  CQBTreeItem(const CQBTreeItem&) = delete;
  CQBTreeItem& operator=(const CQBTreeItem&) = delete;
  virtual ~CQBTreeItem() {}

  // Interface getters; null here.
  virtual CQItemIFFileRW* GetIFFileRW() { return nullptr; }
  virtual CQItemIFObject* GetIFObject() { return nullptr; }
  virtual CQItemIFDBObject* GetIFDBObject() { return nullptr; }
  virtual CQItemIFDBTrunk* GetIFDBTrunk() { return nullptr; }
  virtual CQItemIFValue* GetIFValue() { return nullptr; }

  // Hooks run by the tree: after the entry was inserted, after it was
  // removed (it leaves the tree, what it refers to stays), and before it is
  // deleted together with what it owns. Nothing here.
  virtual void OnInserted(CQBTree* tree) {}
  virtual void OnRemoved(CQBTree* tree) {}
  virtual void OnDeleted(CQBTree* tree) {}

  // Order of this entry against `other`: negative, 0 or positive.
  virtual int Compare(CQBTreeItem* other);
  // Takes over the sort fields of `other` (here: SetKey of its key).
  virtual void CopyKey(CQBTreeItem* other);
  // The key in place.
  virtual CQValue* GetKey() { return &key_; }
  // Stores a copy of `value` as the key.
  virtual void SetKey(const CQValue& value) { key_.Assign(value); }
  // Copies what makes `other` the entry it is (here: CopyKey); answers
  // this item.
  virtual CQBTreeItem* Assign(CQBTreeItem* other);

 protected:
  CQValue key_;
};

// Trunk entry of the in-memory tree: key (a copy of the highest entry of
// the child's subtree) and the child node.
class CQBTreeTrunkItem : public CQBTreeItem, public CQItemIFObject {
 public:
  CQBTreeTrunkItem() : child_(nullptr) {}

  CQItemIFObject* GetIFObject() override { return this; }
  // Has the child's tree delete the child node, then clears the reference.
  void OnDeleted(CQBTree* tree) override;

  CQObject* GetObject() override;
  void SetObject(CQObject* object) override;
  CQBTreeNode* GetChildNode(CQBTree* tree) override { return child_; }
  void SetObjectRef(CQBTreeNode* node) override { child_ = node; }

 private:
  CQBTreeNode* child_;
};

// Entry with a payload value; Compare stays key only.
class CQBTreeValueItem : public CQBTreeItem, public CQItemIFValue {
 public:
  CQItemIFValue* GetIFValue() override { return this; }
  // Copies the other entry's payload when it has one, then the key.
  CQBTreeItem* Assign(CQBTreeItem* other) override;

  CQValue* GetValue() override { return &value_; }
  void SetValue(const CQValue& value) override { value_.Assign(value); }

 protected:
  CQValue value_;
};

#endif  // TOVI_DB_BTREE_ITEM_H_
