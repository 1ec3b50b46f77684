/*
 * Puts the generic B-tree algorithms on top of database records. Changes run in CQBTree first and
 * then mark the tree object modified, while the node factories register a new node at once, so it
 * has an object id before a parent or root refers to it. The root is kept as an id with a cached
 * index entry, and GetRoot turns that into a loaded node when asked.
 */
#include "db/stored_btree.h"

#include <new>

#include "base/byte_order.h"
#include "base/exception.h"
#include "db/database.h"

CQDBBTree::CQDBBTree(CQDatabase* database)
    : CQDBData(database), root_(database) {}

CQBTreeNode* CQDBBTree::GetRoot() {
  if (root_.GetID() == 0) return nullptr;
  return root_.GetChildNode(this);
}

void CQDBBTree::SetRoot(CQBTreeNode* node) {
  // A node that was a child until now still stores its old parent's id; clearing it here also
  // marks that node modified.
  if (node != nullptr) node->SetParent(nullptr);
  root_.SetObject(node);
  MarkModified();
}

void CQDBBTree::Insert(CQBTreeItem* item) {
  CQBTree::Insert(item);
  MarkModified();
}

CQBTreeItem* CQDBBTree::Remove(CQBTreeItem* probe) {
  CQBTreeItem* removed = CQBTree::Remove(probe);
  if (removed != nullptr) MarkModified();
  return removed;
}

void CQDBBTree::RemoveAll() {
  CQBTree::RemoveAll();
  MarkModified();
}

void CQDBBTree::DeleteAll() {
  CQBTree::DeleteAll();
  MarkModified();
}

int CQDBBTree::Recount() {
  int count = CQBTree::Recount();
  MarkModified();
  return count;
}

CQBTreeItem* CQDBBTree::CreateItem() {
  CQBTreeItem* item = new (std::nothrow) CQDBBTreeItem(GetDatabase());
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

CQBTreeNode* CQDBBTree::Register(CQBTreeNode* node) {
  if (node == nullptr) ThrowError(kErrNoMemory);
  try {
    GetDatabase()->RegisterObject(node);
  } catch (...) {
    // A node that got no id was not attached and is still ours.
    if (node->GetIFDBData()->GetID() == 0) delete node;
    throw;
  }
  return node;
}

CQBTreeNode* CQDBBTree::CreateTrunkNode() {
  return Register(new (std::nothrow) CQDBBTreeTrunkNode(GetDatabase(), this));
}

CQBTreeNode* CQDBBTree::CreateLeafNode() {
  return Register(new (std::nothrow) CQDBBTreeLeafNode(GetDatabase(), this));
}

void CQDBBTree::DeleteNode(CQBTreeNode* node) {
  // A node without stored data has no record id to delete by, so it counts as damage.
  CQIFDBData* data = DBDataOf(node);
  if (data == nullptr) ThrowError(kErrBTreeDamaged);
  GetDatabase()->DeleteObject(data->GetID());
}

int CQDBBTree::ReadBody(const BYTE* body, DWORD size) {
  if (size < 8) return -1;
  SetCount(static_cast<int>(GetU32(body)));
  root_.SetID(GetU32(body + 4));
  // The cached entry belongs to the previous id and would lead GetRoot to the wrong object.
  root_.SetIndexEntry(nullptr);
  return 8;
}

DWORD CQDBBTree::WriteBody(BYTE* body) {
  PutU32(body, static_cast<DWORD>(GetCount()));
  PutU32(body + 4, root_.GetID());
  return 8;
}

int CQDBBTree::InitializeContent() {
  if (root_.GetID() == 0) SetRoot(CreateLeafNode());
  return 1;
}

void CQDBBTree::DeleteContents() { DeleteAll(); }

void CQDBBTree::ReleaseChildren() {
  // The id stays, so the next GetRoot looks the entry up again and reloads the node.
  if (root_.GetID() != 0) GetDatabase()->UnloadObject(root_.GetID());
  root_.SetIndexEntry(nullptr);
}
