/*
 * Implements the nodes of the B-tree: leaves hold the sorted entries, and trunks hold one
 * separator item per child. A separator carries a copy of the highest key below its child, and
 * every descent picks the first separator not below the probe. Inserts go down to a leaf, which
 * may split and push a new separator into its parent, up to a new root. Removals recurse, and each
 * trunk repairs the child it came from on the way back. Parent pointers, set whenever a trunk
 * adopts an item, let splits and key updates climb.
 */
#include "db/btree_node.h"

#include "base/exception.h"
#include "db/btree.h"

namespace {

// Error 15: the tree structure is inconsistent.
[[noreturn]] void RaiseBadTree() { ThrowError(kErrBTreeDamaged); }

}  // namespace

// ---------------------------------------------------------------------------
// CQBTreeItemList

CQPosition CQBTreeItemList::InsertNode(CQPosition prev, CQPosition next,
                                       CQBTreeItem* item) {
  // Any link or unlink makes the position index out of date; marking it first keeps that true even
  // if the list operation fails.
  stale_ = 1;
  return CQPtrList<CQBTreeItem>::InsertNode(prev, next, item);
}

void CQBTreeItemList::RemoveNode(CQPosition node, int delete_item) {
  stale_ = 1;
  CQPtrList<CQBTreeItem>::RemoveNode(node, delete_item);
}

// Gives random access to a linked list so that nodes can be searched by halving. It is rebuilt
// only on the first search after a change. The reference must not be used across an insert or
// removal, as its positions may be gone.
const std::vector<CQPosition>& CQBTreeItemList::GetIndex() {
  if (stale_) {
    index_.clear();
    for (CQPosition pos = GetHeadPosition(); pos != nullptr; pos = pos->next) {
      index_.push_back(pos);
    }
    stale_ = 0;
  }
  return index_;
}

// ---------------------------------------------------------------------------
// CQBTreeNode

CQBTreeNode::CQBTreeNode(CQBTree* tree) : tree_(tree), parent_(nullptr) {}

CQBTreeNode::~CQBTreeNode() {}

void CQBTreeNode::SetParent(CQBTreeNode* parent) { parent_ = parent; }

// Turns a position without an item into a damaged-tree error, so callers need no null test.
CQBTreeItem* CQBTreeNode::ItemAt(CQPosition pos) {
  CQBTreeItem* item = items_.GetAt(pos);
  if (item == nullptr) RaiseBadTree();
  return item;
}

// Runs the OnDeleted hook of each item before the list frees them, whereas RemoveAll runs
// OnRemoved on leaf entries.
void CQBTreeNode::DeleteAll() {
  for (CQPosition pos = items_.GetHeadPosition(); pos != nullptr;) {
    CQBTreeItem* item = items_.GetNext(pos);
    if (item != nullptr) item->OnDeleted(tree_);
  }
  items_.DeleteAll();
}

void CQBTreeNode::UpdateItemKey(CQBTreeItem* item, CQBTreeItem* from) {
  item->CopyKey(from);
  OnChanged();
}

// Shared end of the insert calls: a null position means the list could not link the item;
// otherwise the node is reported as changed.
CQPosition CQBTreeNode::Placed(CQPosition pos) {
  if (pos == nullptr) ThrowError(kErrNoMemory);
  OnChanged();
  return pos;
}

CQPosition CQBTreeNode::InsertItemAfter(CQBTreeItem* item, CQPosition pos) {
  // Null stands for "before the first item", which lets LastNotAbove's null result be passed on
  // directly.
  if (pos == nullptr) return AddItemHead(item);
  // Adopting comes first because a trunk must point the child's parent at itself; an item without
  // a child is rejected before it is linked.
  AdoptItem(item);
  return Placed(items_.InsertAfter(pos, item));
}

CQPosition CQBTreeNode::InsertItemBefore(CQBTreeItem* item, CQPosition pos) {
  if (pos == nullptr) return AddItemTail(item);
  AdoptItem(item);
  return Placed(items_.InsertBefore(pos, item));
}

CQPosition CQBTreeNode::AddItemHead(CQBTreeItem* item) {
  AdoptItem(item);
  return Placed(items_.AddHead(item));
}

CQPosition CQBTreeNode::AddItemTail(CQBTreeItem* item) {
  AdoptItem(item);
  return Placed(items_.AddTail(item));
}

// Unlinks the item without deleting it or running a hook; the item is then the caller's.
// DeleteItemAt does both.
void CQBTreeNode::RemoveItemAt(CQPosition pos) {
  ItemAt(pos);
  items_.RemoveAt(pos);
  OnChanged();
}

void CQBTreeNode::DeleteItemAt(CQPosition pos) {
  ItemAt(pos)->OnDeleted(tree_);
  items_.DeleteAt(pos);
  OnChanged();
}

// Moves the upper half into a new right-hand sibling: of 7 items the sibling takes 3 and this node
// keeps 4. The parent then gets a separator for the sibling and a lowered one for this node, and
// is split in turn if it overflows.
void CQBTreeNode::Split() {
  CQBTreeNode* sibling = CreateSibling();
  MoveTailItemsTo(sibling, GetItemCount() / 2);
  CQBTreeNode* parent = GetParent();
  if (parent == nullptr) {
    CQBTreeNode* root = tree_->CreateTrunkNode();
    tree_->SetRoot(root);
    // Both inserts go to the head, so the sibling is added first to end up to the right of this
    // node.
    root->InsertSorted(sibling, nullptr);
    root->InsertSorted(this, nullptr);
    return;
  }
  CQBTreeTrunkNode* trunk = parent->GetTrunkNode();
  if (trunk == nullptr) RaiseBadTree();
  CQPosition mine = trunk->FindChildPosition(this);
  if (mine == nullptr) return;
  // The sibling goes directly after this node's separator, keeping children in key order. This
  // node's own separator is lowered afterwards, since its highest items have moved away.
  trunk->InsertSorted(sibling, mine);
  trunk->UpdateItemKey(trunk->ItemAt(mine), GetLastItem());
  if (trunk->GetItemCount() > kMaxItems) trunk->Split();
}

// Here n is the size the target should reach, not the number to move; the loop also ends when this
// node runs empty. Taking from the head and adding at the tail keeps the order, so the target must
// be the left neighbour.
void CQBTreeNode::MoveHeadItemsTo(CQBTreeNode* target, int n) {
  while (target->GetItemCount() < n && GetItemCount() > 0) {
    CQPosition pos = items_.GetHeadPosition();
    CQBTreeItem* item = ItemAt(pos);
    RemoveItemAt(pos);
    target->AddItemTail(item);
  }
}

// Mirror of MoveHeadItemsTo: items go from this tail to the target's head, so the target must be
// the right neighbour or an empty node.
void CQBTreeNode::MoveTailItemsTo(CQBTreeNode* target, int n) {
  while (target->GetItemCount() < n && GetItemCount() > 0) {
    CQPosition pos = items_.GetTailPosition();
    CQBTreeItem* item = ItemAt(pos);
    RemoveItemAt(pos);
    target->AddItemHead(item);
  }
}

// Raises separators on the way to the root when a new highest item exceeds them. If 25 enters a
// leaf whose separator is 20, that becomes 25 and the next level is tested. The climb stops at the
// first separator that is already high enough, as those above it cover the item too.
void CQBTreeNode::UpdateParentKey(CQBTreeItem* item) {
  CQBTreeNode* node = this;
  for (CQBTreeNode* parent = node->GetParent(); parent != nullptr;
       parent = node->GetParent()) {
    CQBTreeTrunkNode* trunk = parent->GetTrunkNode();
    if (trunk == nullptr) RaiseBadTree();
    CQPosition pos = trunk->FindChildPosition(node);
    if (pos == nullptr) return;
    CQBTreeItem* separator = trunk->ItemAt(pos);
    if (separator->Compare(item) >= 0) return;
    trunk->UpdateItemKey(separator, item);
    node = trunk;
  }
}

CQPosition CQBTreeNode::InsertSorted(CQBTreeItem* item) { RaiseBadTree(); }

// Binary search for the first item that is equal or greater, null if all are lower. In 10, 20, 20,
// 30 a probe of 20 narrows the range from 0..4 to 0..2, 0..1 and 1..1, giving the first 20.
CQPosition CQBTreeNode::FirstNotBelow(CQBTreeItem* probe) {
  const std::vector<CQPosition>& index = items_.GetIndex();
  size_t low = 0;
  size_t high = index.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (ItemAt(index[middle])->Compare(probe) >= 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low < index.size() ? index[low] : nullptr;
}

// Finds the last item that is equal or lower, null if all are greater. In 10, 20, 20, 30 a probe
// of 20 gives the second 20, so inserting after it puts a newcomer behind its equals.
CQPosition CQBTreeNode::LastNotAbove(CQBTreeItem* probe) {
  const std::vector<CQPosition>& index = items_.GetIndex();
  size_t low = 0;
  size_t high = index.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (ItemAt(index[middle])->Compare(probe) > 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low > 0 ? index[low - 1] : nullptr;
}

CQPosition CQBTreeNode::InsertSorted(CQBTreeNode* child, CQPosition pos) {
  RaiseBadTree();
}

// ---------------------------------------------------------------------------
// CQBTreeTrunkNode

CQBTreeNode* CQBTreeTrunkNode::ChildOf(CQBTreeItem* item) {
  CQItemIFObject* ref = item != nullptr ? item->GetIFObject() : nullptr;
  CQBTreeNode* child = ref != nullptr ? ref->GetChildNode(GetTree()) : nullptr;
  if (child == nullptr) RaiseBadTree();
  return child;
}

int CQBTreeTrunkNode::RefersTo(CQBTreeItem* item, CQBTreeNode* child) {
  CQItemIFObject* ref = item->GetIFObject();
  return ref != nullptr && ref->GetChildNode(GetTree()) == child;
}

void CQBTreeTrunkNode::AdoptItem(CQBTreeItem* item) {
  ChildOf(item)->SetParent(this);
}

// Compares child nodes, not keys, because UpdateParentKey calls this when the child's highest key
// may already exceed its separator.
CQPosition CQBTreeTrunkNode::FindChildPosition(CQBTreeNode* child) {
  CQPtrList<CQBTreeItem>& items = GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;
       pos = pos->next) {
    if (RefersTo(ItemAt(pos), child)) return pos;
  }
  return nullptr;
}

// With separators 10, 20 and 30, a probe of 15 goes to the child of 20. A probe of 35 is above
// them all and goes to the last child, where a new highest entry belongs. Null means the trunk is
// empty.
CQBTreeItem* CQBTreeTrunkNode::FindChild(CQBTreeItem* probe) {
  CQPosition pos = FirstNotBelow(probe);
  return pos != nullptr ? ItemAt(pos) : GetItems().GetTail();
}

// Separators say nothing about where a value lies, so the children are searched one after another
// until one has a hit.
CQBTreeItem* CQBTreeTrunkNode::ScanChildrenByValue(CQBTreeItem* probe) {
  CQPtrList<CQBTreeItem>& items = GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;
       pos = pos->next) {
    CQBTreeItem* hit = ChildOf(ItemAt(pos))->FindByValue(probe);
    if (hit != nullptr) return hit;
  }
  return nullptr;
}

CQBTreeItem* CQBTreeTrunkNode::Find(CQBTreeItem* probe, CQBTreeNode** leaf) {
  CQBTreeNode* found = FindLeaf(probe);
  if (found == nullptr) {
    if (leaf != nullptr) *leaf = nullptr;
    return nullptr;
  }
  return found->Find(probe, leaf);
}

CQBTreeItem* CQBTreeTrunkNode::FindByValue(CQBTreeItem* probe) {
  return ScanChildrenByValue(probe);
}

void CQBTreeTrunkNode::Insert(CQBTreeItem* item) {
  CQBTreeNode* leaf = FindLeaf(item);
  if (leaf == nullptr) RaiseBadTree();
  leaf->Insert(item);
}

// Removes through the child, then restores the separator and the child's minimum size. A null
// result means no entry matched, and nothing was changed. This trunk may itself end up short of
// items; its own parent handles that when the recursion returns.
CQBTreeItem* CQBTreeTrunkNode::Remove(CQBTreeItem* probe) {
  CQPtrList<CQBTreeItem>& items = GetItems();
  CQPosition chosen = FirstNotBelow(probe);
  if (chosen == nullptr) chosen = items.GetTailPosition();
  if (chosen == nullptr) return nullptr;
  CQBTreeItem* item = ItemAt(chosen);
  // A trunk needs two children; with one the tree is damaged.
  if (items.GetCount() == 1 && item->Compare(probe) >= 0) RaiseBadTree();

  CQBTreeNode* child = ChildOf(item);
  CQBTreeItem* removed = child->Remove(probe);
  if (removed == nullptr) return nullptr;

  int a = child->GetItemCount();
  if (a >= kMinItems) {
    CQBTreeItem* last = child->GetLastItem();
    // Removing a child's highest entry must lower its separator. Otherwise a later probe between
    // the new highest entry and the old separator would be sent to this child, though the next
    // entry in order lies in the next one.
    if (item->Compare(last) != 0) UpdateItemKey(item, last);
    return removed;
  }

  // The left neighbour is preferred; only the first child uses the right one. This decides from
  // which end items move below.
  int from_left = chosen->prev != nullptr;
  CQPosition neighbour = from_left ? chosen->prev : chosen->next;
  if (neighbour == nullptr) RaiseBadTree();
  CQBTreeItem* neighbour_item = ItemAt(neighbour);
  CQBTreeNode* sibling = ChildOf(neighbour_item);
  int b = sibling->GetItemCount();
  // Both fit in one node, so the child is emptied into its sibling. The limit kMaxItems never
  // stops the move early, as the sum does not exceed it.
  if (a + b <= kMaxItems) {
    if (from_left) {
      child->MoveHeadItemsTo(sibling, kMaxItems);
    } else {
      child->MoveTailItemsTo(sibling, kMaxItems);
    }
    UpdateItemKey(neighbour_item, sibling->GetLastItem());
    DeleteItemAt(chosen);
    return removed;
  }
  // Too many to merge, so the two are evened out. With a = 2 and b = 9, where 11 is over the
  // limit, h is 5: the child grows to 5 and the sibling keeps 6. Both separators are then
  // refreshed.
  int h = (a + b) / 2;
  if (from_left) {
    sibling->MoveTailItemsTo(child, h);
  } else {
    sibling->MoveHeadItemsTo(child, h);
  }
  UpdateItemKey(neighbour_item, sibling->GetLastItem());
  UpdateItemKey(item, child->GetLastItem());
  return removed;
}

void CQBTreeTrunkNode::RemoveAll() {
  CQPtrList<CQBTreeItem>& items = GetItems();
  while (!items.IsEmpty()) {
    CQPosition pos = items.GetHeadPosition();
    CQBTreeItem* item = ItemAt(pos);
    CQBTreeNode* child = ChildOf(item);
    // Children are emptied before their node is deleted, and the separator's reference is cleared
    // before the separator itself is freed, so it no longer refers to the deleted node.
    child->RemoveAll();
    GetTree()->DeleteNode(child);
    item->GetIFObject()->SetObjectRef(nullptr);
    items.DeleteAt(pos);
  }
  OnChanged();
}

CQBTreeNode* CQBTreeTrunkNode::GetFirstLeaf() {
  return ChildOf(ItemAt(GetItems().GetHeadPosition()))->GetFirstLeaf();
}

CQBTreeNode* CQBTreeTrunkNode::GetLastLeaf() {
  return ChildOf(ItemAt(GetItems().GetTailPosition()))->GetLastLeaf();
}

CQBTreeNode* CQBTreeTrunkNode::FindLeaf(CQBTreeItem* probe) {
  CQBTreeItem* item = FindChild(probe);
  if (item == nullptr) return nullptr;
  return ChildOf(item)->FindLeaf(probe);
}

// Descends to the highest real entry in the last leaf; separators are set from this, not from
// other separators.
CQBTreeItem* CQBTreeTrunkNode::GetLastItem() {
  return ChildOf(ItemAt(GetItems().GetTailPosition()))->GetLastItem();
}

CQBTreeNode* CQBTreeTrunkNode::CreateSibling() {
  return GetTree()->CreateTrunkNode();
}

CQBTreeItem* CQBTreeTrunkNode::CreateItem() {
  CQBTreeItem* item = new (std::nothrow) CQBTreeTrunkItem();
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

// Adds up what the leaves report; separators are not entries and do not count.
int CQBTreeTrunkNode::Recount() {
  int count = 0;
  CQPtrList<CQBTreeItem>& items = GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;
       pos = pos->next) {
    count += ChildOf(ItemAt(pos))->Recount();
  }
  return count;
}

CQPosition CQBTreeTrunkNode::InsertSorted(CQBTreeNode* child, CQPosition pos) {
  CQBTreeItem* last = child->GetLastItem();
  CQBTreeItem* item = CreateItem();
  CQItemIFObject* ref = item->GetIFObject();
  if (ref == nullptr) {
    delete item;
    RaiseBadTree();
  }
  item->CopyKey(last);
  // The reference must be set before the insert, because adopting the item looks up its child and
  // raises an error when there is none.
  ref->SetObjectRef(child);
  CQPosition result;
  try {
    result = InsertItemAfter(item, pos);
  } catch (...) {
    delete item;
    throw;
  }
  // The added child may hold a higher key than this trunk's separator in its own parent, so the
  // levels above are raised if needed.
  UpdateParentKey(last);
  return result;
}

// ---------------------------------------------------------------------------
// CQBTreeLeafNode

CQBTreeItem* CQBTreeLeafNode::Find(CQBTreeItem* probe, CQBTreeNode** leaf) {
  CQPosition pos = FirstNotBelow(probe);
  CQBTreeItem* item = pos != nullptr ? ItemAt(pos) : nullptr;
  if (item != nullptr && item->Compare(probe) == 0) {
    if (leaf != nullptr) *leaf = this;
    return item;
  }
  if (leaf != nullptr) *leaf = nullptr;
  return nullptr;
}

// Entries are compared one by one. A probe without a key borrows each entry's key for the
// comparison, so that only the rest of the item decides; the key is set back to null each time,
// leaving the probe as it came.
CQBTreeItem* CQBTreeLeafNode::FindByValue(CQBTreeItem* probe) {
  int keyless = probe->GetKey()->IsNull();
  CQPtrList<CQBTreeItem>& items = GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;
       pos = pos->next) {
    CQBTreeItem* item = ItemAt(pos);
    int order;
    if (keyless) {
      probe->SetKey(*item->GetKey());
      order = item->Compare(probe);
      probe->GetKey()->SetNull();
    } else {
      order = item->Compare(probe);
    }
    if (order == 0) return item;
  }
  return nullptr;
}

// A leaf may hold one item more than kMaxItems for a moment; Split then brings it back within the
// limit and updates the separators itself.
void CQBTreeLeafNode::Insert(CQBTreeItem* item) {
  InsertSorted(item);
  if (GetItemCount() > kMaxItems) {
    Split();
  } else if (GetItems().GetTail() == item) {
    // Only a new highest entry can lie above a separator on the path.
    UpdateParentKey(item);
  }
}

// Hands the unlinked entry to the caller without running hooks. An undersized leaf is left as it
// is; the trunk above repairs it.
CQBTreeItem* CQBTreeLeafNode::Remove(CQBTreeItem* probe) {
  CQPosition pos = FirstNotBelow(probe);
  CQBTreeItem* item = pos != nullptr ? ItemAt(pos) : nullptr;
  if (item == nullptr || item->Compare(probe) != 0) return nullptr;
  RemoveItemAt(pos);
  return item;
}

void CQBTreeLeafNode::RemoveAll() {
  CQPtrList<CQBTreeItem>& items = GetItems();
  // All hooks run before the first item is freed.
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;
       pos = pos->next) {
    ItemAt(pos)->OnRemoved(GetTree());
  }
  items.DeleteAll();
  OnChanged();
}

CQBTreeItem* CQBTreeLeafNode::GetLastItem() {
  return ItemAt(GetItems().GetTailPosition());
}

CQBTreeNode* CQBTreeLeafNode::CreateSibling() {
  return GetTree()->CreateLeafNode();
}

CQBTreeItem* CQBTreeLeafNode::CreateItem() { return GetTree()->CreateItem(); }

CQPosition CQBTreeLeafNode::InsertSorted(CQBTreeItem* item) {
  // The list is sorted, so the entry goes after the last item that does not
  // compare greater.
  return InsertItemAfter(item, LastNotAbove(item));
}
