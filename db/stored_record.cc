/*
 * Implements a record that holds named links to child objects, named values, and back references
 * to the relation lists and maps that contain it. Links store ids, and the database supplies the
 * objects when they are asked for. Back references let a record that is being deleted take itself
 * out of its containers, whose removal hooks call back into this class to drop the matching
 * reference. GetSerialSize, WriteBody, ReadBody and VisitStoredValues share one body layout and
 * must be changed together.
 */
#include "db/stored_record.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/exception.h"
#include "db/btree_interfaces.h"
#include "db/database.h"
#include "db/stored_list.h"

namespace {

// Reads a body front to back; every read checks that it stays inside.
class BodyReader {
 public:
  BodyReader(const BYTE* body, DWORD size) : body_(body), size_(size) {}

  // The next u32; 0 when fewer than four bytes are left.
  int Word(DWORD* value) {
    // Word and Name advance only by bytes they have checked, so this unsigned difference does not
    // wrap. With size 10 and 8 bytes used, 2 are left and the read is refused.
    if (size_ - used_ < 4) return 0;
    *value = GetU32(body_ + used_);
    used_ += 4;
    return 1;
  }
  // A name: u32 length and its bytes, taken as text (up to a NUL).
  int Name(std::string* name) {
    DWORD length;
    // The length is compared with what remains after its own four bytes: in a 10-byte body read
    // from the start, a length of 6 fits and 7 is refused. On failure the reader may already have
    // moved past the length, so callers give up on the whole body.
    if (!Word(&length) || length > size_ - used_) return 0;
    name->assign(reinterpret_cast<const char*>(body_ + used_), length);
    used_ += length;
    return 1;
  }
  // A value in stored form.
  int Value(CQValue* value) {
    int n = CQDatabase::ReadValue(body_ + used_, size_ - used_, *value);
    if (n < 0) return 0;
    used_ += static_cast<DWORD>(n);
    return 1;
  }
  DWORD Used() const { return used_; }

 private:
  const BYTE* body_;
  DWORD size_;
  DWORD used_ = 0;
};

// Writes a body front to back.
class BodyWriter {
 public:
  // Does no bounds checks, so the buffer must hold the number of bytes GetSerialSize answers for
  // the same content.
  explicit BodyWriter(BYTE* body) : body_(body) {}
  void Word(DWORD value) {
    PutU32(body_ + used_, value);
    used_ += 4;
  }
  void Name(const CQString& name) {
    DWORD length = static_cast<DWORD>(name.GetLength());
    Word(length);
    memcpy(body_ + used_, name.GetString(), length);
    used_ += length;
  }
  void Value(const CQValue& value) {
    used_ += CQDatabase::WriteValue(body_ + used_, value);
  }
  DWORD Used() const { return used_; }

 private:
  BYTE* body_;
  DWORD used_ = 0;
};

// Lets the named operations refuse a null or empty name before any lookup.
int IsEmptyName(const char* name) { return name == nullptr || *name == 0; }

}  // namespace

CQRelatedMapItem::CQRelatedMapItem(DWORD map_id, const CQValue& key)
    : map_id(map_id), key(key) {}

CQDBStdObject::CQDBStdObject(CQDatabase* database) : CQDBObject(database) {}

CQDBStdObject::~CQDBStdObject() = default;

// ---------------------------------------------------------------------------
// Links

CQObject* CQDBStdObject::ObjectOf(CQDBObjectNode* node) {
  // Asks the database each time instead of relying on the pointer kept in the node, since the
  // child may have been unloaded or deleted since the last use. The node's pointer is refreshed
  // with the answer, even when that is null.
  CQObject* object = GetDatabase()->GetObject(node->GetID());
  node->SetObject(object);
  return object;
}

CQObject* CQDBStdObject::GetObject(const char* name) {
  if (IsEmptyName(name)) return nullptr;
  CQDBObjectNode* node = links_.FindObject(name);
  return node != nullptr ? ObjectOf(node) : nullptr;
}

CQObject* CQDBStdObject::GetOrCreateObject(const char* name, DWORD class_code) {
  if (IsEmptyName(name)) return nullptr;
  CQDBObjectNode* node = links_.FindObject(name);
  if (node != nullptr) {
    CQIFDBData* data = DBDataOf(ObjectOf(node));
    // A link to a child of another class, or to one that cannot be loaded, is left as it is and
    // answers null; it is not replaced.
    if (data == nullptr || data->GetClassCode() != class_code) return nullptr;
    // ObjectOf has just refreshed this pointer.
    return node->GetObject();
  }
  CQObject* object = GetDatabase()->NewObject(class_code);
  // A null object needs no check of its own, because SetObject refuses it.
  return SetObject(name, object) ? object : nullptr;
}

int CQDBStdObject::SetObject(const char* name, CQObject* object) {
  if (IsEmptyName(name)) return 0;
  CQIFDBData* data = DBDataOf(object);
  // Only the id is written to the body, so the child must be registered in this same database to
  // be found again.
  if (data == nullptr || data->GetDatabase() != GetDatabase() ||
      data->GetID() == 0) {
    return 0;
  }
  // A name already used by a value or a link is refused; an existing link has to be detached or
  // deleted before its name can be given to another child.
  if (values_.Find(name) != nullptr || links_.Find(name) != nullptr) return 0;
  links_.AddObject(name, data->GetID(), object);
  MarkModified();
  return 1;
}

CQObject* CQDBStdObject::DetachObject(const char* name) {
  if (IsEmptyName(name)) return nullptr;
  CQDBObjectNode* node = links_.FindObject(name);
  if (node == nullptr) return nullptr;
  // Fetched before the link is removed, because the node holds the id. The link goes even when the
  // child cannot be loaded, so null does not prove that nothing changed.
  CQObject* object = ObjectOf(node);
  links_.Remove(name);
  MarkModified();
  return object;
}

int CQDBStdObject::DeleteObject(const char* name) {
  if (IsEmptyName(name)) return 0;
  CQDBObjectNode* node = links_.FindObject(name);
  if (node == nullptr) return 0;
  // Copied out because the node does not survive the removal of the link.
  DWORD id = node->GetID();
  // The link goes first: deleting the child may reach this record again.
  links_.Remove(name);
  MarkModified();
  GetDatabase()->DeleteObject(id);
  return 1;
}

CQPosition CQDBStdObject::GetFirstObjectPosition() {
  return links_.GetHeadPosition();
}

CQPosition CQDBStdObject::GetLastObjectPosition() {
  return links_.GetTailPosition();
}

CQObject* CQDBStdObject::GetPrevObject(CQPosition& position) {
  CQDBObjectNode* node = links_.GetPrev(position);
  // The position has already moved when the child is loaded. A null answer can mean one unreadable
  // child in the middle, so a walk should end on the position and not on the object.
  return node != nullptr ? ObjectOf(node) : nullptr;
}

CQObject* CQDBStdObject::GetNextObject(CQPosition& position) {
  CQDBObjectNode* node = links_.GetNext(position);
  return node != nullptr ? ObjectOf(node) : nullptr;
}

// ---------------------------------------------------------------------------
// Values

CQValue* CQDBStdObject::GetValue(const char* name) {
  if (IsEmptyName(name)) return nullptr;
  CQPropertyNode* node = values_.FindProperty(name);
  // Points at the record's own value, so a change made through it is not marked; SetValue marks
  // the record.
  return node != nullptr ? node->GetValue() : nullptr;
}

int CQDBStdObject::SetValue(const char* name, const CQValue& value) {
  if (IsEmptyName(name)) return 0;
  CQPropertyNode* node = values_.FindProperty(name);
  if (node != nullptr) {
    // Overwriting in place keeps the value's position among the others. The record is marked
    // modified even when the new value equals the old one.
    node->GetValue()->Assign(value);
  } else {
    values_.AddValue(name, value);
  }
  MarkModified();
  return 1;
}

int CQDBStdObject::RemoveValue(const char* name) {
  if (IsEmptyName(name) || !values_.Remove(name)) return 0;
  MarkModified();
  return 1;
}

CQPosition CQDBStdObject::GetFirstValuePosition() {
  return values_.GetHeadPosition();
}

CQPosition CQDBStdObject::GetLastValuePosition() {
  return values_.GetTailPosition();
}

CQValue* CQDBStdObject::GetPrevValue(CQPosition& position) {
  CQPropertyNode* node = values_.GetPrev(position);
  return node != nullptr ? node->GetValue() : nullptr;
}

CQValue* CQDBStdObject::GetNextValue(CQPosition& position) {
  CQPropertyNode* node = values_.GetNext(position);
  return node != nullptr ? node->GetValue() : nullptr;
}

// ---------------------------------------------------------------------------
// Back references

int CQDBStdObject::AddRelationList(CQObject* list) {
  // This call and the three after it turn the container into its id and change only the record's
  // side; the container's own entries are not touched.
  CQIFDBData* data = DBDataOf(list);
  return data != nullptr ? AddRelationListID(data->GetID()) : 0;
}

int CQDBStdObject::AddRelationMap(const CQValue& key, CQObject* map) {
  CQIFDBData* data = DBDataOf(map);
  return data != nullptr ? AddRelationMapEntry(key, data->GetID()) : 0;
}

int CQDBStdObject::RemoveRelationList(CQObject* list) {
  CQIFDBData* data = DBDataOf(list);
  return data != nullptr ? RemoveRelationListID(data->GetID()) : 0;
}

int CQDBStdObject::RemoveRelationMap(const CQValue& key, CQObject* map) {
  CQIFDBData* data = DBDataOf(map);
  return data != nullptr ? RemoveRelationMapEntry(key, data->GetID()) : 0;
}

void CQDBStdObject::RemoveAllRelations() {
  RemoveFromRelationLists();
  RemoveFromRelationMaps();
}

void CQDBStdObject::RemoveFromRelationLists() {
  // Works from index 0 because each pass takes ids out of the array. With ids 8 and 9, removing
  // the record from list 8 calls back RemoveRelationListID(8), which leaves 9 in front, so the
  // check at the end of the pass drops nothing. If list 8 no longer exists, 8 is still in front
  // and that check removes it. Either way each pass shortens the array, so the loop ends.
  while (!list_ids_.IsEmpty()) {
    DWORD list_id = list_ids_.GetAt(0);
    CQObject* object = GetDatabase()->GetObject(list_id);
    CQIFDBList* list = object != nullptr ? object->GetIFDBList() : nullptr;
    // Every entry of this record goes (a list may hold it twice); the
    // list's hook takes the id out of list_ids_.
    if (list != nullptr) {
      while (list->Remove(GetID())) {
      }
    }
    // A list that is gone, or that no longer holds this record, must not
    // stop the walk: the lists after it would keep the id of a deleted
    // record.
    if (!list_ids_.IsEmpty() && list_ids_.GetAt(0) == list_id) {
      list_ids_.RemoveAt(0);
    }
  }
  MarkModified();
}

void CQDBStdObject::RemoveFromRelationMaps() {
  for (CQPosition pos = map_entries_.GetHeadPosition(); pos != nullptr;) {
    // The map's DeleteEntry comes back to RemoveRelationMapEntry, which
    // deletes the entry visited here: the walk has moved on, and the key is
    // a copy.
    CQRelatedMapItem* item = map_entries_.GetNext(pos);
    CQValue key(item->key);
    CQObject* object = GetDatabase()->GetObject(item->map_id);
    CQIFDBMap* map = object != nullptr ? object->GetIFDBMap() : nullptr;
    if (map != nullptr) map->DeleteEntry(key, GetID());
  }
  MarkModified();
}

int CQDBStdObject::AddRelationListID(DWORD list_id) {
  // One id per list is enough: a list that holds the record twice is registered once.
  if (list_ids_.Find(list_id) >= 0) return 0;
  list_ids_.Add(list_id);
  MarkModified();
  return 1;
}

int CQDBStdObject::AddRelationMapEntry(const CQValue& key, DWORD map_id) {
  for (CQPosition pos = map_entries_.GetHeadPosition(); pos != nullptr;) {
    CQRelatedMapItem* item = map_entries_.GetNext(pos);
    // Map and key together identify a reference, so a record filed in one map under two keys has
    // two entries.
    if (item->map_id == map_id && item->key.Compare(key) == 0) return 0;
  }
  CQRelatedMapItem* item = new (std::nothrow) CQRelatedMapItem(map_id, key);
  if (item == nullptr || map_entries_.AddTail(item) == nullptr) {
    delete item;
    ThrowError(kErrNoMemory);
  }
  MarkModified();
  return 1;
}

int CQDBStdObject::RemoveRelationListID(DWORD list_id) {
  int index = list_ids_.Find(list_id);
  // Not an error: when a list holding the record twice drops its second entry, the id is already
  // gone, and the record is not marked again.
  if (index < 0) return 0;
  list_ids_.RemoveAt(index);
  MarkModified();
  return 1;
}

int CQDBStdObject::RemoveRelationMapEntry(const CQValue& key, DWORD map_id) {
  for (CQPosition pos = map_entries_.GetHeadPosition(); pos != nullptr;) {
    // GetNext moves pos on, so the position to delete is saved first.
    CQPosition here = pos;
    CQRelatedMapItem* item = map_entries_.GetNext(pos);
    if (item->map_id == map_id && item->key.Compare(key) == 0) {
      map_entries_.DeleteAt(here);
      MarkModified();
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Stored data

DWORD CQDBStdObject::GetSerialSize() {
  // The four u32 counts, one for each section. A record with one link named "ab" and one relation
  // list takes 16 + (4 + 2 + 4) + 4 = 30 bytes.
  DWORD size = 16;
  for (CQPosition pos = links_.GetHeadPosition(); pos != nullptr;) {
    // The 8 covers the name's length word and the child id.
    size += 8 + static_cast<DWORD>(links_.GetNext(pos)->GetName().GetLength());
  }
  for (CQPosition pos = values_.GetHeadPosition(); pos != nullptr;) {
    CQPropertyNode* node = values_.GetNext(pos);
    size += 4 + static_cast<DWORD>(node->GetName().GetLength()) +
            CQDatabase::GetValueSize(*node->GetValue());
  }
  for (CQPosition pos = map_entries_.GetHeadPosition(); pos != nullptr;) {
    size += 4 + CQDatabase::GetValueSize(map_entries_.GetNext(pos)->key);
  }
  return size + 4 * static_cast<DWORD>(list_ids_.GetCount());
}

DWORD CQDBStdObject::WriteBody(BYTE* body) {
  // The sections follow in fixed order: links, values, map references, list ids. Each starts with
  // its count, and no section can be reached without reading those before it.
  BodyWriter out(body);
  out.Word(static_cast<DWORD>(links_.GetCount()));
  for (CQPosition pos = links_.GetHeadPosition(); pos != nullptr;) {
    CQDBObjectNode* node = links_.GetNext(pos);
    out.Name(node->GetName());
    out.Word(node->GetID());
  }
  out.Word(static_cast<DWORD>(values_.GetCount()));
  for (CQPosition pos = values_.GetHeadPosition(); pos != nullptr;) {
    CQPropertyNode* node = values_.GetNext(pos);
    out.Name(node->GetName());
    out.Value(*node->GetValue());
  }
  out.Word(static_cast<DWORD>(map_entries_.GetCount()));
  for (CQPosition pos = map_entries_.GetHeadPosition(); pos != nullptr;) {
    CQRelatedMapItem* item = map_entries_.GetNext(pos);
    out.Word(item->map_id);
    out.Value(item->key);
  }
  out.Word(static_cast<DWORD>(list_ids_.GetCount()));
  for (int i = 0; i < list_ids_.GetCount(); ++i) out.Word(list_ids_.GetAt(i));
  return out.Used();
}

int CQDBStdObject::ReadBody(const BYTE* body, DWORD size) {
  // The content is rebuilt from nothing and nothing is marked modified, since loading is not a
  // change. A refused body can leave the record partly filled, so after -1 its content must not be
  // used.
  Clear();
  BodyReader in(body, size);
  DWORD count;
  std::string name;
  if (!in.Word(&count)) return -1;
  // The count is not checked in advance. Each entry uses up body bytes, so a count that is too
  // large runs out of input and is refused by the reads inside the loop.
  for (DWORD i = 0; i < count; ++i) {
    DWORD id;
    if (!in.Name(&name) || !in.Word(&id)) return -1;
    // The child is not loaded here; ObjectOf fetches it when it is first asked for.
    links_.AddObject(name.c_str(), id, nullptr);
  }
  if (!in.Word(&count)) return -1;
  for (DWORD i = 0; i < count; ++i) {
    if (!in.Name(&name)) return -1;
    // The node is added first so that the value can be decoded directly into it.
    CQPropertyNode* node = values_.AddProperty(name.c_str());
    if (!in.Value(node->GetValue())) return -1;
  }
  if (!in.Word(&count)) return -1;
  for (DWORD i = 0; i < count; ++i) {
    DWORD map_id;
    CQValue key;
    if (!in.Word(&map_id) || !in.Value(&key)) return -1;
    CQRelatedMapItem* item = new (std::nothrow) CQRelatedMapItem(map_id, key);
    if (item == nullptr || map_entries_.AddTail(item) == nullptr) {
      delete item;
      ThrowError(kErrNoMemory);
    }
  }
  if (!in.Word(&count)) return -1;
  for (DWORD i = 0; i < count; ++i) {
    DWORD list_id;
    if (!in.Word(&list_id)) return -1;
    list_ids_.Add(list_id);
  }
  return static_cast<int>(in.Used());
}

int CQDBStdObject::VisitStoredValues(
    const BYTE* body, DWORD size,
    const std::function<int(const char* name, const CQValue& value)>& visit) {
  // Walks the raw body without building a record, which lets values be examined without creating
  // nodes or touching links.
  BodyReader in(body, size);
  DWORD count;
  std::string name;
  if (!in.Word(&count)) return 0;
  for (DWORD i = 0; i < count; ++i) {
    DWORD id;
    // Links are read only to get past them, as their names vary in length and the values start
    // after the last one.
    if (!in.Name(&name) || !in.Word(&id)) return 0;
  }
  if (!in.Word(&count)) return 0;
  // One value and one name buffer serve all the calls, so a visitor must copy what it wants to
  // keep.
  CQValue value;
  for (DWORD i = 0; i < count; ++i) {
    if (!in.Name(&name) || !in.Value(&value)) return 0;
    // A visitor that answers 0 ends the walk early, which still counts as success. A damaged body
    // answers 0, possibly after some values have already been visited.
    if (!visit(name.c_str(), value)) break;
  }
  return 1;
}

void CQDBStdObject::DeleteContents() {
  // Comes first, while the record can still be found by its id: a relation list's hook looks the
  // record up to remove the back reference.
  RemoveAllRelations();
  std::vector<DWORD> children;
  for (CQPosition pos = links_.GetHeadPosition(); pos != nullptr;) {
    children.push_back(links_.GetNext(pos)->GetID());
  }
  // The ids are copied and the links emptied before any child is deleted, because a deletion may
  // come back to this record and must not find a link or disturb a walk over them.
  links_.DeleteAll();
  for (DWORD id : children) GetDatabase()->DeleteObject(id);
}

void CQDBStdObject::ReleaseChildren() {
  for (CQPosition pos = links_.GetHeadPosition(); pos != nullptr;) {
    CQDBObjectNode* node = links_.GetNext(pos);
    GetDatabase()->UnloadObject(node->GetID());
    // The child may be gone from memory now, so the node must not keep its pointer; the id stays
    // and is enough to load it again.
    node->SetObject(nullptr);
  }
}

void CQDBStdObject::Clear() {
  // Empties memory only: children stay stored, and the lists and maps that hold this record are
  // not told. RemoveAllRelations is the way to leave them.
  links_.DeleteAll();
  values_.DeleteAll();
  map_entries_.DeleteAll();
  list_ids_.RemoveAll();
}
