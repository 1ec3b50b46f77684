// CQLogicBase: the base of every logic object of the system (user, site
// settings, project, report, schedule and memo logic).
//
// It gives the logics one vocabulary over the object database: where a
// database file lies and how it is opened or created (always through the
// system's database manager, so one database is open once per run), how the
// top-level records hang from a database's root object by named links, how
// record properties are read and written with defaults, how a stored object
// is seen as a list, map, table, index or value array, how children and
// entries are added and removed by link name, and how dates and times typed
// by users are parsed. It holds no locks, transactions or rights of its
// own.
//
// Storage conventions: a database is the file <db dir>/<name>.dbf, or
// <db dir>/<sub>/<name>.dbf with a sub-directory; opened read-only (manager
// mode 1) or writable (mode 2); its root object (id 1) carries the
// top-level records as named links, and a record's children are named links
// too. A flag property is stored as the long 1 and removed when cleared.
// Long and DWORD properties read interchangeably; a text property is
// converted (atol) when read as a number.
//
// Type ids: the record class to create when a link is missing; -1 means
// that nothing is created.
//
// Errors: kErrNoMemory (1); kErrNoObject (7) no system;
// kErrRecordUnavailable (401) an object that is not a stored object or lacks
// the asked interface, a database that OpenLinked cannot open, a link asked to
// be created in a read-only database, an iterator that cannot be made;
// kErrReadOnlyDatabase (402) a new object in a database not open for writing;
// kErrRecordMissing (403) a reorder value that is not in the list. Errors of
// the database manager and the system pass through. A missing database file is
// no error for OpenDatabase without create, OpenObjectByID and
// GetDatabaseLastID (null or 0).
//
// Cursors belong to the collection that made them (see db/btree_interfaces.h,
// db/stored_list.h, base/value_collection.h). GetIterator and GetValueIterator
// answer, for a map or a table, a small adapter owned by this logic object.
#ifndef TOVI_FRAMEWORK_LOGIC_BASE_H_
#define TOVI_FRAMEWORK_LOGIC_BASE_H_

#include "base/dword_array.h"
#include "base/object.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"
#include "base/value.h"
#include "base/value_collection.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"

class CQDatabase;
class CQDate;
class CQDateTime;
class CQIFRelated;
class CQIFDBRelated;
class CQSystem;
class CQTime;

// The unit size a logic passes when it has no reason to choose another.
constexpr DWORD kLogicUnitSize = 0x40000;

class CQLogicBase {
 public:
  explicit CQLogicBase(CQSystem* system);
  CQLogicBase(const CQLogicBase&) = delete;
  CQLogicBase& operator=(const CQLogicBase&) = delete;
  // Deletes the iterator adapters handed out.
  virtual ~CQLogicBase();

  // ---- System and time ----

  // kErrNoObject (7) when there is none.
  virtual CQSystem* GetSystem();
  // The run's start time (one value for the whole run).
  virtual INT64 GetNow();
  // That time as a local date-time.
  virtual void GetNowDateTime(CQDateTime& out);
  // Whether `pointer` is set; a required null pointer raises kErrNoMemory (1).
  virtual int CheckAllocation(const void* pointer, int required);

  // ---- Database files ----

  // The root object of <db dir>[/<sub>]/<name>.dbf, opened writable (mode
  // 2) or read-only (mode 1) with `unit_size`. A missing file (a directory
  // of that name counts as missing) gives null, or with `create` is first
  // made by CreateDatabase (unit size 0x40000, whatever was passed).
  virtual CQObject* OpenDatabase(const char* sub, const char* name,
                                 int writable, int create, DWORD unit_size);
  // The child `link` of `object`. With `create` the object's database must be
  // writable (else kErrRecordUnavailable (401)) and a missing child is made
  // when `type_id` is 1 or more. kErrRecordUnavailable (401) for an object
  // without CQIFObject.
  virtual CQObject* FindOrCreateLinked(CQObject* object, const char* link,
                                       int create, int type_id);
  // OpenDatabase, then FindOrCreateLinked on its root with create = writable.
  // kErrRecordUnavailable (401) when the database cannot be opened.
  virtual CQObject* OpenLinked(const char* sub, const char* name,
                               const char* link, int writable, int type_id,
                               int create_database, DWORD unit_size);
  // The object of that id; null when the database file does not exist.
  virtual CQObject* OpenObjectByID(const char* sub, const char* name, DWORD id,
                                   int writable, DWORD unit_size);
  // The highest id handed out; 0 when the database file does not exist.
  virtual DWORD GetDatabaseLastID(const char* sub, const char* name,
                                  int writable, DWORD unit_size);
  // The system's CreateDatabase with block size 128, index unit size 1024 and
  // 100000 ids per part file. Errors kErrDBCreate (120), kErrDBReplace (121).
  virtual void CreateDatabase(const char* sub, const char* name,
                              int fail_if_exists, DWORD unit_size);
  virtual int DeleteDatabase(const char* sub, const char* name);
  // Releases a database before the end of the run when that loses nothing:
  // one open read-only is closed (with `discard`, it also leaves the
  // manager); one open for writing stays open, so the changes of the run
  // are committed with everything else at its end. 1 when the database was
  // open, else 0.
  virtual int CloseDatabase(const char* sub, const char* name, int discard);
  // <db dir>/<sub>, or <db dir> for an empty sub-directory.
  virtual void GetDatabaseDirectory(const char* sub, CQString& out);

  // ---- Stored objects ----

  // Its id; kErrRecordUnavailable (401) when it is not a stored object.
  virtual DWORD GetObjectID(CQObject* object);
  // The database that holds it; kErrRecordUnavailable (401) when it is not a
  // stored object.
  virtual CQDatabase* GetObjectDatabase(CQObject* object);
  virtual int IsDatabaseWritable(CQObject* object);
  // Another object of the same database; null when none.
  virtual CQObject* GetObjectByID(CQObject* object, DWORD id);
  // A new stored object of that type in the object's database;
  // kErrReadOnlyDatabase (402) when the database is not open for writing.
  virtual CQObject* CreateObject(CQObject* object, DWORD type_id);
  // The database drops its in-memory image of the object (read again on
  // next use; an object with a pending change stays). Every pointer to the
  // object is invalid afterwards.
  virtual int UnloadObject(CQObject* object);

  // ---- Properties (a non-record raises kErrRecordUnavailable (401)) ----

  virtual CQValue* GetProperty(CQObject* object, const char* name);
  // Null when absent or not of the kind asked.
  virtual const char* GetStringProperty(CQObject* object, const char* name);
  virtual const CQTime* GetTimeProperty(CQObject* object, const char* name);
  virtual const CQDate* GetDateProperty(CQObject* object, const char* name);
  virtual const CQDateTime* GetDateTimeProperty(CQObject* object,
                                                const char* name);
  // CQValue::GetLong / GetDWord / GetInt64 of the value; `def` when absent.
  virtual int GetLongProperty(CQObject* object, const char* name, int def);
  virtual DWORD GetDWordProperty(CQObject* object, const char* name, DWORD def);
  virtual INT64 GetInt64Property(CQObject* object, const char* name, INT64 def);
  // Each stores a copy as a value of the matching type (SetProperty).
  virtual int SetInt64Property(CQObject* object, const char* name, INT64 value);
  virtual int SetDWordProperty(CQObject* object, const char* name, DWORD value);
  virtual int SetLongProperty(CQObject* object, const char* name, int value);
  virtual int SetDateTimeProperty(CQObject* object, const char* name,
                                  const CQDateTime& value);
  virtual int SetDateProperty(CQObject* object, const char* name,
                              const CQDate& value);
  virtual int SetTimeProperty(CQObject* object, const char* name,
                              const CQTime& value);
  virtual int SetStringProperty(CQObject* object, const char* name,
                                const char* value);
  // SetProperty, or DeleteProperty for a null value.
  virtual int SetOrDeleteProperty(CQObject* object, const char* name,
                                  const CQValue* value);
  virtual int SetProperty(CQObject* object, const char* name,
                          const CQValue& value);
  virtual int DeleteProperty(CQObject* object, const char* name);

  // ---- Value arrays ----

  // `out` emptied, then every value's GetDWord / text in order (a null
  // object gives an empty result).
  virtual void GetDWordArray(CQObject* values, CQDWordArray& out);
  virtual void GetStringList(CQObject* values, CQStringList& out);
  // Every value removed, then one DWORD / text value per element in order;
  // with `skip_empty`, empty texts are left out.
  virtual void SetDWordArray(CQObject* values, const CQDWordArray& array);
  virtual void SetStringList(CQObject* values, const CQStringList& list,
                             int skip_empty);

  // ---- Interfaces of a stored object (401 when it has none) ----

  virtual CQIFObject* ToObject(CQObject* object);
  virtual CQIFList* ToList(CQObject* object);
  virtual CQIFDBList* ToDBList(CQObject* object);
  virtual CQIFValues* ToValues(CQObject* object);
  virtual CQIFMap* ToMap(CQObject* object);
  virtual CQIFDBMap* ToDBMap(CQObject* object);
  virtual CQIFTable* ToTable(CQObject* object);
  virtual CQIFIndex* ToIndex(CQObject* object);
  virtual CQIFSubSet* ToSubSet(CQObject* object);
  virtual CQIFDBSubSet* ToDBSubSet(CQObject* object);
  virtual CQIFValueSubSet* ToValueSubSet(CQObject* object);
  virtual CQIFRelated* ToRelated(CQObject* object);
  virtual CQIFDBRelated* ToDBRelated(CQObject* object);

  // ---- Iterators (401 when none can be made), put on their first entry ----

  virtual CQIFMapIterator* GetMapIterator(CQIFMap* map);
  virtual CQIFIterator* GetListIterator(CQIFList* list);
  // The list iterator of a list, else the records of ToMap in key order.
  virtual CQIFIterator* GetIterator(CQObject* object);
  // Over every (key, value) entry.
  virtual CQIFKeyValueIterator* GetIndexIterator(CQIFIndex* index);
  // Over the stored values.
  virtual CQIFKeyValueIterator* GetTableIterator(CQIFTable* table);
  virtual CQIFValueIterator* GetValuesIterator(CQIFValues* values);
  // The values iterator of a value array, else the values of ToTable.
  virtual CQIFValueIterator* GetValueIterator(CQObject* object);

  // ---- Links (a link name is a child name of the record) ----

  // The child of that name; when missing, `type_id` is not -1 and the database
  // is writable, a new object of that type linked under the name; otherwise
  // null. kErrRecordUnavailable (401) for an object without CQIFObject.
  virtual CQObject* GetLinked(CQObject* object, const char* link, int type_id);
  // GetLinked, then the interface; null when the link is missing and not
  // created.
  virtual CQIFObject* GetLinkedObject(CQObject* object, const char* link,
                                      int type_id);
  virtual CQIFList* GetLinkedList(CQObject* object, const char* link,
                                  int type_id);
  virtual CQIFDBList* GetLinkedDBList(CQObject* object, const char* link,
                                      int type_id);
  virtual CQIFValues* GetLinkedValues(CQObject* object, const char* link,
                                      int type_id);
  virtual CQIFMap* GetLinkedMap(CQObject* object, const char* link,
                                int type_id);
  virtual CQIFDBMap* GetLinkedDBMap(CQObject* object, const char* link,
                                    int type_id);
  virtual CQIFTable* GetLinkedTable(CQObject* object, const char* link,
                                    int type_id);
  virtual CQIFIndex* GetLinkedIndex(CQObject* object, const char* link,
                                    int type_id);
  // The stored object at the head (at_tail 0) or tail of the linked id
  // list (made when missing, as GetLinked); 0 when the list is missing or
  // the add fails.
  virtual int AddLinkedListItem(CQObject* object, const char* link,
                                CQObject* item, int type_id, int at_tail);
  // Remove of the id from the linked id list (a plain stored list deletes
  // the object, a relation list only unhooks it); 0 when the list is
  // missing or the id is not in it.
  virtual int RemoveLinkedListItem(CQObject* object, const char* link,
                                   DWORD id);
  // Add (key, item) on the linked map; 0 when missing or refused.
  virtual int PutLinkedMapItem(CQObject* object, const char* link,
                               const CQValue& key, CQObject* item, int type_id);
  // Delete of the key; 1 when the map does not exist.
  virtual int RemoveLinkedMapItem(CQObject* object, const char* link,
                                  const CQValue& key);
  virtual int PutLinkedDBMapItem(CQObject* object, const char* link,
                                 const CQValue& key, CQObject* item,
                                 int type_id);
  // DeleteEntry (key, id); 1 when the map does not exist.
  virtual int RemoveLinkedDBMapItem(CQObject* object, const char* link,
                                    const CQValue& key, DWORD id);
  // ChangeEntryKey; 0 when the map does not exist.
  virtual int ChangeLinkedDBMapItem(CQObject* object, const char* link,
                                    const CQValue& old_key,
                                    const CQValue& new_key, DWORD id);
  // 0 when the index is missing; 1 when the pair is there already; else
  // the index's Add.
  virtual int AddLinkedIndexItem(CQObject* object, const char* link,
                                 const CQValue& key, const CQValue& value,
                                 int type_id);
  // Remove of a present pair (0 when that fails); 1 otherwise.
  virtual int RemoveLinkedIndexItem(CQObject* object, const char* link,
                                    const CQValue& key, const CQValue& value);

  // ---- Reordering ----

  // Moves the entries named by `order` (ids, read with GetDWord) to the front
  // of the id list, in the order's sequence; the others follow in their
  // previous order. kErrRecordMissing (403) for an id not in the list (the
  // entries moved before it stay moved).
  virtual void ReorderList(CQObject* list, CQIFValues& order);
  // The same for a value array: every value equal to an order value is moved.
  // kErrRecordMissing (403) for a value not in the array.
  virtual void ReorderValues(CQObject* values, CQIFValues& order);

  // ---- Parsing (the output is written before the result is judged) ----

  // "year/month/day", blanks around the numbers allowed; 1 when valid.
  virtual int ParseDate(const char* text, CQDate& out);
  // "hour:minute[:second]"; 1 when 0-23, 0-59, 0-59.
  virtual int ParseTime(const char* text, CQTime& out);
  // "year/month/day hour:minute[:second]"; a missing separator leaves the
  // output untouched and gives 0.
  virtual int ParseDateTime(const char* text, CQDateTime& out);
  // "YYYYMMDD" or "MMDD" (the year of the run); digits, "+" or "-" first
  // only, "," or "." not first.
  virtual int ParseCompactDate(const char* text, CQDate& out);

 private:
  // Keeps an adapter until the logic is destroyed; answers it.
  template <typename T>
  T* Keep(T* adapter);
  // GetLinked, then `to` on the child; null when the link is missing and
  // not created.
  template <typename T>
  T* GetLinkedAs(CQObject* object, const char* link, int type_id,
                 T* (CQLogicBase::*to)(CQObject*));

  CQSystem* system_;
  CQPtrList<CQIFIterator> list_adapters_;
  CQPtrList<CQIFValueIterator> value_adapters_;
};

#endif  // TOVI_FRAMEWORK_LOGIC_BASE_H_
