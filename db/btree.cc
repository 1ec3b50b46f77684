/*
 * Runs a B-tree from its root node: searches, inserts and removals are passed down to the nodes,
 * while the tree looks after the root and the item count. The first Insert creates a leaf as root,
 * and Remove drops a trunk root that is down to one child. Nodes come from the Create methods and
 * go through DeleteNode, which empties a node before freeing it.
 */
#include "db/btree.h"

#include <new>

#include "base/exception.h"

CQBTree::CQBTree() : count_(0), root_(nullptr) {}

CQBTree::~CQBTree() {
  if (root_ == nullptr) return;
  root_->DeleteAll();
  delete root_;
}

// A root has no parent, so a child moved up loses its old link here.
void CQBTree::SetRoot(CQBTreeNode* node) {
  if (node != nullptr) node->SetParent(nullptr);
  root_ = node;
}

CQBTreeItem* CQBTree::Find(CQBTreeItem* probe, CQBTreeNode** leaf) {
  CQBTreeNode* root = GetRoot();
  if (root == nullptr) {
    if (leaf != nullptr) *leaf = nullptr;
    return nullptr;
  }
  return root->Find(probe, leaf);
}

CQBTreeItem* CQBTree::FindByValue(CQBTreeItem* probe) {
  CQBTreeNode* root = GetRoot();
  return root != nullptr ? root->FindByValue(probe) : nullptr;
}

void CQBTree::Insert(CQBTreeItem* item) {
  CQBTreeNode* root = GetRoot();
  if (root == nullptr) {
    // A count without a root means the entries cannot be reached. Throwing here avoids starting an
    // empty tree over them.
    if (count_ != 0) ThrowError(kErrNoObject);
    root = CreateLeafNode();
    SetRoot(root);
  }
  root->Insert(item);
  // Counted only after the node insert returns, so a throw there leaves the count unchanged.
  ++count_;
  item->OnInserted(this);
}

CQBTreeItem* CQBTree::Remove(CQBTreeItem* probe) {
  CQBTreeNode* root = GetRoot();
  if (root == nullptr) return nullptr;
  CQBTreeItem* removed = root->Remove(probe);
  if (removed == nullptr) return nullptr;
  CQBTreeTrunkNode* trunk = root->GetTrunkNode();
  if (trunk != nullptr && trunk->GetItemCount() == 1) {
    // A trunk root with a single child: the child becomes the root.
    CQBTreeItem* only = trunk->GetItems().GetHead();
    CQBTreeNode* child = trunk->ChildOf(only);
    // Cut the link first, because DeleteNode empties the trunk and must not reach the child
    // through this item.
    only->GetIFObject()->SetObjectRef(nullptr);
    SetRoot(child);
    DeleteNode(trunk);
  }
  --count_;
  return removed;
}

void CQBTree::RemoveAll() {
  CQBTreeNode* root = GetRoot();
  if (root != nullptr) {
    root->RemoveAll();
    // The emptied root goes too, so no node is left unreferenced.
    SetRoot(nullptr);
    DeleteNode(root);
  }
  count_ = 0;
}

void CQBTree::DeleteAll() {
  CQBTreeNode* root = GetRoot();
  if (root != nullptr) {
    // Detach the root before freeing it, so the tree does not point at a deleted node.
    SetRoot(nullptr);
    DeleteNode(root);
  }
  count_ = 0;
}

CQBTreeItem* CQBTree::CreateItem() {
  CQBTreeItem* item = new (std::nothrow) CQBTreeItem();
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

CQBTreeNode* CQBTree::CreateTrunkNode() {
  CQBTreeNode* node = new (std::nothrow) CQBTreeTrunkNode(this);
  if (node == nullptr) ThrowError(kErrNoMemory);
  return node;
}

CQBTreeNode* CQBTree::CreateLeafNode() {
  CQBTreeNode* node = new (std::nothrow) CQBTreeLeafNode(this);
  if (node == nullptr) ThrowError(kErrNoMemory);
  return node;
}

void CQBTree::DeleteNode(CQBTreeNode* node) {
  if (node == nullptr) return;
  node->DeleteAll();
  delete node;
}

CQBTreeNode* CQBTree::GetFirstLeaf() {
  CQBTreeNode* root = GetRoot();
  return root != nullptr ? root->GetFirstLeaf() : nullptr;
}

CQBTreeNode* CQBTree::GetLastLeaf() {
  CQBTreeNode* root = GetRoot();
  return root != nullptr ? root->GetLastLeaf() : nullptr;
}

CQBTreeNode* CQBTree::FindLeaf(CQBTreeItem* probe) {
  CQBTreeNode* root = GetRoot();
  return root != nullptr ? root->FindLeaf(probe) : nullptr;
}

int CQBTree::Recount() {
  CQBTreeNode* root = GetRoot();
  count_ = root != nullptr ? root->Recount() : 0;
  return count_;
}
