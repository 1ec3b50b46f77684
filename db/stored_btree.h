// CQDBBTree (class code 11): a B-tree whose tree object and nodes are
// stored objects of one database.
//
// Body (8 bytes, little-endian): u32 entry count, u32 object id of the root
// node (0 when none). The root node is loaded when first used.
//
// The tree keeps the generic algorithms of db/btree.h and replaces only:
//  - the root reference (a stored reference instead of a pointer);
//  - the factories: CreateItem, CreateTrunkNode and CreateLeafNode make the
//    kinds of the tree (maps, tables and indexes override them) and
//    register new nodes with the database at once;
//  - DeleteNode, which deletes the node's record (its DeleteContents runs
//    DeleteAll first, so a trunk takes its subtree along).
// Insert, Remove (when it removed), RemoveAll, DeleteAll, Recount and root
// changes mark the tree object modified, so the count and root id are
// rewritten at commit.
//
// A new stored tree gets its root leaf from InitializeContent, so it has a
// root from its creation on; RemoveAll and DeleteAll delete every node (the
// root included) and the next insertion makes a new root leaf.
#ifndef TOVI_DB_STORED_BTREE_H_
#define TOVI_DB_STORED_BTREE_H_

#include "db/btree.h"
#include "db/stored_btree_item.h"
#include "db/stored_btree_node.h"
#include "db/stored_object.h"

// Class codes of the stored tree kinds.
enum {
  kDBBTreeCode = 11,
  kDBBTreeMapCode = 12,
  kDBBTreeUniqueMapCode = 13,
  kDBBTreeRelationMapCode = 14,
  kDBBTreeUniqueRelationMapCode = 15,
  kDBBTreeTableCode = 16,
  kDBBTreeIndexCode = 17,
};

class CQDBBTree : public CQBTree, public CQDBData {
 public:
  explicit CQDBBTree(CQDatabase* database);

  CQIFDBData* GetIFDBData() override { return this; }

  // CQBTree.
  CQBTreeNode* GetRoot() override;
  void SetRoot(CQBTreeNode* node) override;
  void Insert(CQBTreeItem* item) override;
  CQBTreeItem* Remove(CQBTreeItem* probe) override;
  void RemoveAll() override;
  void DeleteAll() override;
  int Recount() override;
  // A CQDBBTreeItem.
  CQBTreeItem* CreateItem() override;
  // A CQDBBTreeTrunkNode / CQDBBTreeLeafNode, registered.
  CQBTreeNode* CreateTrunkNode() override;
  CQBTreeNode* CreateLeafNode() override;
  void DeleteNode(CQBTreeNode* node) override;

  // Stored data.
  DWORD GetClassCode() override { return kDBBTreeCode; }
  DWORD GetSerialSize() override { return 8; }
  int ReadBody(const BYTE* body, DWORD size) override;
  DWORD WriteBody(BYTE* body) override;
  // Makes the root leaf when the tree has no root.
  int InitializeContent() override;
  // DeleteAll.
  void DeleteContents() override;
  // Unloads the root node (and through it the loaded nodes below that have
  // no pending change).
  void ReleaseChildren() override;

  // Object id of the root node, 0 when none.
  DWORD GetRootID() { return root_.GetID(); }

 protected:
  // Registers a node made by a factory; answers it.
  CQBTreeNode* Register(CQBTreeNode* node);

 private:
  CQDBBTreeObjectItem root_;
};

#endif  // TOVI_DB_STORED_BTREE_H_
