/*
 * Gives each B-tree node a database record. CQDBBTreeNodeData turns the parent reference and the
 * generic node's entry list into a body and back, and the trunk and leaf classes join it to the
 * generic node algorithms. CreateDBBTreeNode makes an empty node for a class code, and ReadBody
 * fills it through that class's CreateItem, so class code, node class and entry form must stay
 * matched.
 */
#include "db/stored_btree_node.h"

#include <new>

#include "base/byte_order.h"
#include "base/exception.h"
#include "db/database.h"

namespace {

template <typename T>
CQBTreeItem* NewItem(CQDatabase* database) {
  CQBTreeItem* item = new (std::nothrow) T(database);
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

CQItemIFFileRW* StoredFormOf(CQBTreeItem* item) {
  // A missing entry and an entry without a stored form are both treated as damage, since neither
  // can be sized, read or written.
  CQItemIFFileRW* form = item != nullptr ? item->GetIFFileRW() : nullptr;
  if (form == nullptr) ThrowError(kErrBTreeDamaged);
  return form;
}

}  // namespace

// ---------------------------------------------------------------------------
// CQDBBTreeNodeData

CQDBBTreeNodeData::CQDBBTreeNodeData(CQDatabase* database, CQBTreeNode* node)
    : CQDBData(database), node_(node), parent_(database) {}

DWORD CQDBBTreeNodeData::GetSerialSize() {
  // Starts with the parent id and the entry count, four bytes each; the total must equal what
  // WriteBody returns.
  DWORD size = 8;
  CQPtrList<CQBTreeItem>& items = node_->GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
    size += StoredFormOf(items.GetNext(pos))->GetSerialSize();
  }
  return size;
}

int CQDBBTreeNodeData::ReadBody(const BYTE* body, DWORD size) {
  if (size < 8) return -1;
  parent_.SetID(GetU32(body));
  // The old cached entry belongs to the former parent id; dropping it makes the next GetParentNode
  // look the new id up.
  parent_.SetIndexEntry(nullptr);
  // The count is checked before entries are created. With size 28 there is room for (28 - 8) / 4 =
  // 5 entries at most, so a count of 6 is refused. Dividing the space avoids the overflow that
  // multiplying a huge count could cause.
  DWORD count = GetU32(body + 4);
  DWORD offset = 8;
  // Every stored entry takes at least four bytes.
  if (count > (size - offset) / 4) return -1;
  CQPtrList<CQBTreeItem>& items = node_->GetItems();
  // Entries are appended in stored order without sorting or comparing, and the list is not emptied
  // first, so the node must have no entries when this starts.
  for (DWORD i = 0; i < count; ++i) {
    CQBTreeItem* item = node_->CreateItem();
    // The entry joins the list before it is read, so when Read fails it already belongs to the
    // list and must not be deleted here.
    if (items.AddTail(item) == nullptr) {
      delete item;
      ThrowError(kErrNoMemory);
    }
    int used = StoredFormOf(item)->Read(body + offset, size - offset);
    if (used < 0) return -1;
    offset += static_cast<DWORD>(used);
  }
  return static_cast<int>(offset);
}

DWORD CQDBBTreeNodeData::WriteBody(BYTE* body) {
  PutU32(body, parent_.GetID());
  CQPtrList<CQBTreeItem>& items = node_->GetItems();
  // ReadBody relies on this count to know where the entries end, as there is no end mark.
  PutU32(body + 4, static_cast<DWORD>(items.GetCount()));
  DWORD offset = 8;
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
    offset += StoredFormOf(items.GetNext(pos))->Write(body + offset);
  }
  return offset;
}

void CQDBBTreeNodeData::DeleteContents() { node_->DeleteAll(); }

CQBTreeNode* CQDBBTreeNodeData::GetParentNode() {
  if (parent_.GetID() == 0) return nullptr;
  // The parent is given this node's tree. While this node has no tree yet, GetChildNode leaves the
  // parent's tree as it is.
  return parent_.GetChildNode(node_->GetTree());
}

void CQDBBTreeNodeData::SetParentNode(CQBTreeNode* parent) {
  CQIFDBData* data = DBDataOf(parent);
  DWORD id = data != nullptr ? data->GetID() : 0;
  // Comparing ids avoids loading the old parent and keeps an unchanged node from being rewritten.
  if (id == parent_.GetID()) return;
  parent_.SetObject(parent);
  MarkModified();
}

// ---------------------------------------------------------------------------
// Trunk nodes

CQDBBTreeTrunkNode::CQDBBTreeTrunkNode(CQDatabase* database, CQBTree* tree)
    : CQBTreeTrunkNode(tree), CQDBBTreeNodeData(database, this) {}

void CQDBBTreeTrunkNode::SetParent(CQBTreeNode* parent) {
  CQBTreeTrunkNode::SetParent(parent);
  SetParentNode(parent);
}

CQBTreeItem* CQDBBTreeTrunkNode::CreateItem() {
  return NewItem<CQDBBTreeObjectItem>(GetDatabase());
}

int CQDBBTreeTrunkNode::RefersTo(CQBTreeItem* item, CQBTreeNode* child) {
  CQItemIFDBObject* ref = item->GetIFDBObject();
  CQIFDBData* data = DBDataOf(child);
  // Two ids of 0 would also match, so the child must be registered before it is looked for; the
  // tree's factories see to that.
  return ref != nullptr && data != nullptr && ref->GetID() == data->GetID();
}

void CQDBBTreeTrunkNode::ReleaseChildren() {
  CQPtrList<CQBTreeItem>& items = GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
    // GetNext moves pos on before the entry is used, so the continue below cannot stall the loop.
    CQItemIFDBObject* ref = items.GetNext(pos)->GetIFDBObject();
    if (ref == nullptr || ref->GetID() == 0) continue;
    GetDatabase()->UnloadObject(ref->GetID());
    // The child id is kept, so the child can be found and loaded again later.
    ref->SetIndexEntry(nullptr);
  }
}

CQBTreeItem* CQDBBTreeObjectTrunkNode::CreateItem() {
  // These entries carry four more bytes than the base trunk's, the separator id, so reading them
  // as the base kind would misplace each entry after the first.
  return NewItem<CQDBBTreeObjectTrunkItem>(GetDatabase());
}

CQBTreeItem* CQDBBTreeValueSetTrunkNode::CreateItem() {
  return NewItem<CQDBBTreeValueSetTrunkItem>(GetDatabase());
}

// ---------------------------------------------------------------------------
// Leaf nodes

CQDBBTreeLeafNode::CQDBBTreeLeafNode(CQDatabase* database, CQBTree* tree)
    : CQBTreeLeafNode(tree), CQDBBTreeNodeData(database, this) {}

void CQDBBTreeLeafNode::SetParent(CQBTreeNode* parent) {
  CQBTreeLeafNode::SetParent(parent);
  SetParentNode(parent);
}

CQBTreeItem* CQDBBTreeLeafNode::CreateItem() {
  return NewItem<CQDBBTreeItem>(GetDatabase());
}

CQBTreeItem* CQDBBTreeObjectLeafNode::CreateItem() {
  return NewItem<CQDBBTreeObjectLeafItem>(GetDatabase());
}

CQBTreeItem* CQDBBTreeRelationLeafNode::CreateItem() {
  return NewItem<CQDBBTreeRelationLeafItem>(GetDatabase());
}

CQBTreeItem* CQDBBTreeValueLeafNode::CreateItem() {
  return NewItem<CQDBBTreeValueItem>(GetDatabase());
}

CQBTreeItem* CQDBBTreeValueSetLeafNode::CreateItem() {
  return NewItem<CQDBBTreeValueSetLeafItem>(GetDatabase());
}

// ---------------------------------------------------------------------------

namespace {

template <typename T>
CQObject* NewNode(CQDatabase* database) {
  // The node starts without a tree; GetChildNode sets it when a tree reaches the node through a
  // reference.
  CQObject* node = new (std::nothrow) T(database, nullptr);
  if (node == nullptr) ThrowError(kErrNoMemory);
  return node;
}

}  // namespace

// Each case must return the class whose GetClassCode gives the same code, because that class
// decides how the entries in the body are read.
CQObject* CreateDBBTreeNode(DWORD class_code, CQDatabase* database) {
  switch (class_code) {
    case kDBBTreeTrunkNodeCode:
      return NewNode<CQDBBTreeTrunkNode>(database);
    case kDBBTreeObjectTrunkNodeCode:
      return NewNode<CQDBBTreeObjectTrunkNode>(database);
    case kDBBTreeLeafNodeCode:
      return NewNode<CQDBBTreeLeafNode>(database);
    case kDBBTreeObjectLeafNodeCode:
      return NewNode<CQDBBTreeObjectLeafNode>(database);
    case kDBBTreeRelationLeafNodeCode:
      return NewNode<CQDBBTreeRelationLeafNode>(database);
    case kDBBTreeValueLeafNodeCode:
      return NewNode<CQDBBTreeValueLeafNode>(database);
    case kDBBTreeValueSetTrunkNodeCode:
      return NewNode<CQDBBTreeValueSetTrunkNode>(database);
    case kDBBTreeValueSetLeafNodeCode:
      return NewNode<CQDBBTreeValueSetLeafNode>(database);
    default:
      // An unknown code is not raised as an error here; the caller has to handle the null.
      return nullptr;
  }
}
