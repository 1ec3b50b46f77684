/*
 * Gives application logic a checked layer over the stored-object database. A typical path runs
 * from OpenDatabase to a root object, through GetLinked to a child, through a conversion to one of
 * its interfaces, and on to an iterator or a property. Conversions turn a null into error 401,
 * while GetLinked and the property getters answer null or a default for something absent. Children
 * are created along a link only when the database is open for writing. Adapters that make maps and
 * tables look like plain sequences are recorded in two member lists, so callers handle bare
 * iterator pointers.
 */
#include "framework/logic_base.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <type_traits>

#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "db/database.h"
#include "db/database_manager.h"
#include "db/stored_object.h"
#include "db/stored_record.h"
#include "framework/system.h"

namespace {

// The records of a map, in key order, through the list cursor interface.
class MapRecordIterator : public CQIFIterator {
 public:
  explicit MapRecordIterator(CQIFMapIterator* cursor) : cursor_(cursor) {}
  void MoveFirst() override { cursor_->MoveFirst(); }
  void MoveLast() override { cursor_->MoveLast(); }
  CQObject* GetNext() override { return cursor_->GetNext(); }
  CQObject* GetPrev() override { return cursor_->GetPrev(); }

 private:
  CQIFMapIterator* cursor_;  // owned by the map
};

// The values of a table through the value cursor interface.
class TableValueIterator : public CQIFValueIterator {
 public:
  explicit TableValueIterator(CQIFKeyValueIterator* cursor) : cursor_(cursor) {}
  void MoveFirst() override { cursor_->MoveFirst(); }
  void MoveLast() override { cursor_->MoveLast(); }
  CQValue* GetNext() override { return cursor_->GetNext(); }
  CQValue* GetPrev() override { return cursor_->GetPrev(); }

 private:
  CQIFKeyValueIterator* cursor_;  // owned by the table
};

// `pointer`, or error 401 when it is null.
template <typename T>
T* Require(T* pointer) {
  // Callers use the result without testing it, as in Require(Require(map)->CreateIterator()), so
  // they depend on ThrowError not returning.
  if (pointer == nullptr) ThrowError(kErrRecordUnavailable);
  return pointer;
}

// The interface that `get` answers for `object`; error 401 when the object
// is null or has none.
template <typename T>
T* Interface(CQObject* object, T* (CQObject::*get)()) {
  // The getter comes in as a member pointer, which lets one template serve the whole family of
  // conversions. A null object skips the call and reaches Require as null.
  return Require(object != nullptr ? (object->*get)() : nullptr);
}

// Blanks trimmed, then atol.
int NumberOf(const char* begin, const char* end) {
  // The range excludes `end`, so callers can pass the separator itself as the end. atol stops at
  // the first non-digit and gives 0 for an empty part; the range checks of the callers then
  // decide.
  CQString part(begin, static_cast<int>(end - begin));
  part.Trim();
  return static_cast<int>(atol(part.GetString()));
}

// The first `c` in [text, text + strlen) on a character boundary, or null.
const char* Find(const char* text, char c) { return FindCharSjis(text, c); }

// Hour, minute and second of "h:m[:s]" starting at `text` (which holds at
// least one ':'); the result is written to `out`.
void ReadClock(const char* text, CQTime& out) {
  // `first` can't be null because both callers look for a ':' beforehand. "9:05" gives 9, 5 and
  // second 0; in "9:05:30" the second colon bounds the minute and the rest is the second.
  const char* first = Find(text, ':');
  const char* second = Find(first + 1, ':');
  out.hour = NumberOf(text, first);
  if (second != nullptr) {
    out.minute = NumberOf(first + 1, second);
    out.second = NumberOf(second + 1, second + 1 + strlen(second + 1));
  } else {
    out.minute = NumberOf(first + 1, first + 1 + strlen(first + 1));
    out.second = 0;
  }
}

// ReadClock stores whatever numbers it finds, so this is where "24:00" or "9:60" is turned down.
// The last time accepted is 23:59:59.
int IsValidClock(const CQTime& time) {
  return time.hour >= 0 && time.hour <= 23 && time.minute >= 0 &&
         time.minute <= 59 && time.second >= 0 && time.second <= 59;
}

}  // namespace

// A null system is accepted here; the error comes later, at the first call that goes through
// GetSystem.
CQLogicBase::CQLogicBase(CQSystem* system) : system_(system) {}

CQLogicBase::~CQLogicBase() = default;

// Takes the result of a nothrow new, so the null test is what reports a failed allocation. The
// list is picked at compile time from the adapter's base class; with a plain `if`, both AddTail
// calls would have to compile for each adapter type, and one of them would not fit.
template <typename T>
T* CQLogicBase::Keep(T* adapter) {
  if (adapter == nullptr) ThrowError(kErrNoMemory);
  if constexpr (std::is_base_of_v<CQIFIterator, T>) {
    list_adapters_.AddTail(adapter);
  } else {
    value_adapters_.AddTail(adapter);
  }
  return adapter;
}

// Separates two cases: a missing child answers null, but a child without the wanted interface
// raises error 401 inside the conversion. The typed getters further down each pass their own
// conversion as `to`.
template <typename T>
T* CQLogicBase::GetLinkedAs(CQObject* object, const char* link, int type_id,
                            T* (CQLogicBase::*to)(CQObject*)) {
  CQObject* child = GetLinked(object, link, type_id);
  return child != nullptr ? (this->*to)(child) : nullptr;
}

// ---- System and time ----

CQSystem* CQLogicBase::GetSystem() {
  if (system_ == nullptr) ThrowError(kErrNoObject);
  return system_;
}

// The time is the system's start time, not a clock reading taken at the call. GetNowDateTime and
// the year that ParseCompactDate fills in both rest on it.
INT64 CQLogicBase::GetNow() { return GetSystem()->GetStartTime(); }

void CQLogicBase::GetNowDateTime(CQDateTime& out) { out.SetTime64(GetNow()); }

// `required` chooses how a null is reported: nonzero raises kErrNoMemory, zero leaves the decision
// to the caller through the result 0.
int CQLogicBase::CheckAllocation(const void* pointer, int required) {
  if (pointer != nullptr) return 1;
  if (required) ThrowError(kErrNoMemory);
  return 0;
}

// ---- Database files ----

void CQLogicBase::GetDatabaseDirectory(const char* sub, CQString& out) {
  GetSystem()->GetDatabasePath(sub, out);
}

namespace {

// Whether <directory>/<name>.dbf exists as a regular file (database names
// are lower case on disk).
int DatabaseFileOnDisk(const CQString& directory, const char* name) {
  // Lower case is applied to a copy, so the caller's name stays as it was. For the name "Sales" in
  // directory "/d" the file tested is "/d/sales.dbf".
  CQString file(name);
  file.MakeLower();
  CQString path;
  path.Format("%s/%s.dbf", directory.GetString(), file.GetString());
  return IsFile(path.GetString());
}

// DatabaseFileOnDisk, except that a database the manager holds is there
// without asking the file system again.
int DatabaseFileExists(CQDBManager* manager, const CQString& directory,
                       const char* name) {
  return manager->FindDatabase(directory.GetString(), name) != nullptr ||
         DatabaseFileOnDisk(directory, name);
}

}  // namespace

// Answers the root object of a database, or null when it is neither held by the manager nor on
// disk and `create` is zero. `unit_size` reaches only the manager's OpenRoot, so it plays no part
// when an open database is reused.
CQObject* CQLogicBase::OpenDatabase(const char* sub, const char* name,
                                    int writable, int create, DWORD unit_size) {
  CQString directory;
  GetDatabaseDirectory(sub, directory);
  CQDBManager* manager = GetSystem()->GetDBManager();
  // A page opens the same few databases hundreds of times: one that is
  // open as asked needs neither the file test nor the manager's preparing.
  CQDatabase* open = manager->FindDatabase(directory.GetString(), name);
  // A database open for writing also serves a read request, but one open only for reading doesn't
  // serve a write request; that case goes on to OpenRoot with kDBWrite.
  if (open != nullptr && open->IsOpen() && (!writable || open->IsWritable())) {
    return open->GetRootObject();
  }
  // A database that the manager holds but that didn't qualify above skips the disk test, so it
  // can't be taken for missing and created again.
  if (open == nullptr && !DatabaseFileOnDisk(directory, name)) {
    if (!create) return nullptr;
    CreateDatabase(sub, name, 1, kLogicUnitSize);
  }
  return manager->OpenRoot(directory.GetString(), name,
                           writable ? kDBWrite : kDBRead, unit_size);
}

// The write check comes before the lookup, so `create` on a database not open for writing raises
// an error even if the child exists. GetLinked differs: there a missing child in such a database
// just answers null. A `type_id` below 1 turns creation off.
CQObject* CQLogicBase::FindOrCreateLinked(CQObject* object, const char* link,
                                          int create, int type_id) {
  if (create && !IsDatabaseWritable(object)) ThrowError(kErrRecordUnavailable);
  CQIFObject* record = ToObject(object);
  CQObject* child = record->GetObject(link);
  if (child == nullptr && create && type_id >= 1) {
    child = record->GetOrCreateObject(link, static_cast<DWORD>(type_id));
  }
  return child;
}

// `writable` is also handed on as the `create` flag of the link, so opening for writing may add
// the child, while opening for reading only looks it up. A missing database is an error here,
// where OpenDatabase alone would answer null.
CQObject* CQLogicBase::OpenLinked(const char* sub, const char* name,
                                  const char* link, int writable, int type_id,
                                  int create_database, DWORD unit_size) {
  CQObject* root =
      OpenDatabase(sub, name, writable, create_database, unit_size);
  if (root == nullptr) ThrowError(kErrRecordUnavailable);
  return FindOrCreateLinked(root, link, writable, type_id);
}

// The existence test comes first, so a database that isn't there answers null without the manager
// being asked to open it.
CQObject* CQLogicBase::OpenObjectByID(const char* sub, const char* name,
                                      DWORD id, int writable, DWORD unit_size) {
  CQString directory;
  GetDatabaseDirectory(sub, directory);
  if (!DatabaseFileExists(GetSystem()->GetDBManager(), directory, name))
    return nullptr;
  return GetSystem()->GetDBManager()->GetObject(directory.GetString(), name, id,
                                                writable ? kDBWrite : kDBRead,
                                                unit_size);
}

// As in OpenObjectByID, a missing database is caught before the manager is asked; the answer is
// then 0.
DWORD CQLogicBase::GetDatabaseLastID(const char* sub, const char* name,
                                     int writable, DWORD unit_size) {
  CQString directory;
  GetDatabaseDirectory(sub, directory);
  if (!DatabaseFileExists(GetSystem()->GetDBManager(), directory, name))
    return 0;
  return GetSystem()->GetDBManager()->GetLastID(
      directory.GetString(), name, writable ? kDBWrite : kDBRead, unit_size);
}

void CQLogicBase::CreateDatabase(const char* sub, const char* name,
                                 int fail_if_exists, DWORD unit_size) {
  // The last three arguments are fixed, so databases created through this method share them and
  // callers choose only the unit size.
  GetSystem()->CreateDatabase(sub, name, fail_if_exists, unit_size, 128, 1024,
                              100000);
}

int CQLogicBase::DeleteDatabase(const char* sub, const char* name) {
  return GetSystem()->DeleteDatabase(sub, name);
}

int CQLogicBase::CloseDatabase(const char* sub, const char* name, int discard) {
  CQString directory;
  GetDatabaseDirectory(sub, directory);
  CQDBManager* manager = GetSystem()->GetDBManager();
  CQDatabase* database = manager->FindDatabase(directory.GetString(), name);
  // There are three outcomes: 0 when the manager doesn't hold the database, 1 when it is writable
  // and therefore left open, and otherwise the manager's own result. A 1 is thus no proof that the
  // database was closed.
  if (database == nullptr) return 0;
  if (database->IsWritable()) return 1;
  return manager->CloseDatabase(directory.GetString(), name, discard);
}

// ---- Stored objects ----

DWORD CQLogicBase::GetObjectID(CQObject* object) {
  return Require(DBDataOf(object))->GetID();
}

CQDatabase* CQLogicBase::GetObjectDatabase(CQObject* object) {
  // The inner check covers an object without database data, the outer one data that belongs to no
  // database. Both raise the same error 401.
  return Require(Require(DBDataOf(object))->GetDatabase());
}

int CQLogicBase::IsDatabaseWritable(CQObject* object) {
  return GetObjectDatabase(object)->IsWritable();
}

// `object` serves only to find the database; the id is looked up there and need not be related to
// the object itself.
CQObject* CQLogicBase::GetObjectByID(CQObject* object, DWORD id) {
  return GetObjectDatabase(object)->GetObject(id);
}

// The new object isn't linked to anything here. GetLinked shows the full sequence: create it, then
// store it under a link of the record.
CQObject* CQLogicBase::CreateObject(CQObject* object, DWORD type_id) {
  CQDatabase* database = GetObjectDatabase(object);
  if (!database->IsWritable()) ThrowError(kErrReadOnlyDatabase);
  return database->NewObject(type_id);
}

int CQLogicBase::UnloadObject(CQObject* object) {
  CQIFDBData* data = Require(DBDataOf(object));
  return Require(data->GetDatabase())->UnloadObject(data->GetID());
}

// ---- Properties ----

CQValue* CQLogicBase::GetProperty(CQObject* object, const char* name) {
  return ToObject(object)->GetValue(name);
}

const char* CQLogicBase::GetStringProperty(CQObject* object, const char* name) {
  // Two nulls look alike to the caller: the property is missing, or its value has no string to
  // give. An object that is null or not a record raises error 401 instead, through ToObject.
  CQValue* value = GetProperty(object, name);
  return value != nullptr ? value->GetString() : nullptr;
}

const CQTime* CQLogicBase::GetTimeProperty(CQObject* object, const char* name) {
  CQValue* value = GetProperty(object, name);
  return value != nullptr ? value->GetTime() : nullptr;
}

const CQDate* CQLogicBase::GetDateProperty(CQObject* object, const char* name) {
  CQValue* value = GetProperty(object, name);
  return value != nullptr ? value->GetDate() : nullptr;
}

const CQDateTime* CQLogicBase::GetDateTimeProperty(CQObject* object,
                                                   const char* name) {
  CQValue* value = GetProperty(object, name);
  return value != nullptr ? value->GetDateTime() : nullptr;
}

// `def` stands in only for a missing property. A stored 0 is returned as 0 even when `def` is 5,
// and the same holds for the two getters below.
int CQLogicBase::GetLongProperty(CQObject* object, const char* name, int def) {
  CQValue* value = GetProperty(object, name);
  return value != nullptr ? value->GetLong() : def;
}

DWORD CQLogicBase::GetDWordProperty(CQObject* object, const char* name,
                                    DWORD def) {
  CQValue* value = GetProperty(object, name);
  return value != nullptr ? value->GetDWord() : def;
}

INT64 CQLogicBase::GetInt64Property(CQObject* object, const char* name,
                                    INT64 def) {
  CQValue* value = GetProperty(object, name);
  return value != nullptr ? value->GetInt64() : def;
}

// This setter and its siblings wrap the number, date or text in a temporary value and pass it to
// SetProperty, whose result they return unchanged.
int CQLogicBase::SetInt64Property(CQObject* object, const char* name,
                                  INT64 number) {
  CQValue value;
  value.SetInt64(number);
  return SetProperty(object, name, value);
}

int CQLogicBase::SetDWordProperty(CQObject* object, const char* name,
                                  DWORD number) {
  CQValue value;
  value.SetDWord(number);
  return SetProperty(object, name, value);
}

int CQLogicBase::SetLongProperty(CQObject* object, const char* name,
                                 int number) {
  CQValue value;
  value.SetLong(number);
  return SetProperty(object, name, value);
}

int CQLogicBase::SetDateTimeProperty(CQObject* object, const char* name,
                                     const CQDateTime& date_time) {
  CQValue value;
  value.SetDateTime(date_time);
  return SetProperty(object, name, value);
}

int CQLogicBase::SetDateProperty(CQObject* object, const char* name,
                                 const CQDate& date) {
  CQValue value;
  value.SetDate(date);
  return SetProperty(object, name, value);
}

int CQLogicBase::SetTimeProperty(CQObject* object, const char* name,
                                 const CQTime& time) {
  CQValue value;
  value.SetTime(time);
  return SetProperty(object, name, value);
}

int CQLogicBase::SetStringProperty(CQObject* object, const char* name,
                                   const char* text) {
  CQValue value;
  value.SetString(text);
  return SetProperty(object, name, value);
}

// A null value means that the property is to go, so a caller can pass on an optional value without
// branching. The result is that of the deletion or of the write.
int CQLogicBase::SetOrDeleteProperty(CQObject* object, const char* name,
                                     const CQValue* value) {
  if (value == nullptr) return DeleteProperty(object, name);
  return SetProperty(object, name, *value);
}

int CQLogicBase::SetProperty(CQObject* object, const char* name,
                             const CQValue& value) {
  return ToObject(object)->SetValue(name, value);
}

int CQLogicBase::DeleteProperty(CQObject* object, const char* name) {
  return ToObject(object)->RemoveValue(name);
}

// ---- Value arrays ----

void CQLogicBase::GetDWordArray(CQObject* values, CQDWordArray& out) {
  // Emptying comes before the null test, so null `values` gives an empty array rather than the
  // caller's old contents.
  out.RemoveAll();
  if (values == nullptr) return;
  // GetValueIterator accepts a values object as well as a table, so the loop reads either. It
  // returns a cursor at its start, which is why the loop can begin with GetNext.
  CQIFValueIterator* it = GetValueIterator(values);
  for (CQValue* value = it->GetNext(); value != nullptr;
       value = it->GetNext()) {
    out.Add(value->GetDWord());
  }
}

void CQLogicBase::GetStringList(CQObject* values, CQStringList& out) {
  out.DeleteAll();
  if (values == nullptr) return;
  CQIFValueIterator* it = GetValueIterator(values);
  for (CQValue* value = it->GetNext(); value != nullptr;
       value = it->GetNext()) {
    const char* text = value->GetString();
    // A value without text becomes an empty string instead of being left out, so the list keeps
    // one entry for each stored value.
    out.AddTail(text != nullptr ? text : "");
  }
}

// Replaces the whole contents. Unlike GetDWordArray, which reads tables and takes null, this needs
// an object with the values interface and raises error 401 otherwise, before anything is removed.
void CQLogicBase::SetDWordArray(CQObject* values, const CQDWordArray& array) {
  CQIFValues* target = ToValues(values);
  target->RemoveAll();
  CQValue value;
  for (int i = 0; i < array.GetCount(); ++i) {
    value.SetDWord(array.GetAt(i));
    target->Add(value);
  }
}

void CQLogicBase::SetStringList(CQObject* values, const CQStringList& list,
                                int skip_empty) {
  CQIFValues* target = ToValues(values);
  target->RemoveAll();
  CQValue value;
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    // GetNext moves `pos` on, so it has to run before the `continue` below; otherwise an empty
    // text would hold the loop in place.
    const CQString* text = list.GetNext(pos);
    // With `skip_empty`, the list "a", "", "b" is stored as two values, so positions in the stored
    // array can differ from those in the list.
    if (skip_empty && text->IsEmpty()) continue;
    value.SetString(text->GetString());
    target->Add(value);
  }
}

// ---- Interfaces ----

CQIFObject* CQLogicBase::ToObject(CQObject* object) {
  // The conversions from here on differ only in the getter they hand over. Code that wants to test
  // for an interface without an exception asks the object directly, as GetIterator does with
  // GetIFList.
  return Interface(object, &CQObject::GetIFObject);
}
CQIFList* CQLogicBase::ToList(CQObject* object) {
  return Interface(object, &CQObject::GetIFList);
}
CQIFDBList* CQLogicBase::ToDBList(CQObject* object) {
  return Interface(object, &CQObject::GetIFDBList);
}
CQIFValues* CQLogicBase::ToValues(CQObject* object) {
  return Interface(object, &CQObject::GetIFValues);
}
CQIFMap* CQLogicBase::ToMap(CQObject* object) {
  return Interface(object, &CQObject::GetIFMap);
}
CQIFDBMap* CQLogicBase::ToDBMap(CQObject* object) {
  return Interface(object, &CQObject::GetIFDBMap);
}
CQIFTable* CQLogicBase::ToTable(CQObject* object) {
  return Interface(object, &CQObject::GetIFTable);
}
CQIFIndex* CQLogicBase::ToIndex(CQObject* object) {
  return Interface(object, &CQObject::GetIFIndex);
}
CQIFSubSet* CQLogicBase::ToSubSet(CQObject* object) {
  return Interface(object, &CQObject::GetIFSubSet);
}
CQIFDBSubSet* CQLogicBase::ToDBSubSet(CQObject* object) {
  return Interface(object, &CQObject::GetIFDBSubSet);
}
CQIFValueSubSet* CQLogicBase::ToValueSubSet(CQObject* object) {
  return Interface(object, &CQObject::GetIFValueSubSet);
}
CQIFRelated* CQLogicBase::ToRelated(CQObject* object) {
  return Interface(object, &CQObject::GetIFRelated);
}
CQIFDBRelated* CQLogicBase::ToDBRelated(CQObject* object) {
  return Interface(object, &CQObject::GetIFDBRelated);
}

// ---- Iterators ----

CQIFMapIterator* CQLogicBase::GetMapIterator(CQIFMap* map) {
  // The inner Require tests the map, the outer one the cursor. Rewinding here lets callers start
  // with GetNext, and it spares GetIterator a rewind before it wraps the cursor.
  CQIFMapIterator* it = Require(Require(map)->CreateIterator());
  it->MoveFirst();
  return it;
}

CQIFIterator* CQLogicBase::GetListIterator(CQIFList* list) {
  CQIFIterator* it = Require(Require(list)->CreateIterator());
  it->MoveFirst();
  return it;
}

CQIFIterator* CQLogicBase::GetIterator(CQObject* object) {
  // The list interface is asked for directly because ToList would raise an error for a map before
  // the map branch is reached. A null object also gets past this test and fails in ToMap with
  // error 401.
  if (object != nullptr && object->GetIFList() != nullptr) {
    return GetListIterator(object->GetIFList());
  }
  CQIFMapIterator* cursor = GetMapIterator(ToMap(object));
  // The adapter only forwards calls, so it is usable just as long as the map's cursor. Keep
  // records it and reports a failed allocation.
  return Keep(new (std::nothrow) MapRecordIterator(cursor));
}

CQIFKeyValueIterator* CQLogicBase::GetIndexIterator(CQIFIndex* index) {
  CQIFKeyValueIterator* it = Require(Require(index)->CreateIterator());
  it->MoveFirst();
  return it;
}

CQIFKeyValueIterator* CQLogicBase::GetTableIterator(CQIFTable* table) {
  CQIFKeyValueIterator* it = Require(Require(table)->CreateValueIterator());
  it->MoveFirst();
  return it;
}

CQIFValueIterator* CQLogicBase::GetValuesIterator(CQIFValues* values) {
  CQIFValueIterator* it = Require(Require(values)->CreateIterator());
  it->MoveFirst();
  return it;
}

CQIFValueIterator* CQLogicBase::GetValueIterator(CQObject* object) {
  // The same choice as in GetIterator: an object with the values interface gives its own iterator,
  // anything else must be a table and is wrapped in an adapter.
  if (object != nullptr && object->GetIFValues() != nullptr) {
    return GetValuesIterator(object->GetIFValues());
  }
  CQIFKeyValueIterator* cursor = GetTableIterator(ToTable(object));
  return Keep(new (std::nothrow) TableValueIterator(cursor));
}

// ---- Links ----

CQObject* CQLogicBase::GetLinked(CQObject* object, const char* link,
                                 int type_id) {
  CQIFObject* record = ToObject(object);
  CQObject* child = record->GetObject(link);
  // A `type_id` of -1 asks for a lookup only. With a real type and a database not open for
  // writing, a missing child still answers null, so code that reads can pass the same type as code
  // that writes.
  if (child != nullptr || type_id == -1 || !IsDatabaseWritable(object)) {
    return child;
  }
  child = CreateObject(object, static_cast<DWORD>(type_id));
  // An object that couldn't be stored under the link is not handed out, so no caller fills a child
  // that the record doesn't refer to.
  if (child == nullptr || !record->SetObject(link, child)) return nullptr;
  return child;
}

CQIFObject* CQLogicBase::GetLinkedObject(CQObject* object, const char* link,
                                         int type_id) {
  return GetLinkedAs(object, link, type_id, &CQLogicBase::ToObject);
}

CQIFList* CQLogicBase::GetLinkedList(CQObject* object, const char* link,
                                     int type_id) {
  return GetLinkedAs(object, link, type_id, &CQLogicBase::ToList);
}

CQIFDBList* CQLogicBase::GetLinkedDBList(CQObject* object, const char* link,
                                         int type_id) {
  return GetLinkedAs(object, link, type_id, &CQLogicBase::ToDBList);
}

CQIFValues* CQLogicBase::GetLinkedValues(CQObject* object, const char* link,
                                         int type_id) {
  return GetLinkedAs(object, link, type_id, &CQLogicBase::ToValues);
}

CQIFMap* CQLogicBase::GetLinkedMap(CQObject* object, const char* link,
                                   int type_id) {
  return GetLinkedAs(object, link, type_id, &CQLogicBase::ToMap);
}

CQIFDBMap* CQLogicBase::GetLinkedDBMap(CQObject* object, const char* link,
                                       int type_id) {
  return GetLinkedAs(object, link, type_id, &CQLogicBase::ToDBMap);
}

CQIFTable* CQLogicBase::GetLinkedTable(CQObject* object, const char* link,
                                       int type_id) {
  return GetLinkedAs(object, link, type_id, &CQLogicBase::ToTable);
}

CQIFIndex* CQLogicBase::GetLinkedIndex(CQObject* object, const char* link,
                                       int type_id) {
  return GetLinkedAs(object, link, type_id, &CQLogicBase::ToIndex);
}

int CQLogicBase::AddLinkedListItem(CQObject* object, const char* link,
                                   CQObject* item, int type_id, int at_tail) {
  CQIFDBList* list = GetLinkedDBList(object, link, type_id);
  // The list is missing here when `type_id` is -1, when the database isn't writable, or when
  // creating or linking it failed; all of these answer 0.
  if (list == nullptr) return 0;
  return (at_tail ? list->AddTail(item) : list->AddHead(item)) ? 1 : 0;
}

int CQLogicBase::RemoveLinkedListItem(CQObject* object, const char* link,
                                      DWORD id) {
  // Passing -1 keeps a removal from creating an empty list. A missing list answers 0, whereas the
  // map removals below count a missing map as success.
  CQIFDBList* list = GetLinkedDBList(object, link, -1);
  return list != nullptr && list->Remove(id) ? 1 : 0;
}

int CQLogicBase::PutLinkedMapItem(CQObject* object, const char* link,
                                  const CQValue& key, CQObject* item,
                                  int type_id) {
  CQIFMap* map = GetLinkedMap(object, link, type_id);
  return map != nullptr && map->Add(key, item) ? 1 : 0;
}

int CQLogicBase::RemoveLinkedMapItem(CQObject* object, const char* link,
                                     const CQValue& key) {
  CQIFMap* map = GetLinkedMap(object, link, -1);
  // Without a map the key is already absent, which is the state the caller wants, so the answer is
  // 1.
  return map == nullptr ? 1 : map->Delete(key);
}

int CQLogicBase::PutLinkedDBMapItem(CQObject* object, const char* link,
                                    const CQValue& key, CQObject* item,
                                    int type_id) {
  CQIFDBMap* map = GetLinkedDBMap(object, link, type_id);
  return map != nullptr && map->Add(key, item) ? 1 : 0;
}

int CQLogicBase::RemoveLinkedDBMapItem(CQObject* object, const char* link,
                                       const CQValue& key, DWORD id) {
  CQIFDBMap* map = GetLinkedDBMap(object, link, -1);
  // An entry is named by key and id together, where the plain map above needs the key alone.
  return map == nullptr ? 1 : map->DeleteEntry(key, id);
}

int CQLogicBase::ChangeLinkedDBMapItem(CQObject* object, const char* link,
                                       const CQValue& old_key,
                                       const CQValue& new_key, DWORD id) {
  CQIFDBMap* map = GetLinkedDBMap(object, link, -1);
  // A missing map answers 0 here, unlike in the removal: there is no entry to move to the new key,
  // so the change has not been made.
  return map == nullptr ? 0 : map->ChangeEntryKey(old_key, new_key, id);
}

int CQLogicBase::AddLinkedIndexItem(CQObject* object, const char* link,
                                    const CQValue& key, const CQValue& value,
                                    int type_id) {
  CQIFIndex* index = GetLinkedIndex(object, link, type_id);
  if (index == nullptr) return 0;
  // A pair already present counts as success and isn't added again, so repeating the call with the
  // same key and value leaves the index as it is.
  if (index->Contains(key, value)) return 1;
  return index->Add(key, value);
}

int CQLogicBase::RemoveLinkedIndexItem(CQObject* object, const char* link,
                                       const CQValue& key,
                                       const CQValue& value) {
  CQIFIndex* index = GetLinkedIndex(object, link, -1);
  // An absent index or pair answers 1, so a removal can be repeated; 0 is left for a Remove that
  // fails on a pair that was found.
  if (index == nullptr || !index->Contains(key, value)) return 1;
  return index->Remove(key, value) ? 1 : 0;
}

// ---- Reordering ----

void CQLogicBase::ReorderList(CQObject* list, CQIFValues& order) {
  CQIFDBList* target = ToDBList(list);
  // Going backwards and putting each entry at the head leaves them in the given order. With list
  // 1, 2, 3, 4 and order 3, 1, 2 the steps give 2, 1, 3, 4, then 1, 2, 3, 4, then 3, 1, 2, 4.
  // Entries not named in the order end up behind the named ones.
  for (int i = order.GetCount() - 1; i >= 0; --i) {
    CQObject* entry = target->Detach(order.GetAt(i)->GetDWord());
    // Each id in the order has to be in the list. An unknown one raises the error when its turn
    // comes, after the ids behind it in the order have been moved.
    if (entry == nullptr) ThrowError(kErrRecordMissing);
    target->AddHead(entry);
  }
}

void CQLogicBase::ReorderValues(CQObject* values, CQIFValues& order) {
  CQIFValues* target = ToValues(values);
  for (int i = order.GetCount() - 1; i >= 0; --i) {
    // The value is copied first, so what AddHead receives doesn't depend on anything that Remove
    // may release.
    CQValue value(*order.GetAt(i));
    if (!target->Remove(value)) ThrowError(kErrRecordMissing);
    target->AddHead(value);
  }
}

// ---- Parsing ----

int CQLogicBase::ParseDate(const char* text, CQDate& out) {
  if (text == nullptr) return 0;
  const char* first = Find(text, '/');
  const char* second = first != nullptr ? Find(first + 1, '/') : nullptr;
  if (second == nullptr) return 0;
  // The parts are stored before they are checked, so `out` may be changed even when the answer is
  // 0. "2024/3/5" gives 2024, 3 and 5; in "2024/3/5 9:05" the day still reads as 5, because atol
  // stops at the blank.
  out.year = NumberOf(text, first);
  out.month = NumberOf(first + 1, second);
  out.day = NumberOf(second + 1, second + 1 + strlen(second + 1));
  return out.IsValid();
}

int CQLogicBase::ParseTime(const char* text, CQTime& out) {
  // The search for ':' also secures what ReadClock needs, since it steps past the first colon
  // without testing for null.
  if (text == nullptr || Find(text, ':') == nullptr) return 0;
  ReadClock(text, out);
  return IsValidClock(out);
}

int CQLogicBase::ParseDateTime(const char* text, CQDateTime& out) {
  if (text == nullptr) return 0;
  const char* first = Find(text, '/');
  const char* second = first != nullptr ? Find(first + 1, '/') : nullptr;
  if (second == nullptr) return 0;
  // Blanks before the day are passed over so that the blank found next is the one between day and
  // time. In "2024/3/ 5 9:05" the search would otherwise stop in front of the 5 and the day would
  // read as 0.
  const char* day = second + 1;
  while (*day == ' ') ++day;
  const char* blank = Find(day, ' ');
  if (blank == nullptr || Find(blank + 1, ':') == nullptr) return 0;
  out.year = NumberOf(text, first);
  out.month = NumberOf(first + 1, second);
  out.day = NumberOf(day, blank);
  // The same object is passed on as a CQTime, so the clock lands beside the date parts and IsValid
  // judges them together. Further blanks before the hour do no harm, as NumberOf trims them.
  ReadClock(blank + 1, out);
  return out.IsValid();
}

int CQLogicBase::ParseCompactDate(const char* text, CQDate& out) {
  if (text == nullptr || *text == '\0') return 0;
  int length = static_cast<int>(strlen(text));
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    // A sign passes only in first place, a comma or full stop only after it. Such a text must
    // still have one of the two lengths below and satisfy IsValid.
    int ok = (c >= '0' && c <= '9') || (i == 0 && (c == '+' || c == '-')) ||
             (i > 0 && (c == ',' || c == '.'));
    if (!ok) return 0;
  }
  // Cuts by position, since there are no separators to search for. atol reads decimal, so "08" is
  // 8 and not a faulty octal number.
  auto number = [text](int start, int count) {
    CQString part(text + start, count);
    return static_cast<int>(atol(part.GetString()));
  };
  // The length alone picks the layout. "20240305" splits into 2024, 03 and 05; "0305" has only
  // month and day and takes its year from GetNowDateTime. Other lengths answer 0 with `out`
  // untouched.
  if (length == 8) {
    out.year = number(0, 4);
    out.month = number(4, 2);
    out.day = number(6, 2);
  } else if (length == 4) {
    CQDateTime now;
    GetNowDateTime(now);
    out.year = now.year;
    out.month = number(0, 2);
    out.day = number(2, 2);
  } else {
    return 0;
  }
  return out.IsValid();
}
