/*
 * Compares and copies entries by key, with value entries copying their payload too, and makes a
 * deleted trunk entry take its child node along.
 */
#include "db/btree_item.h"

#include "db/btree.h"
#include "db/btree_node.h"

int CQBTreeItem::Compare(CQBTreeItem* other) {
  return key_.Compare(*other->GetKey());
}

void CQBTreeItem::CopyKey(CQBTreeItem* other) { SetKey(*other->GetKey()); }

CQBTreeItem* CQBTreeItem::Assign(CQBTreeItem* other) {
  CopyKey(other);
  return this;
}

void CQBTreeTrunkItem::OnDeleted(CQBTree* tree) {
  if (child_ == nullptr) return;
  CQBTreeNode* child = child_;
  // Cleared before the deletion, so a repeated call returns at once.
  child_ = nullptr;
  // A child that names no tree is deleted through the caller's.
  CQBTree* owner = child->GetTree() != nullptr ? child->GetTree() : tree;
  owner->DeleteNode(child);
}

CQObject* CQBTreeTrunkItem::GetObject() { return child_; }

void CQBTreeTrunkItem::SetObject(CQObject* object) {
  child_ = object != nullptr ? object->GetBTreeNode() : nullptr;
}

CQBTreeItem* CQBTreeValueItem::Assign(CQBTreeItem* other) {
  CQItemIFValue* payload = other->GetIFValue();
  if (payload != nullptr) SetValue(*payload->GetValue());
  CopyKey(other);
  return this;
}
