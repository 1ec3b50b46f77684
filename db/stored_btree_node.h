// Stored B-tree nodes: each node is a record of its own, referred to by
// object id, loaded on first use and rewritten at commit when changed.
//
//   class                        code  base                entries
//   CQDBBTreeTrunkNode           21    CQBTreeTrunkNode    CQDBBTreeObjectItem
//   CQDBBTreeObjectTrunkNode     22    CQDBBTreeTrunkNode
//   CQDBBTreeObjectTrunkItem CQDBBTreeLeafNode            23    CQBTreeLeafNode
//   CQDBBTreeItem CQDBBTreeObjectLeafNode      24    CQDBBTreeLeafNode
//   CQDBBTreeObjectLeafItem CQDBBTreeRelationLeafNode    25 CQDBBTreeLeafNode
//   CQDBBTreeRelationLeafItem CQDBBTreeValueLeafNode       26 CQDBBTreeLeafNode
//   CQDBBTreeValueItem CQDBBTreeValueSetTrunkNode   27    CQDBBTreeTrunkNode
//   CQDBBTreeValueSetTrunkItem CQDBBTreeValueSetLeafNode    28
//   CQDBBTreeLeafNode   CQDBBTreeValueSetLeafItem
//
// Body (little-endian): u32 object id of the parent node (0 for the root),
// u32 n, then the n entries in their stored forms, ascending. ReadBody
// refuses (-1) a body whose count or entries run past its size.
//
// A stored node differs from the generic node only in its references (the
// parent is a stored reference; trunk entries refer to children by id and
// are matched by id, so finding a child's entry loads no sibling), its
// entry factory, and OnChanged, which marks the node modified so that every
// change of its entries or parent is rewritten at commit. Deleting a node
// record (DeleteContents) runs DeleteAll: a trunk deletes its subtree, a
// leaf of an owning map deletes the records its entries refer to.
#ifndef TOVI_DB_STORED_BTREE_NODE_H_
#define TOVI_DB_STORED_BTREE_NODE_H_

#include "db/btree_node.h"
#include "db/stored_btree_item.h"
#include "db/stored_object.h"

// Class codes of the stored nodes.
enum {
  kDBBTreeTrunkNodeCode = 21,
  kDBBTreeObjectTrunkNodeCode = 22,
  kDBBTreeLeafNodeCode = 23,
  kDBBTreeObjectLeafNodeCode = 24,
  kDBBTreeRelationLeafNodeCode = 25,
  kDBBTreeValueLeafNodeCode = 26,
  kDBBTreeValueSetTrunkNodeCode = 27,
  kDBBTreeValueSetLeafNodeCode = 28,
};

// The stored side shared by trunk and leaf nodes: the parent reference and
// the body format.
class CQDBBTreeNodeData : public CQDBData {
 public:
  CQDBBTreeNodeData(CQDatabase* database, CQBTreeNode* node);

  DWORD GetSerialSize() override;
  int ReadBody(const BYTE* body, DWORD size) override;
  DWORD WriteBody(BYTE* body) override;
  // The node's DeleteAll.
  void DeleteContents() override;

  // The parent node, loaded when needed; null for the root.
  CQBTreeNode* GetParentNode();
  // Points the parent reference at `parent`; marks the node modified when
  // the parent id changes.
  void SetParentNode(CQBTreeNode* parent);
  DWORD GetParentID() { return parent_.GetID(); }

 private:
  CQBTreeNode* node_;
  CQDBBTreeObjectItem parent_;
};

class CQDBBTreeTrunkNode : public CQBTreeTrunkNode, public CQDBBTreeNodeData {
 public:
  CQDBBTreeTrunkNode(CQDatabase* database, CQBTree* tree);

  CQIFDBData* GetIFDBData() override { return this; }
  DWORD GetClassCode() override { return kDBBTreeTrunkNodeCode; }
  CQBTreeNode* GetParent() override { return GetParentNode(); }
  void SetParent(CQBTreeNode* parent) override;
  void OnChanged() override { MarkModified(); }
  CQBTreeItem* CreateItem() override;
  // Compares the entry's child id with the child's object id.
  int RefersTo(CQBTreeItem* item, CQBTreeNode* child) override;
  // Unloads every child node (those without a pending change) and forgets
  // the cached index entries.
  void ReleaseChildren() override;
};

class CQDBBTreeObjectTrunkNode : public CQDBBTreeTrunkNode {
 public:
  using CQDBBTreeTrunkNode::CQDBBTreeTrunkNode;
  DWORD GetClassCode() override { return kDBBTreeObjectTrunkNodeCode; }
  CQBTreeItem* CreateItem() override;
};

class CQDBBTreeValueSetTrunkNode : public CQDBBTreeTrunkNode {
 public:
  using CQDBBTreeTrunkNode::CQDBBTreeTrunkNode;
  DWORD GetClassCode() override { return kDBBTreeValueSetTrunkNodeCode; }
  CQBTreeItem* CreateItem() override;
};

class CQDBBTreeLeafNode : public CQBTreeLeafNode, public CQDBBTreeNodeData {
 public:
  CQDBBTreeLeafNode(CQDatabase* database, CQBTree* tree);

  CQIFDBData* GetIFDBData() override { return this; }
  DWORD GetClassCode() override { return kDBBTreeLeafNodeCode; }
  CQBTreeNode* GetParent() override { return GetParentNode(); }
  void SetParent(CQBTreeNode* parent) override;
  void OnChanged() override { MarkModified(); }
  // A key-only CQDBBTreeItem, so that a plain stored tree reads back.
  CQBTreeItem* CreateItem() override;
};

class CQDBBTreeObjectLeafNode : public CQDBBTreeLeafNode {
 public:
  using CQDBBTreeLeafNode::CQDBBTreeLeafNode;
  DWORD GetClassCode() override { return kDBBTreeObjectLeafNodeCode; }
  CQBTreeItem* CreateItem() override;
};

class CQDBBTreeRelationLeafNode : public CQDBBTreeLeafNode {
 public:
  using CQDBBTreeLeafNode::CQDBBTreeLeafNode;
  DWORD GetClassCode() override { return kDBBTreeRelationLeafNodeCode; }
  CQBTreeItem* CreateItem() override;
};

class CQDBBTreeValueLeafNode : public CQDBBTreeLeafNode {
 public:
  using CQDBBTreeLeafNode::CQDBBTreeLeafNode;
  DWORD GetClassCode() override { return kDBBTreeValueLeafNodeCode; }
  CQBTreeItem* CreateItem() override;
};

class CQDBBTreeValueSetLeafNode : public CQDBBTreeLeafNode {
 public:
  using CQDBBTreeLeafNode::CQDBBTreeLeafNode;
  DWORD GetClassCode() override { return kDBBTreeValueSetLeafNodeCode; }
  CQBTreeItem* CreateItem() override;
};

// A new, unregistered stored node for a node class code (21-28), or null.
CQObject* CreateDBBTreeNode(DWORD class_code, CQDatabase* database);

#endif  // TOVI_DB_STORED_BTREE_NODE_H_
