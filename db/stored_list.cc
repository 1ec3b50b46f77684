/*
 * Keeps an ordered sequence of object ids and turns an id into a loaded object only when a caller
 * asks for it. Insertions meet in InsertBefore, while removals go through RemoveEntry or
 * DetachEntry, which both unlink with DeleteEntryAt so that cursors let go of the entry first.
 * Virtual hooks decide what a change means for the member: the plain list deletes a removed member
 * from the database, the relation list only updates the back reference kept in the record. Loading
 * a body bypasses the hooks, since it restores entries and changes no member.
 */
#include "db/stored_list.h"

#include <new>
#include <utility>

#include "base/byte_order.h"
#include "base/exception.h"
#include "db/database.h"
#include "db/stored_record.h"

namespace {}  // namespace

// ---------------------------------------------------------------------------
// CQIteratorDBList

CQIteratorDBList::CQIteratorDBList(CQDBList* list)
    : list_(list), position_(list->items_.GetHeadPosition()) {}

CQIteratorDBList::~CQIteratorDBList() = default;

void CQIteratorDBList::MoveFirst() {
  position_ = list_->items_.GetHeadPosition();
}

void CQIteratorDBList::MoveLast() {
  position_ = list_->items_.GetTailPosition();
}

CQObject* CQIteratorDBList::GetNext() {
  // The list moves position_ on before the object is loaded, so a member that fails to load does
  // not stall the cursor. Between calls the cursor therefore stands on the entry it will answer
  // next: after answering A of A, B, C it stands on B, and removing A does not disturb it.
  CQDBListItem* item = list_->items_.GetNext(position_);
  return item != nullptr ? list_->GetItemObject(item) : nullptr;
}

CQObject* CQIteratorDBList::GetPrev() {
  CQDBListItem* item = list_->items_.GetPrev(position_);
  return item != nullptr ? list_->GetItemObject(item) : nullptr;
}

// ---------------------------------------------------------------------------
// CQDBList: reading

CQDBList::CQDBList(CQDatabase* database) : CQDBObject(database) {}

CQDBList::~CQDBList() {
  iterators_.DeleteAll();
  // No hook runs here, so dropping the list from memory changes neither the members nor their back
  // references.
  items_.DeleteAll();
}

int CQDBList::GetCount() { return items_.GetCount(); }

int CQDBList::IsEmpty() { return items_.IsEmpty(); }

CQPosition CQDBList::PositionAt(int index) { return items_.FindIndex(index); }

CQPosition CQDBList::PositionOf(DWORD id, int from_tail) {
  CQPosition pos =
      from_tail ? items_.GetTailPosition() : items_.GetHeadPosition();
  while (pos != nullptr) {
    // GetNext and GetPrev move pos before the id is compared, so the position of the examined
    // entry is saved first.
    CQPosition here = pos;
    CQDBListItem* item = from_tail ? items_.GetPrev(pos) : items_.GetNext(pos);
    if (item->id == id) return here;
  }
  return nullptr;
}

CQObject* CQDBList::GetAt(int index) {
  CQPosition pos = PositionAt(index);
  return pos != nullptr ? GetItemObject(items_.GetAt(pos)) : nullptr;
}

CQObject* CQDBList::GetFirst() {
  return items_.IsEmpty() ? nullptr : GetItemObject(items_.GetHead());
}

CQObject* CQDBList::GetLast() {
  return items_.IsEmpty() ? nullptr : GetItemObject(items_.GetTail());
}

int CQDBList::FindIndex(DWORD id) {
  int index = 0;
  for (CQPosition pos = items_.GetHeadPosition(); pos != nullptr; ++index) {
    // Compares ids only, so a search loads no member.
    if (items_.GetNext(pos)->id == id) return index;
  }
  return -1;
}

CQObject* CQDBList::Find(DWORD id) {
  CQPosition pos = PositionOf(id, 0);
  return pos != nullptr ? GetItemObject(items_.GetAt(pos)) : nullptr;
}

CQIFIterator* CQDBList::CreateIterator() {
  CQIteratorDBList* iterator = new (std::nothrow) CQIteratorDBList(this);
  if (iterator == nullptr || iterators_.AddTail(iterator) == nullptr) {
    delete iterator;
    ThrowError(kErrNoMemory);
  }
  return iterator;
}

// ---------------------------------------------------------------------------
// CQDBList: changing

int CQDBList::InsertBefore(CQPosition next, CQObject* object) {
  CQDBListItem* item = CreateItem(object);
  if (item == nullptr) return 0;
  CQPosition pos =
      next != nullptr ? items_.InsertBefore(next, item) : items_.AddTail(item);
  if (pos == nullptr) {
    delete item;
    ThrowError(kErrNoMemory);
  }
  // The hook runs only once the entry is linked, so a failed allocation leaves no back reference
  // behind.
  OnItemAdded(object);
  MarkModified();
  return 1;
}

int CQDBList::InsertAt(int index, CQObject* object) {
  // An index past the end gives a null position, which InsertBefore takes as "append".
  return InsertBefore(PositionAt(index), object);
}

int CQDBList::AddHead(CQObject* object) {
  // On an empty list the head position is null, and the append that follows gives the same result.
  return InsertBefore(items_.GetHeadPosition(), object);
}

int CQDBList::AddTail(CQObject* object) {
  return InsertBefore(nullptr, object);
}

void CQDBList::DeleteEntryAt(CQPosition position) {
  for (CQPosition pos = iterators_.GetHeadPosition(); pos != nullptr;) {
    CQIteratorDBList* iterator = iterators_.GetNext(pos);
    // Must happen before the entry is freed. Only cursors about to answer this entry are affected;
    // they are not moved to a neighbour but stay without a position until MoveFirst or MoveLast.
    if (iterator->position_ == position) iterator->position_ = nullptr;
  }
  items_.DeleteAt(position);
}

CQObject* CQDBList::DetachEntry(CQPosition position) {
  if (position == nullptr) return nullptr;
  // The object is fetched while the entry still exists, because the lookup needs its id and cached
  // index entry. If the member cannot be loaded, the entry still goes and the hook is skipped, so
  // a null answer does not prove that the list is unchanged.
  CQObject* object = GetItemObject(items_.GetAt(position));
  DeleteEntryAt(position);
  if (object != nullptr) OnItemDetached(object);
  MarkModified();
  return object;
}

int CQDBList::RemoveEntry(CQPosition position) {
  if (position == nullptr) return 0;
  // Copied out because the entry is freed before the hook needs the id.
  DWORD id = items_.GetAt(position)->id;
  // The entry leaves the list before the hook runs: deleting the member
  // may come back to this list.
  DeleteEntryAt(position);
  OnItemRemoved(id);
  MarkModified();
  return 1;
}

CQObject* CQDBList::DetachAt(int index) {
  return DetachEntry(PositionAt(index));
}

int CQDBList::RemoveAt(int index) { return RemoveEntry(PositionAt(index)); }

int CQDBList::RemoveHead() { return RemoveEntry(items_.GetHeadPosition()); }

int CQDBList::RemoveTail() { return RemoveEntry(items_.GetTailPosition()); }

int CQDBList::RemoveAll() {
  // The loop below takes the head afresh on each pass instead of holding a position, since the
  // removal hook may itself change this list.
  if (items_.IsEmpty()) return 1;
  while (!items_.IsEmpty()) RemoveEntry(items_.GetHeadPosition());
  return 1;
}

CQObject* CQDBList::Detach(DWORD id) { return DetachEntry(PositionOf(id, 0)); }

int CQDBList::Remove(DWORD id) { return RemoveEntry(PositionOf(id, 0)); }

int CQDBList::MoveUp(DWORD id) {
  CQPosition pos = PositionOf(id, 1);
  if (pos == nullptr || pos->prev == nullptr) return 0;
  // Only the item pointers change places; the nodes stay linked as they were. A cursor keeps its
  // node and so answers whichever item now sits there.
  std::swap(pos->item, pos->prev->item);
  MarkModified();
  return 1;
}

int CQDBList::MoveDown(DWORD id) {
  CQPosition pos = PositionOf(id, 0);
  if (pos == nullptr || pos->next == nullptr) return 0;
  std::swap(pos->item, pos->next->item);
  MarkModified();
  return 1;
}

int CQDBList::MoveToHead(DWORD id) {
  CQPosition pos = PositionOf(id, 0);
  if (pos == nullptr) return 0;
  // Entries rotate by item, so every cursor keeps a valid position.
  for (; pos->prev != nullptr; pos = pos->prev) {
    // Each step carries the item one place forward and the others keep their relative order:
    // moving 3 to the head of 1, 2, 3, 4 gives 1, 3, 2, 4 and then 3, 1, 2, 4.
    std::swap(pos->item, pos->prev->item);
  }
  MarkModified();
  return 1;
}

int CQDBList::MoveToTail(DWORD id) {
  CQPosition pos = PositionOf(id, 0);
  if (pos == nullptr) return 0;
  for (; pos->next != nullptr; pos = pos->next) {
    std::swap(pos->item, pos->next->item);
  }
  MarkModified();
  return 1;
}

// ---------------------------------------------------------------------------
// CQDBList: stored data

DWORD CQDBList::GetSerialSize() {
  // Must agree with what WriteBody produces: two entries need 4 + 8 = 12 bytes.
  return 4 + 4 * static_cast<DWORD>(items_.GetCount());
}

DWORD CQDBList::WriteBody(BYTE* body) {
  PutU32(body, static_cast<DWORD>(items_.GetCount()));
  DWORD used = 4;
  for (CQPosition pos = items_.GetHeadPosition(); pos != nullptr; used += 4) {
    PutU32(body + used, items_.GetNext(pos)->id);
  }
  return used;
}

int CQDBList::ReadBody(const BYTE* body, DWORD size) {
  // Cursors go first because they hold positions in the entries about to be freed. A refused body
  // leaves the list empty.
  iterators_.DeleteAll();
  items_.DeleteAll();
  if (size < 4) return -1;
  DWORD count = GetU32(body);
  // Dividing the space left avoids the overflow that 4 * count could have. With size 14, (14 - 4)
  // / 4 = 2, so a count of 3 is refused. The check above keeps size - 4 from wrapping.
  if (count > (size - 4) / 4) return -1;
  for (DWORD i = 0; i < count; ++i) {
    CQDBListItem* item =
        new (std::nothrow) CQDBListItem(GetU32(body + 4 + 4 * i), nullptr);
    if (item == nullptr || items_.AddTail(item) == nullptr) {
      delete item;
      ThrowError(kErrNoMemory);
    }
  }
  return static_cast<int>(4 + 4 * count);
}

void CQDBList::DeleteContents() { RemoveAll(); }

void CQDBList::ReleaseChildren() {
  for (CQPosition pos = items_.GetHeadPosition(); pos != nullptr;) {
    CQDBListItem* item = items_.GetNext(pos);
    GetDatabase()->UnloadObject(item->id);
    // Forces a new index lookup the next time the member is used.
    item->entry = nullptr;
  }
}

// ---------------------------------------------------------------------------
// CQDBList: hooks

CQObject* CQDBList::GetItemObject(CQDBListItem* item) {
  // A lookup that finds nothing leaves the entry null, so it is tried again on the next call.
  if (item->entry == nullptr) {
    item->entry = GetDatabase()->FindEntry(item->id, 0, nullptr);
  }
  return GetDatabase()->GetObjectAt(item->entry, item->id);
}

CQDBListItem* CQDBList::CreateItem(CQObject* object) {
  CQIFDBData* data = DBDataOf(object);
  // Id 0 means the object was never registered, and a list can only store ids that lead back to an
  // object.
  if (data == nullptr || data->GetDatabase() != GetDatabase() ||
      data->GetID() == 0) {
    return nullptr;
  }
  CQDBItem* entry = GetDatabase()->FindEntry(data->GetID(), 0, nullptr);
  if (entry == nullptr) return nullptr;
  CQDBListItem* item = new (std::nothrow) CQDBListItem(data->GetID(), entry);
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

void CQDBList::OnItemAdded(CQObject* object) {}

void CQDBList::OnItemDetached(CQObject* object) {}

void CQDBList::OnItemRemoved(DWORD id) { GetDatabase()->DeleteObject(id); }

// ---------------------------------------------------------------------------
// CQDBRelationList

CQDBRelationList::CQDBRelationList(CQDatabase* database) : CQDBList(database) {}

void CQDBRelationList::OnItemAdded(CQObject* object) {
  CQIFDBRelated* record = object->GetIFDBRelated();
  // Members without the related interface are still held, just without a back reference.
  if (record != nullptr) record->AddRelationListID(GetID());
}

void CQDBRelationList::OnItemDetached(CQObject* object) {
  CQIFDBRelated* record = object->GetIFDBRelated();
  if (record != nullptr) record->RemoveRelationListID(GetID());
}

void CQDBRelationList::OnItemRemoved(DWORD id) {
  // The record may have to be loaded, because its back reference is part of its own stored body.
  // The entry is already out of the list at this point.
  CQObject* object = GetDatabase()->GetObject(id);
  if (object != nullptr) OnItemDetached(object);
}
