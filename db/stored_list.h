// Stored lists: ordered sequences of object ids of one database that hand
// out the objects, loading them on demand.
//
//   CQDBList          (class code 4) owns its members: removing an entry
//                     deletes the member from the database (with its
//                     contents), and deleting the list deletes them all.
//   CQDBRelationList  (class code 5) only refers to its members: it
//                     registers itself in each member record (the record's
//                     relation list ids), so that a deleted record leaves
//                     every relation list that holds it; removing an entry
//                     only unhooks the record.
//
// Body (little-endian): u32 count n, then n × u32 object id in list order
// (4 + 4n bytes; an empty list is 00 00 00 00). ReadBody refuses (-1) a
// count that runs past the body.
//
// Indexes are 0-based. Every operation that changes the entries marks the
// list modified. Insertions accept only registered stored objects of the
// list's own database; anything else answers 0 and changes nothing.
//
// Cursors (CreateIterator) belong to the list and die with it. A cursor
// whose entry is removed loses its position (GetNext/GetPrev answer null
// until MoveFirst/MoveLast); it never reads a freed entry.
//
// The interfaces CQIFList and CQIFDBList (with the cursor interface
// CQIFIterator) are also answered by the read-only page views over B-trees.
#ifndef TOVI_DB_STORED_LIST_H_
#define TOVI_DB_STORED_LIST_H_

#include "base/object.h"
#include "base/ptr_list.h"
#include "base/types.h"
#include "db/stored_object.h"

class CQDBItem;

// Class codes of the engine's stored lists.
constexpr DWORD kDBListClassCode = 4;
constexpr DWORD kDBRelationListClassCode = 5;

// A cursor over a list of objects.
class CQIFIterator {
 public:
  // The next GetNext answers the first object / the next GetPrev the last.
  virtual void MoveFirst() = 0;
  virtual void MoveLast() = 0;
  // The object at the cursor, which then moves towards the end (GetNext)
  // or the front (GetPrev); null when the cursor is past the end. A member
  // that cannot be loaded also gives null (the cursor still moves).
  virtual CQObject* GetNext() = 0;
  virtual CQObject* GetPrev() = 0;
  virtual ~CQIFIterator() = default;
};

// A list of objects.
class CQIFList {
 public:
  virtual int GetCount() = 0;
  virtual int IsEmpty() = 0;
  // The object at the index; null outside 0 .. count - 1.
  virtual CQObject* GetAt(int index) = 0;
  virtual CQObject* GetFirst() = 0;
  virtual CQObject* GetLast() = 0;
  // Inserts before the entry at the index; an index at or past the end
  // appends. 1, or 0 when the object cannot be an entry.
  virtual int InsertAt(int index, CQObject* object) = 0;
  virtual int AddHead(CQObject* object) = 0;
  virtual int AddTail(CQObject* object) = 0;
  // Takes the entry out and answers its object (kept stored); null when
  // there is no such entry.
  virtual CQObject* DetachAt(int index) = 0;
  // Removes the entry (a plain list deletes the member); 0 when none.
  virtual int RemoveAt(int index) = 0;
  virtual int RemoveHead() = 0;
  virtual int RemoveTail() = 0;
  // Removes every entry; 1 (also for an empty list, which marks nothing).
  virtual int RemoveAll() = 0;
  // A new cursor on the first entry, owned by the list.
  virtual CQIFIterator* CreateIterator() = 0;

 protected:
  CQIFList() = default;
  CQIFList(const CQIFList&) = default;
  CQIFList& operator=(const CQIFList&) = default;
  ~CQIFList() = default;
};

// A list of stored objects, addressed also by object id.
class CQIFDBList : public CQIFList {
 public:
  // Index of the first entry with the id, -1 when none.
  virtual int FindIndex(DWORD id) = 0;
  // Object of the first entry with the id, null when none.
  virtual CQObject* Find(DWORD id) = 0;
  // DetachAt / RemoveAt of the first entry with the id.
  virtual CQObject* Detach(DWORD id) = 0;
  virtual int Remove(DWORD id) = 0;
  // The last entry with the id changes places with the one before it; 0
  // when the id is not held or its entry is first.
  virtual int MoveUp(DWORD id) = 0;
  // The first entry with the id changes places with the one after it; 0
  // when the id is not held or its entry is last.
  virtual int MoveDown(DWORD id) = 0;
  // The first entry with the id becomes the first / last entry (1 also
  // when it is there already); 0 when the id is not held.
  virtual int MoveToHead(DWORD id) = 0;
  virtual int MoveToTail(DWORD id) = 0;

 protected:
  CQIFDBList() = default;
  CQIFDBList(const CQIFDBList&) = default;
  CQIFDBList& operator=(const CQIFDBList&) = default;
  ~CQIFDBList() = default;
};

// An entry: the object id and its id-index entry, found on first use.
class CQDBListItem {
 public:
  CQDBListItem(DWORD id, CQDBItem* entry) : id(id), entry(entry) {}
  DWORD id;
  CQDBItem* entry;  // not owned; null until first used
};

class CQDBList;

class CQIteratorDBList : public CQIFIterator {
 public:
  // Starts on the first entry of `list`.
  explicit CQIteratorDBList(CQDBList* list);
  CQIteratorDBList(const CQIteratorDBList&) = delete;
  CQIteratorDBList& operator=(const CQIteratorDBList&) = delete;
  ~CQIteratorDBList() override;

  void MoveFirst() override;
  void MoveLast() override;
  CQObject* GetNext() override;
  CQObject* GetPrev() override;

 private:
  friend class CQDBList;

  CQDBList* list_;
  CQPosition position_;
};

class CQDBList : public CQDBObject, public CQIFDBList {
 public:
  explicit CQDBList(CQDatabase* database);
  // Deletes the cursors, then the entries (the members stay stored).
  ~CQDBList() override;

  CQIFList* GetIFList() override { return this; }
  CQIFDBList* GetIFDBList() override { return this; }

  // CQIFList / CQIFDBList (see above).
  int GetCount() override;
  int IsEmpty() override;
  CQObject* GetAt(int index) override;
  CQObject* GetFirst() override;
  CQObject* GetLast() override;
  int InsertAt(int index, CQObject* object) override;
  int AddHead(CQObject* object) override;
  int AddTail(CQObject* object) override;
  CQObject* DetachAt(int index) override;
  int RemoveAt(int index) override;
  int RemoveHead() override;
  int RemoveTail() override;
  int RemoveAll() override;
  CQIFIterator* CreateIterator() override;
  int FindIndex(DWORD id) override;
  CQObject* Find(DWORD id) override;
  CQObject* Detach(DWORD id) override;
  int Remove(DWORD id) override;
  int MoveUp(DWORD id) override;
  int MoveDown(DWORD id) override;
  int MoveToHead(DWORD id) override;
  int MoveToTail(DWORD id) override;

  // Stored data.
  DWORD GetClassCode() override { return kDBListClassCode; }
  DWORD GetSerialSize() override;
  int ReadBody(const BYTE* body, DWORD size) override;
  DWORD WriteBody(BYTE* body) override;
  // RemoveAll: a plain list deletes its members, a relation list unhooks
  // them.
  void DeleteContents() override;
  // Plain list: unloads every member without a pending change and forgets
  // the cached index entries. Relation list: nothing.
  void ReleaseChildren() override;

  // Hooks.
  //
  // The object of an entry: its index entry is looked up (and cached) on
  // first use, then the database answers the loaded object or loads it;
  // null for a deleted or unreadable member.
  virtual CQObject* GetItemObject(CQDBListItem* item);
  // A new entry for the object when it is a registered stored object of
  // this list's database; else null.
  virtual CQDBListItem* CreateItem(CQObject* object);
  // After an insertion (plain list: nothing).
  virtual void OnItemAdded(CQObject* object);
  // After an entry was detached (plain list: nothing).
  virtual void OnItemDetached(CQObject* object);
  // Before an entry is removed (plain list: the member is deleted).
  virtual void OnItemRemoved(DWORD id);

 private:
  friend class CQIteratorDBList;

  // The position of the entry at the index, or null.
  CQPosition PositionAt(int index);
  // The position of the first (or, with from_tail, the last) entry with
  // the id, or null.
  CQPosition PositionOf(DWORD id, int from_tail);
  // Links a new entry for the object before `next` (null: at the end);
  // 0 when the object cannot be an entry.
  int InsertBefore(CQPosition next, CQObject* object);
  // Unlinks and deletes the entry at the position, taking it from under
  // every cursor.
  void DeleteEntryAt(CQPosition position);
  // Detach / remove of the entry at the position.
  CQObject* DetachEntry(CQPosition position);
  int RemoveEntry(CQPosition position);

  CQPtrList<CQDBListItem> items_;
  CQPtrList<CQIteratorDBList> iterators_;
};

class CQDBRelationList : public CQDBList {
 public:
  explicit CQDBRelationList(CQDatabase* database);

  DWORD GetClassCode() override { return kDBRelationListClassCode; }
  void ReleaseChildren() override {}
  // A record member registers this list's id.
  void OnItemAdded(CQObject* object) override;
  // A record member forgets this list's id.
  void OnItemDetached(CQObject* object) override;
  // The member (loaded when needed) goes to OnItemDetached; nothing when it
  // no longer exists.
  void OnItemRemoved(DWORD id) override;
};

#endif  // TOVI_DB_STORED_LIST_H_
