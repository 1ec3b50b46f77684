// CQBTree: the tree object of every ordered index: entry count, root node,
// and the factories the algorithms of db/btree_node.h call.
//
// The generic tree keeps its nodes in memory and owns them through its root
// pointer. The stored tree (db/stored_btree.h) keeps the root as a stored
// reference and overrides GetRoot/SetRoot, the three factories and
// DeleteNode; nothing else changes.
//
// Insertion creates the root leaf on first use, splits nodes above 50
// entries (a root split adds a level). Removal balances nodes below 25 by
// merge or refill and collapses a trunk root left with a single child (the
// depth drops by one); an emptied leaf root stays. RemoveAll and DeleteAll
// delete every node, the root included, and leave the tree without root
// until the next insertion.
//
// Errors: kErrNoObject (7) when an insertion finds no root although the count
// is not 0 (the root reference was lost); kErrBTreeDamaged (15) for structural
// inconsistencies.
#ifndef TOVI_DB_BTREE_H_
#define TOVI_DB_BTREE_H_

#include "base/object.h"
#include "db/btree_item.h"
#include "db/btree_node.h"

class CQBTree : public CQObject {
 public:
  CQBTree();
  CQBTree(const CQBTree&) = delete;
  CQBTree& operator=(const CQBTree&) = delete;
  // Deletes the in-memory nodes and their items (a generic root only).
  ~CQBTree() override;

  // Number of entries.
  int GetCount() const { return count_; }

  // The root node or null. A node made root gets no parent.
  virtual CQBTreeNode* GetRoot() { return root_; }
  virtual void SetRoot(CQBTreeNode* node);
  // The root's operations; null without a root.
  virtual CQBTreeItem* Find(CQBTreeItem* probe, CQBTreeNode** leaf);
  virtual CQBTreeItem* FindByValue(CQBTreeItem* probe);
  // Takes `item` over, inserts it, counts it, then runs its OnInserted.
  virtual void Insert(CQBTreeItem* item);
  // Removes the first entry equal to `probe`; the caller owns the result
  // (its hooks have not run). Null when there is none (nothing changes).
  virtual CQBTreeItem* Remove(CQBTreeItem* probe);
  // Every entry leaves the tree (OnRemoved), every node is deleted; count 0,
  // no root.
  virtual void RemoveAll();
  // Every entry is deleted with what it owns (OnDeleted), every node is
  // deleted; count 0, no root.
  virtual void DeleteAll();
  // A new leaf entry of the tree's kind: here a key-only CQBTreeItem.
  virtual CQBTreeItem* CreateItem();
  // New empty nodes belonging to this tree.
  virtual CQBTreeNode* CreateTrunkNode();
  virtual CQBTreeNode* CreateLeafNode();
  // Destroys a node that was emptied or whose entries go with it: runs its
  // DeleteAll, then deletes it.
  virtual void DeleteNode(CQBTreeNode* node);
  virtual CQBTreeNode* GetFirstLeaf();
  virtual CQBTreeNode* GetLastLeaf();
  virtual CQBTreeNode* FindLeaf(CQBTreeItem* probe);
  // Recounts the entries from the nodes, stores and answers the count.
  virtual int Recount();

 protected:
  void SetCount(int count) { count_ = count; }

 private:
  int count_;
  CQBTreeNode* root_;
};

#endif  // TOVI_DB_BTREE_H_
