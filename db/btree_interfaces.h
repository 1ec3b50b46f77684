// The interfaces of the stored B-tree collections, their cursors and their
// page views.
//
//   CQIFMap, CQIFDBMap     key -> stored record maps (db/btree_map.h)
//   CQIFTable              key -> value tables (db/btree_table.h)
//   CQIFIndex              key -> set of values (db/btree_table.h)
//   CQIFMapIterator        map cursor (records, or key and record id)
//   CQIFKeyValueIterator   table and index cursor (values, or key and value)
//   CQIFSubSet, CQIFDBSubSet, CQIFValueSubSet
//                          the neighbours of a page view: the entries just
//                          before and after the page, for the links to the
//                          previous and next page (db/btree_subset.h)
//
// Objects answer them through the CQObject queries GetIFMap, GetIFDBMap,
// GetIFTable, GetIFIndex, GetIFSubSet, GetIFDBSubSet and GetIFValueSubSet.
// Cursors and views are owned by the collection that made them and live
// until it is destroyed; callers never delete them. Neither may be used
// after the collection changed.
//
// Every lookup or change by key first asks CheckKey and raises
// kErrBTreeKeyType (16) when the key is refused (key-typed collections accept
// one CQValue type); page and range creators take their keys unchecked. A null
// or valueless anchor or bound key means "none".
#ifndef TOVI_DB_BTREE_INTERFACES_H_
#define TOVI_DB_BTREE_INTERFACES_H_

#include "base/object.h"
#include "base/qstring.h"
#include "base/types.h"
#include "base/value.h"

class CQSearch;

// Cursor over a map. GetNext/GetPrev answer the record of the next/previous
// entry (loaded; entries whose record cannot be loaded are skipped), null at
// the end. GetNextEntry/GetPrevEntry copy the entry's key and record id
// instead; 1, or 0 at the end.
class CQIFMapIterator {
 public:
  virtual void MoveFirst() = 0;
  virtual void MoveLast() = 0;
  virtual CQObject* GetNext() = 0;
  virtual CQObject* GetPrev() = 0;
  virtual int GetNextEntry(CQValue& key, DWORD& id) = 0;
  virtual int GetPrevEntry(CQValue& key, DWORD& id) = 0;

 protected:
  ~CQIFMapIterator() = default;
};

// Cursor over a table or index. GetNext/GetPrev answer the stored value in
// place, null at the end; GetNextEntry/GetPrevEntry copy key and value.
class CQIFKeyValueIterator {
 public:
  virtual void MoveFirst() = 0;
  virtual void MoveLast() = 0;
  // Seeks to `key`, taken unchecked as by the page creators: forwards,
  // GetNext answers the first entry not below it (in an index the key's
  // first entry); backwards, GetPrev answers the last entry not above it.
  virtual void MoveTo(const CQValue& key, int backward) = 0;
  virtual CQValue* GetNext() = 0;
  virtual CQValue* GetPrev() = 0;
  virtual int GetNextEntry(CQValue& key, CQValue& value) = 0;
  virtual int GetPrevEntry(CQValue& key, CQValue& value) = 0;

 protected:
  ~CQIFKeyValueIterator() = default;
};

// Key -> stored record. Unique kinds hold one record per key; multi-key
// kinds several (ordered by record id), and answer Remove, Delete and
// ChangeKey by key alone with 0 (use the entry forms of CQIFDBMap).
class CQIFMap {
 public:
  virtual int GetCount() = 0;
  virtual int IsEmpty() = 0;
  // Whether the collection accepts keys of this value's type.
  virtual int CheckKey(const CQValue& key) = 0;
  // Unique: the record, loaded, or null. Multi-key: a read-only list view
  // (CQIFDBList) of the key's records in ascending id order, or null.
  virtual CQObject* Find(const CQValue& key) = 0;
  // Adds an entry for a stored record of the map's database; 0 when the
  // object is not stored data or (unique) the key is taken.
  virtual int Add(const CQValue& key, CQObject* object) = 0;
  // Unique: takes the entry out and answers its record (kept stored).
  virtual CQObject* Remove(const CQValue& key) = 0;
  // Unique: deletes the entry (an owning map deletes the record too).
  virtual int Delete(const CQValue& key) = 0;
  // Every entry deleted with its record (owning kinds); every node goes,
  // count 0.
  virtual void DeleteAll() = 0;
  // Unique: moves the record to `new_key`; 0, with nothing changed, when
  // the old key is absent or the new key is taken.
  virtual int ChangeKey(const CQValue& old_key, const CQValue& new_key) = 0;
  // A cursor sought to `key` (forwards: GetNext answers the first entry
  // not below it; backwards: GetPrev answers the last entry not above it).
  virtual CQIFMapIterator* CreateIteratorAt(const CQValue& key,
                                            int backward) = 0;
  // A cursor not yet positioned (start it with MoveFirst or MoveLast).
  virtual CQIFMapIterator* CreateIterator() = 0;
  // Page views (CQIFDBList and CQIFDBSubSet), built at once: at most
  // `max_count` entries (0 or less: no limit) ending at (PageBefore) or
  // starting at (Page) the anchor, in descending order when `reverse` is
  // set, entries rejected by `filter` skipped, within the bounds.
  virtual CQObject* CreatePageBefore(int max_count, int reverse,
                                     CQSearch* filter, const CQValue* anchor,
                                     const CQValue* low,
                                     const CQValue* high) = 0;
  virtual CQObject* CreatePage(int max_count, int reverse, CQSearch* filter,
                               const CQValue* anchor, const CQValue* low,
                               const CQValue* high) = 0;
  // Every entry with low <= key <= high.
  virtual CQObject* CreateRange(const CQValue* low, const CQValue* high) = 0;
  // Every entry leaves the map (relation kinds unregister it), the records
  // stay; count 0.
  virtual void RemoveAll() = 0;
  // Recounts the entries from the nodes; the count.
  virtual int Recount() = 0;
  // Diagnostic description of the root node.
  virtual void Dump(CQString& out) = 0;

 protected:
  ~CQIFMap() = default;
};

// The map operations by (key, record id); id 0 stands for the first entry
// of the key.
class CQIFDBMap : public CQIFMap {
 public:
  virtual CQObject* FindEntry(const CQValue& key, DWORD id) = 0;
  // Takes the entry out (a relation map unregisters it from the record)
  // and answers the record, which stays stored; null when none.
  virtual CQObject* RemoveEntry(const CQValue& key, DWORD id) = 0;
  // Deletes the entry (an owning map deletes the record, a relation map
  // unregisters it); 1, or 0 when none.
  virtual int DeleteEntry(const CQValue& key, DWORD id) = 0;
  // Moves the entry (key, id) to `new_key`; 0 with nothing changed when
  // there is no such entry or (unique) the new key is taken.
  virtual int ChangeEntryKey(const CQValue& old_key, const CQValue& new_key,
                             DWORD id) = 0;
  // The key of the first entry that refers to the record id (a full scan),
  // valid until the map changes; null when none.
  virtual const CQValue* FindKeyOf(DWORD id) = 0;
  virtual CQIFMapIterator* CreateEntryIteratorAt(const CQValue& key, DWORD id,
                                                 int backward) = 0;
  virtual CQIFMapIterator* CreateEntryIterator(const CQValue& key, DWORD id,
                                               int backward) = 0;
  virtual CQIFMapIterator* CreateKeyIterator(const CQValue& key,
                                             int backward) = 0;
  virtual CQIFMapIterator* CreateAllIterator() = 0;
  // Page views bounded by (key, id) entries; a high id of 0 includes every
  // entry of the high key.
  virtual CQObject* CreateEntryPageBefore(
      int max_count, int reverse, CQSearch* filter, const CQValue* anchor_key,
      DWORD anchor_id, const CQValue* low_key, DWORD low_id,
      const CQValue* high_key, DWORD high_id) = 0;
  virtual CQObject* CreateEntryPage(int max_count, int reverse,
                                    CQSearch* filter, const CQValue* anchor_key,
                                    DWORD anchor_id, const CQValue* low_key,
                                    DWORD low_id, const CQValue* high_key,
                                    DWORD high_id) = 0;
  virtual CQObject* CreateEntryRange(const CQValue* low_key, DWORD low_id,
                                     const CQValue* high_key,
                                     DWORD high_id) = 0;

 protected:
  ~CQIFDBMap() = default;
};

// Key -> one value.
class CQIFTable {
 public:
  virtual int GetCount() = 0;
  virtual int IsEmpty() = 0;
  virtual int CheckKey(const CQValue& key) = 0;
  // The stored value in place (valid until the table changes), or null.
  virtual CQValue* Find(const CQValue& key) = 0;
  // Replaces the value of a present key, else adds the entry; 1.
  virtual int SetAt(const CQValue& key, const CQValue& value) = 0;
  // 1, or 0 when the key is absent.
  virtual int Remove(const CQValue& key) = 0;
  virtual void DeleteAll() = 0;
  // Moves the value to `new_key` (replacing a value stored there); 0 when
  // the old key is absent.
  virtual int ChangeKey(const CQValue& old_key, const CQValue& new_key) = 0;
  virtual CQIFKeyValueIterator* CreateValueIterator() = 0;
  virtual CQIFKeyValueIterator* CreateIterator() = 0;
  // Value page views (CQIFValues and CQIFValueSubSet), built at once.
  virtual CQObject* CreatePageBefore(int max_count, int reverse,
                                     const CQValue* anchor, const CQValue* low,
                                     const CQValue* high) = 0;
  virtual CQObject* CreatePage(int max_count, int reverse,
                               const CQValue* anchor, const CQValue* low,
                               const CQValue* high) = 0;
  virtual CQObject* CreateRange(const CQValue* low, const CQValue* high) = 0;

 protected:
  ~CQIFTable() = default;
};

// Key -> set of values; each (key, value) pair is held once.
class CQIFIndex {
 public:
  virtual int GetCount() = 0;
  virtual int IsEmpty() = 0;
  virtual int Contains(const CQValue& key, const CQValue& value) = 0;
  virtual int CheckKey(const CQValue& key) = 0;
  // A read-only values view of the key's values in ascending order, or
  // null when the key is absent.
  virtual CQObject* Find(const CQValue& key) = 0;
  // 0 when the pair is present already.
  virtual int Add(const CQValue& key, const CQValue& value) = 0;
  // 1, or 0 when the pair is absent.
  virtual int Remove(const CQValue& key, const CQValue& value) = 0;
  virtual void DeleteAll() = 0;
  // Moves the pair to `new_key`; 0 when it was absent.
  virtual int ChangeKey(const CQValue& old_key, const CQValue& new_key,
                        const CQValue& value) = 0;
  virtual CQIFKeyValueIterator* CreateValueIterator() = 0;
  virtual CQIFKeyValueIterator* CreateIterator() = 0;
  // Pages and ranges run from the low key (included) to the high key
  // (excluded: a key-only bound sorts below every value of its key).
  virtual CQObject* CreatePageBefore(int max_count, int reverse,
                                     const CQValue* anchor_key,
                                     const CQValue* anchor_value,
                                     const CQValue* low,
                                     const CQValue* high) = 0;
  virtual CQObject* CreatePage(int max_count, int reverse,
                               const CQValue* anchor_key,
                               const CQValue* anchor_value, const CQValue* low,
                               const CQValue* high) = 0;
  virtual CQObject* CreateRange(const CQValue* low, const CQValue* high) = 0;

 protected:
  ~CQIFIndex() = default;
};

// Neighbours of a page: the keys of the entries just before and after it,
// null when there is none.
class CQIFSubSet {
 public:
  virtual const CQValue* GetPrevPageKey() = 0;
  virtual const CQValue* GetNextPageKey() = 0;

 protected:
  ~CQIFSubSet() = default;
};

// ... and their record ids (0 when none).
class CQIFDBSubSet : public CQIFSubSet {
 public:
  virtual DWORD GetPrevPageID() = 0;
  virtual DWORD GetNextPageID() = 0;

 protected:
  ~CQIFDBSubSet() = default;
};

// ... and their values (null when none).
class CQIFValueSubSet : public CQIFSubSet {
 public:
  virtual const CQValue* GetPrevPageValue() = 0;
  virtual const CQValue* GetNextPageValue() = 0;

 protected:
  ~CQIFValueSubSet() = default;
};

#endif  // TOVI_DB_BTREE_INTERFACES_H_
