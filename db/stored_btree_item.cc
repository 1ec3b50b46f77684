/*
 * Implements how stored entries are ordered, serialized and tied to the objects they refer to.
 * Each kind extends its base by one field: Read and Write call the base form first and continue at
 * the offset it returns, so GetSerialSize, Read and Write of a kind must change together. Compare
 * settles on the key first and on an id or value second, and CopyKey carries those same fields up
 * into trunk entries. References hold an id and find the loaded object through a cached index
 * entry.
 */
#include "db/stored_btree_item.h"

#include "base/byte_order.h"
#include "base/exception.h"
#include "db/btree.h"
#include "db/btree_node.h"
#include "db/database.h"
#include "db/stored_record.h"

namespace {

// Being noreturn, this lets the null checks below go straight on to use the pointer.
[[noreturn]] void RaiseBadTree() { ThrowError(kErrBTreeDamaged); }

// Reads a value at `offset`; -1 when it runs past `size`.
int ReadValueAt(const BYTE* buffer, DWORD size, int offset, CQValue& value) {
  // A negative offset is the failure of an earlier read, passed on so that chained reads need just
  // one check at the end. An offset equal to size is allowed here and leaves ReadValue zero bytes
  // to judge.
  if (offset < 0 || static_cast<DWORD>(offset) > size) return -1;
  int used = CQDatabase::ReadValue(buffer + offset, size - offset, value);
  return used < 0 ? -1 : offset + used;
}

// Reads a u32 at `offset`; -1 when it runs past `size`.
int ReadU32At(const BYTE* buffer, DWORD size, int offset, DWORD& word) {
  // The subtraction is unsigned, so it must come after the test that offset is within size. With
  // size 10, offset 6 reads the last four bytes and returns 10, while offset 7 leaves three bytes
  // and returns -1.
  if (offset < 0 || static_cast<DWORD>(offset) > size || size - offset < 4) {
    return -1;
  }
  word = GetU32(buffer + offset);
  return offset + 4;
}

// The wildcard works on one side: 5 against 0 gives 0, but 0 against 5 gives -1. Comparing instead
// of subtracting keeps large ids in unsigned order.
int CompareIds(DWORD mine, DWORD other) {
  if (other == 0) return 0;
  return mine < other ? -1 : (mine > other ? 1 : 0);
}

// The second sort field of a map entry: a trunk entry's separator id, else
// the referred object id; 0 for an entry without either.
DWORD SortIdOf(CQBTreeItem* item) {
  // The trunk test comes first because a map trunk entry also answers GetIFDBObject, and the id
  // found there is its child node's, which says nothing about sort order.
  CQItemIFDBTrunk* trunk = item->GetIFDBTrunk();
  if (trunk != nullptr) return trunk->GetSeparatorID();
  CQItemIFDBObject* ref = item->GetIFDBObject();
  return ref != nullptr ? ref->GetID() : 0;
}

// Key, then payload value; error 15 when the other has no value.
int CompareKeyValue(CQBTreeItem* self, const CQValue& value,
                    CQBTreeItem* other) {
  // Different keys decide before the payload is looked at, so a missing value raises the error
  // only when the keys are equal.
  int order = self->GetKey()->Compare(*other->GetKey());
  if (order != 0) return order;
  CQItemIFValue* payload = other->GetIFValue();
  if (payload == nullptr) RaiseBadTree();
  return value.Compare(*payload->GetValue());
}

}  // namespace

// ---------------------------------------------------------------------------
// CQDBBTreeItem

DWORD CQDBBTreeItem::GetSerialSize() {
  return CQDatabase::GetValueSize(*GetKey());
}

int CQDBBTreeItem::Read(const BYTE* buffer, DWORD size) {
  return ReadValueAt(buffer, size, 0, *GetKey());
}

DWORD CQDBBTreeItem::Write(BYTE* buffer) {
  return CQDatabase::WriteValue(buffer, *GetKey());
}

// ---------------------------------------------------------------------------
// CQDBBTreeObjectItem

CQDBBTreeObjectItem::CQDBBTreeObjectItem(CQDatabase* database)
    : database_(database), id_(0), entry_(nullptr) {}

void CQDBBTreeObjectItem::OnDeleted(CQBTree* tree) {
  if (id_ == 0) return;
  // The reference is cleared before the delete, so a repeated call for this entry returns at the
  // test above and does not delete the id twice.
  DWORD id = id_;
  id_ = 0;
  entry_ = nullptr;
  database_->DeleteObject(id);
}

CQBTreeItem* CQDBBTreeObjectItem::Assign(CQBTreeItem* other) {
  CQItemIFDBObject* ref = other->GetIFDBObject();
  // Without a reference in the other entry, the present id and cached entry are kept and just the
  // key fields change.
  if (ref != nullptr) {
    id_ = ref->GetID();
    entry_ = ref->GetIndexEntry();
  }
  // CopyKey is virtual, so trunk kinds also take over their separator id or value here.
  CopyKey(other);
  return this;
}

CQObject* CQDBBTreeObjectItem::GetObject() {
  if (id_ == 0) return nullptr;
  // A failed lookup leaves entry_ null, so the next call searches again instead of remembering the
  // failure.
  if (entry_ == nullptr) {
    CQDBNode* page = nullptr;
    entry_ = database_->FindEntry(id_, 0, &page);
    if (entry_ == nullptr) return nullptr;
  }
  // The index entry can outlive the loaded object; when its object pointer is null, the object is
  // loaded again through the same entry.
  if (entry_->object != nullptr) return entry_->object;
  return database_->GetObjectAt(entry_, id_);
}

void CQDBBTreeObjectItem::SetObject(CQObject* object) {
  if (object == nullptr) {
    id_ = 0;
    entry_ = nullptr;
    return;
  }
  CQIFDBData* data = DBDataOf(object);
  // Ids have meaning within one database, so an object of another one would end up naming an
  // unrelated record.
  if (data == nullptr || data->GetDatabase() != database_) RaiseBadTree();
  id_ = data->GetID();
  CQDBNode* page = nullptr;
  entry_ = database_->FindEntry(id_, 0, &page);
}

CQBTreeNode* CQDBBTreeObjectItem::GetChildNode(CQBTree* tree) {
  CQObject* object = GetObject();
  CQBTreeNode* node = object != nullptr ? object->GetBTreeNode() : nullptr;
  // A node reached through a reference belongs to the tree that reached it
  // (the tree object may have been reloaded since the node was).
  if (node != nullptr && tree != nullptr) node->SetTree(tree);
  return node;
}

void CQDBBTreeObjectItem::SetObjectRef(CQBTreeNode* node) { SetObject(node); }

DWORD CQDBBTreeObjectItem::GetSerialSize() {
  return CQDatabase::GetValueSize(*GetKey()) + 4;
}

int CQDBBTreeObjectItem::Read(const BYTE* buffer, DWORD size) {
  int offset = ReadValueAt(buffer, size, 0, *GetKey());
  // The cached entry is dropped even when the key could not be read; a failed offset then passes
  // through ReadU32At, which leaves id_ as it was.
  entry_ = nullptr;
  return ReadU32At(buffer, size, offset, id_);
}

DWORD CQDBBTreeObjectItem::Write(BYTE* buffer) {
  DWORD used = CQDatabase::WriteValue(buffer, *GetKey());
  PutU32(buffer + used, id_);
  return used + 4;
}

// ---------------------------------------------------------------------------
// Map leaf entries

int CQDBBTreeObjectLeafItem::Compare(CQBTreeItem* other) {
  int order = GetKey()->Compare(*other->GetKey());
  if (order != 0) return order;
  // For equal keys, id 7 against a leaf entry with id 9 gives -1, and against a trunk entry with
  // separator 7 gives 0, whatever that trunk entry's child id is.
  return CompareIds(GetID(), SortIdOf(other));
}

bool CQDBBTreeRelationLeafItem::Target(CQBTree* tree, CQIFDBRelated** related,
                                       DWORD* map_id) {
  // The map's own object id is half of the registered pair, so a tree without stored data cannot
  // take part.
  CQIFDBData* map = tree != nullptr ? tree->GetIFDBData() : nullptr;
  if (map == nullptr) return false;
  CQObject* record = GetObject();
  *related = record != nullptr ? record->GetIFDBRelated() : nullptr;
  *map_id = map->GetID();
  return *related != nullptr;
}

void CQDBBTreeRelationLeafItem::OnInserted(CQBTree* tree) {
  CQIFDBRelated* related = nullptr;
  DWORD map_id = 0;
  if (Target(tree, &related, &map_id)) {
    // The pair is built from the entry's current key. The key must not change while the entry is
    // in the map, or OnRemoved would ask for a different pair than the one added.
    related->AddRelationMapEntry(*GetKey(), map_id);
  }
}

void CQDBBTreeRelationLeafItem::OnRemoved(CQBTree* tree) {
  CQIFDBRelated* related = nullptr;
  DWORD map_id = 0;
  if (Target(tree, &related, &map_id)) {
    related->RemoveRelationMapEntry(*GetKey(), map_id);
  }
}

// Replaces the inherited OnDeleted, which would delete the record itself.
void CQDBBTreeRelationLeafItem::OnDeleted(CQBTree* tree) { OnRemoved(tree); }

// ---------------------------------------------------------------------------
// CQDBBTreeObjectTrunkItem

void CQDBBTreeObjectTrunkItem::OnDeleted(CQBTree* tree) {
  // The child must be fetched before the id is cleared, since the lookup goes by that id. If it
  // cannot be loaded, the reference is still cleared and no node is deleted.
  CQBTreeNode* child = GetChildNode(tree);
  SetID(0);
  SetIndexEntry(nullptr);
  if (child != nullptr) tree->DeleteNode(child);
}

int CQDBBTreeObjectTrunkItem::Compare(CQBTreeItem* other) {
  int order = GetKey()->Compare(*other->GetKey());
  if (order != 0) return order;
  return CompareIds(separator_id_, SortIdOf(other));
}

void CQDBBTreeObjectTrunkItem::CopyKey(CQBTreeItem* other) {
  SetKey(*other->GetKey());
  // A leaf entry with id 9 gives separator 9, and so does a trunk entry with child 40 and
  // separator 9. The child id of this entry is left alone.
  separator_id_ = SortIdOf(other);
}

DWORD CQDBBTreeObjectTrunkItem::GetSerialSize() {
  return CQDBBTreeObjectItem::GetSerialSize() + 4;
}

int CQDBBTreeObjectTrunkItem::Read(const BYTE* buffer, DWORD size) {
  int offset = CQDBBTreeObjectItem::Read(buffer, size);
  return ReadU32At(buffer, size, offset, separator_id_);
}

DWORD CQDBBTreeObjectTrunkItem::Write(BYTE* buffer) {
  DWORD used = CQDBBTreeObjectItem::Write(buffer);
  // With a key of n bytes, the child id lies at n and the separator at n + 4, for n + 8 bytes in
  // all.
  PutU32(buffer + used, separator_id_);
  return used + 4;
}

// ---------------------------------------------------------------------------
// Table and index entries

DWORD CQDBBTreeValueItem::GetSerialSize() {
  return CQDatabase::GetValueSize(*GetKey()) + CQDatabase::GetValueSize(value_);
}

int CQDBBTreeValueItem::Read(const BYTE* buffer, DWORD size) {
  int offset = ReadValueAt(buffer, size, 0, *GetKey());
  // If the key failed to read, offset is -1 and this call returns -1 without touching value_.
  return ReadValueAt(buffer, size, offset, value_);
}

DWORD CQDBBTreeValueItem::Write(BYTE* buffer) {
  DWORD used = CQDatabase::WriteValue(buffer, *GetKey());
  return used + CQDatabase::WriteValue(buffer + used, value_);
}

int CQDBBTreeValueSetLeafItem::Compare(CQBTreeItem* other) {
  return CompareKeyValue(this, *GetValue(), other);
}

int CQDBBTreeValueSetTrunkItem::Compare(CQBTreeItem* other) {
  return CompareKeyValue(this, value_, other);
}

void CQDBBTreeValueSetTrunkItem::CopyKey(CQBTreeItem* other) {
  CQItemIFValue* payload = other->GetIFValue();
  // Checked before the key is set, so an entry without a value leaves this one unchanged.
  if (payload == nullptr) RaiseBadTree();
  SetKey(*other->GetKey());
  value_.Assign(*payload->GetValue());
}

DWORD CQDBBTreeValueSetTrunkItem::GetSerialSize() {
  return CQDBBTreeObjectItem::GetSerialSize() +
         CQDatabase::GetValueSize(value_);
}

int CQDBBTreeValueSetTrunkItem::Read(const BYTE* buffer, DWORD size) {
  int offset = CQDBBTreeObjectItem::Read(buffer, size);
  return ReadValueAt(buffer, size, offset, value_);
}

DWORD CQDBBTreeValueSetTrunkItem::Write(BYTE* buffer) {
  DWORD used = CQDBBTreeObjectItem::Write(buffer);
  // The value follows the child id, so it starts four bytes after the end of the key.
  return used + CQDatabase::WriteValue(buffer + used, value_);
}
