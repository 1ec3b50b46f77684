// B-tree nodes: the ordered item list of a node and the node side of every
// tree algorithm (search, insertion with split, removal with merge and
// refill).
//
// A node holds at most kMaxItems (50) items in ascending Compare order. A
// leaf's items are the tree's entries; a trunk's items are trunk entries,
// each referring to a child one level down and carrying as its key a copy
// of the highest entry of that child's subtree (so the separators are
// exact: the leaf that FindLeaf reaches holds the probe's entry whenever the
// tree has it). There are no sibling links; cursors climb through the
// parents.
//
// Invariants after every completed operation:
//  - every node holds at most 50 items; every node but the root holds at
//    least kMinItems (25) once a removal was balanced;
//  - all leaves are at the same depth; a trunk has at least two children;
//  - every separator equals the highest entry of its subtree, and every
//    entry of a later child is above it.
//
// The generic nodes keep their children and parents as pointers. The
// stored nodes (db/stored_btree_node.h) replace only the references
// (GetParent/SetParent, the trunk entries' child references), item creation
// (CreateItem) and OnChanged (they mark themselves modified); the
// algorithms here are those of every tree.
//
// Structural inconsistencies raise kErrBTreeDamaged (15): a list position
// without item, a trunk entry without child node, an empty node asked for its
// last item, a removal that must rebalance in a trunk with a single child.
#ifndef TOVI_DB_BTREE_NODE_H_
#define TOVI_DB_BTREE_NODE_H_

#include <vector>

#include "base/object.h"
#include "base/ptr_list.h"
#include "db/btree_item.h"

class CQBTree;
class CQBTreeTrunkNode;

// The item list of a node. It also keeps the positions in list order, made
// again on the first search after any change of the list, so that a node
// is searched by bisection.
class CQBTreeItemList : public CQPtrList<CQBTreeItem> {
 public:
  CQPosition InsertNode(CQPosition prev, CQPosition next,
                        CQBTreeItem* item) override;
  void RemoveNode(CQPosition node, int delete_item) override;
  // The positions from head to tail.
  const std::vector<CQPosition>& GetIndex();

 private:
  std::vector<CQPosition> index_;
  int stale_ = 1;
};

class CQBTreeNode : public CQObject {
 public:
  // Fill limits, in entries.
  static const int kMaxItems = 50;
  static const int kMinItems = 25;

  explicit CQBTreeNode(CQBTree* tree);
  CQBTreeNode(const CQBTreeNode&) = delete;
  CQBTreeNode& operator=(const CQBTreeNode&) = delete;
  // Deletes the items still held (not the nodes they refer to).
  ~CQBTreeNode() override;

  CQBTreeNode* GetBTreeNode() override { return this; }

  // The tree the node belongs to.
  CQBTree* GetTree() const { return tree_; }
  void SetTree(CQBTree* tree) { tree_ = tree; }
  // The item list, ascending; positions are stable while the node does not
  // change.
  CQPtrList<CQBTreeItem>& GetItems() { return items_; }
  // The node as a trunk, or null for a leaf.
  virtual CQBTreeTrunkNode* GetTrunkNode() { return nullptr; }

  // Parent node, null for the root.
  virtual CQBTreeNode* GetParent() { return parent_; }
  virtual void SetParent(CQBTreeNode* parent);
  virtual int GetItemCount() { return items_.GetCount(); }

  // The entry that compares equal to `probe` and its leaf (*leaf may be
  // null); null (and a null leaf) when there is none.
  virtual CQBTreeItem* Find(CQBTreeItem* probe, CQBTreeNode** leaf) = 0;
  // The first entry whose payload (referred object or payload value)
  // equals the probe's; a probe with a null key matches on the payload
  // alone. Scans every leaf.
  virtual CQBTreeItem* FindByValue(CQBTreeItem* probe) = 0;
  // Inserts `item` (taken over) into the leaf where it belongs, splitting
  // as needed.
  virtual void Insert(CQBTreeItem* item) = 0;
  // Removes the first entry equal to `probe` below this node and balances
  // the path; the entry is returned unlinked (the caller owns it), or null
  // with nothing changed.
  virtual CQBTreeItem* Remove(CQBTreeItem* probe) = 0;
  // Runs OnRemoved on every entry below, deletes the entries and every
  // node below this one (the node itself stays, empty).
  virtual void RemoveAll() = 0;
  // Runs OnDeleted on every item (trunk entries delete their child nodes)
  // and deletes the items.
  virtual void DeleteAll();
  virtual CQBTreeNode* GetFirstLeaf() = 0;
  virtual CQBTreeNode* GetLastLeaf() = 0;
  // The leaf where `probe` belongs.
  virtual CQBTreeNode* FindLeaf(CQBTreeItem* probe) = 0;
  // The highest entry below this node; kErrBTreeDamaged (15) when the node is
  // empty.
  virtual CQBTreeItem* GetLastItem() = 0;
  // A new empty node of the same kind, made by the tree.
  virtual CQBTreeNode* CreateSibling() = 0;
  // A new item of the kind this node holds.
  virtual CQBTreeItem* CreateItem() = 0;

  // item.CopyKey(from), then OnChanged.
  virtual void UpdateItemKey(CQBTreeItem* item, CQBTreeItem* from);
  // Link an item (null position: after = at the head, before = at the tail),
  // then OnChanged; answer the new position. A trunk first makes itself the
  // parent of the item's child (kErrBTreeDamaged (15) without one).
  virtual CQPosition InsertItemAfter(CQBTreeItem* item, CQPosition pos);
  virtual CQPosition InsertItemBefore(CQBTreeItem* item, CQPosition pos);
  virtual CQPosition AddItemHead(CQBTreeItem* item);
  virtual CQPosition AddItemTail(CQBTreeItem* item);
  // Unlinks the item at `pos` (kept by the caller), then OnChanged.
  virtual void RemoveItemAt(CQPosition pos);
  // OnDeleted of the item at `pos`, deletes it, then OnChanged.
  virtual void DeleteItemAt(CQPosition pos);
  // Splits a node holding more than 50 items: the upper n / 2 move to a new
  // sibling linked right after this node in the parent (a new root when
  // this node was the root); a parent that overflows splits in turn.
  virtual void Split();
  // Moves this node's first items to the target's tail (MoveHeadItemsTo) or
  // its last items to the target's head (MoveTailItemsTo) until the target
  // holds n items or this node is empty.
  virtual void MoveHeadItemsTo(CQBTreeNode* target, int n);
  virtual void MoveTailItemsTo(CQBTreeNode* target, int n);
  // Raises the separators above this node that compare below `item`,
  // climbing while they do.
  virtual void UpdateParentKey(CQBTreeItem* item);
  // Runs after every change of the node; nothing here.
  virtual void OnChanged() {}
  // Number of entries below this node.
  virtual int Recount() = 0;
  // Leaf: links `item` before the first item that compares greater (equal items
  // keep their insertion order). kErrBTreeDamaged (15) in a trunk.
  virtual CQPosition InsertSorted(CQBTreeItem* item);
  // Bisection of the item list, which is ascending (every item's Compare
  // with a probe is monotone along the list): the first position whose item
  // compares at or above `probe` (null when every item is below it), and the
  // last one whose item compares at or below it (null when every item is
  // above it). kErrBTreeDamaged (15) for a position without item.
  CQPosition FirstNotBelow(CQBTreeItem* probe);
  CQPosition LastNotAbove(CQBTreeItem* probe);
  // Trunk: links a new trunk entry for `child` (key = the child's last item)
  // after `pos` (null: at the head) and raises the separators above.
  // kErrBTreeDamaged (15) in a leaf.
  virtual CQPosition InsertSorted(CQBTreeNode* child, CQPosition pos);

 protected:
  // The item at `pos`; kErrBTreeDamaged (15) for a missing position or item.
  CQBTreeItem* ItemAt(CQPosition pos);
  // Runs before an item is linked into this node; nothing here.
  virtual void AdoptItem(CQBTreeItem* item) {}

 private:
  // The position of an item just linked, after OnChanged; error 1 when the
  // link failed (null).
  CQPosition Placed(CQPosition pos);

  CQBTree* tree_;
  CQBTreeNode* parent_;
  CQBTreeItemList items_;
};

// Inner node: each item refers to a child one level down.
class CQBTreeTrunkNode : public CQBTreeNode {
 public:
  explicit CQBTreeTrunkNode(CQBTree* tree) : CQBTreeNode(tree) {}

  CQBTreeTrunkNode* GetTrunkNode() override { return this; }

  CQBTreeItem* Find(CQBTreeItem* probe, CQBTreeNode** leaf) override;
  CQBTreeItem* FindByValue(CQBTreeItem* probe) override;
  void Insert(CQBTreeItem* item) override;
  CQBTreeItem* Remove(CQBTreeItem* probe) override;
  void RemoveAll() override;
  CQBTreeNode* GetFirstLeaf() override;
  CQBTreeNode* GetLastLeaf() override;
  CQBTreeNode* FindLeaf(CQBTreeItem* probe) override;
  CQBTreeItem* GetLastItem() override;
  CQBTreeNode* CreateSibling() override;
  // A CQBTreeTrunkItem.
  CQBTreeItem* CreateItem() override;
  int Recount() override;
  using CQBTreeNode::InsertSorted;
  CQPosition InsertSorted(CQBTreeNode* child, CQPosition pos) override;

  // Position of the item that refers to `child`, null when none.
  virtual CQPosition FindChildPosition(CQBTreeNode* child);
  // The first item whose Compare(probe) is not negative; the last item
  // when every separator is below the probe; null for an empty node.
  virtual CQBTreeItem* FindChild(CQBTreeItem* probe);
  // FindByValue on every child in order; the first hit.
  virtual CQBTreeItem* ScanChildrenByValue(CQBTreeItem* probe);

  // The child node of `item`; kErrBTreeDamaged (15) when it has none.
  CQBTreeNode* ChildOf(CQBTreeItem* item);
  // Whether `item` refers to `child`. Here: the child pointer; stored
  // nodes compare object ids, so no sibling is loaded.
  virtual int RefersTo(CQBTreeItem* item, CQBTreeNode* child);

 protected:
  // Makes this node the parent of the item's child.
  void AdoptItem(CQBTreeItem* item) override;
};

// Leaf: its items are the entries of the tree.
class CQBTreeLeafNode : public CQBTreeNode {
 public:
  explicit CQBTreeLeafNode(CQBTree* tree) : CQBTreeNode(tree) {}

  CQBTreeItem* Find(CQBTreeItem* probe, CQBTreeNode** leaf) override;
  CQBTreeItem* FindByValue(CQBTreeItem* probe) override;
  void Insert(CQBTreeItem* item) override;
  CQBTreeItem* Remove(CQBTreeItem* probe) override;
  void RemoveAll() override;
  CQBTreeNode* GetFirstLeaf() override { return this; }
  CQBTreeNode* GetLastLeaf() override { return this; }
  CQBTreeNode* FindLeaf(CQBTreeItem* probe) override { return this; }
  CQBTreeItem* GetLastItem() override;
  CQBTreeNode* CreateSibling() override;
  // The tree's CreateItem.
  CQBTreeItem* CreateItem() override;
  int Recount() override { return GetItemCount(); }
  using CQBTreeNode::InsertSorted;
  CQPosition InsertSorted(CQBTreeItem* item) override;
};

#endif  // TOVI_DB_BTREE_NODE_H_
