// CQDBStdObject: the stored record (class code 2).
//
// The root object of every database (id 1) is one, and every application
// record class derives from it and changes only its class code. A record
// holds
//   - named links to other stored objects of the same database (its
//     children, loaded on demand through the database),
//   - named typed values (its properties),
//   - back references: the (map id, key) entries of the relation maps that
//     index it and the ids of the relation lists that contain it, so that a
//     deleted record can unhook itself from all of them.
// Names are matched without regard to the case of ASCII letters; one name
// is a link or a value, never both when set through SetObject.
//
// Body (little-endian):
//   u32 n; n × {u32 L, L name bytes, u32 object id}          links
//   u32 m; m × {u32 L, L name bytes, value in stored form}   values
//   u32 k; k × {u32 map id, key in stored form}              relation maps
//   u32 c; c × u32 list id                                   relation lists
// A record without links, values or back references has the 16-byte body
// of four zero counts. ReadBody refuses (-1) a body whose counts or lengths
// run past its end.
//
// Every change marks the record modified. Deleting a record (the database's
// DeleteObject runs DeleteContents) takes it out of every relation list and
// relation map that refers to it and deletes its linked children, each with
// its own contents.
//
// A link is resolved through the database on every use, so a link whose
// object was deleted or unloaded meanwhile answers null or reloads the
// object; it never hands out a stale pointer.
#ifndef TOVI_DB_STORED_RECORD_H_
#define TOVI_DB_STORED_RECORD_H_

#include <functional>

#include "base/dword_array.h"
#include "base/named_list.h"
#include "base/object.h"
#include "base/ptr_list.h"
#include "base/value.h"
#include "db/stored_object.h"

// Class code of the engine's record.
constexpr DWORD kDBStdObjectClassCode = 2;

// A back reference of a record to a relation map that indexes it.
class CQRelatedMapItem {
 public:
  CQRelatedMapItem(DWORD map_id, const CQValue& key);
  DWORD map_id;
  CQValue key;
};

// Objects that stored relation collections refer to (answered by
// GetIFRelated). The collection passes itself; the record keeps its id.
class CQIFRelated {
 public:
  // AddRelationListID with the list's id; 0 when the list is not stored
  // data.
  virtual int AddRelationList(CQObject* list) = 0;
  // AddRelationMapEntry with the map's id; 0 when the map is not stored
  // data.
  virtual int AddRelationMap(const CQValue& key, CQObject* map) = 0;
  virtual int RemoveRelationList(CQObject* list) = 0;
  virtual int RemoveRelationMap(const CQValue& key, CQObject* map) = 0;
  // RemoveFromRelationLists, then RemoveFromRelationMaps.
  virtual void RemoveAllRelations() = 0;
  // Takes the record out of every relation list that holds it.
  virtual void RemoveFromRelationLists() = 0;
  // Deletes the record's entry from every relation map that indexes it.
  virtual void RemoveFromRelationMaps() = 0;

 protected:
  CQIFRelated() = default;
  CQIFRelated(const CQIFRelated&) = default;
  CQIFRelated& operator=(const CQIFRelated&) = default;
  ~CQIFRelated() = default;
};

// The same bookkeeping by id (answered by GetIFDBRelated). Relation lists
// and relation maps call these when they take a record in or let it go.
class CQIFDBRelated : public CQIFRelated {
 public:
  // 0 when the id is held already; else appends it, marks modified, 1.
  virtual int AddRelationListID(DWORD list_id) = 0;
  // 0 when an entry with the map id and an equal key exists; else appends
  // a copy, marks modified, 1.
  virtual int AddRelationMapEntry(const CQValue& key, DWORD map_id) = 0;
  // 0 when not held; else removes it, marks modified, 1.
  virtual int RemoveRelationListID(DWORD list_id) = 0;
  // Deletes the first entry with the map id and an equal key, marks
  // modified, 1; 0 when none.
  virtual int RemoveRelationMapEntry(const CQValue& key, DWORD map_id) = 0;

 protected:
  CQIFDBRelated() = default;
  CQIFDBRelated(const CQIFDBRelated&) = default;
  CQIFDBRelated& operator=(const CQIFDBRelated&) = default;
  ~CQIFDBRelated() = default;
};

class CQDBStdObject : public CQDBObject,
                      public CQIFObject,
                      public CQIFDBRelated {
 public:
  explicit CQDBStdObject(CQDatabase* database);
  ~CQDBStdObject() override;

  // Interface queries: the record part of each interface.
  CQIFObject* GetIFObject() override { return this; }
  CQIFRelated* GetIFRelated() override { return this; }
  CQIFDBRelated* GetIFDBRelated() override { return this; }

  // Scripting interface. A null or empty name makes every by-name
  // operation answer null or 0.
  //
  // The linked object, loaded through the database; null when no link has
  // the name or its object is gone.
  CQObject* GetObject(const char* name) override;
  // The linked object when its class code is `class_code` (null when the link
  // leads to another class or to something that is not stored data). Without a
  // link: a new object of the class in this database, linked under the name;
  // null when the link is refused (the new object stays registered).
  // kErrDBUnknownClass (102) for an unknown class code.
  CQObject* GetOrCreateObject(const char* name, DWORD class_code) override;
  // Links a registered stored object of this database under the name. 0
  // when the object is not stored data, not registered (id 0), of another
  // database, or when the name is used by a value or a link.
  int SetObject(const char* name, CQObject* object) override;
  // Removes the link and answers its object (still stored); null when
  // there is no such link.
  CQObject* DetachObject(const char* name) override;
  // Deletes the linked object from the database (with its contents) and
  // removes the link; 0 when there is no such link.
  int DeleteObject(const char* name) override;
  CQPosition GetFirstObjectPosition() override;
  CQPosition GetLastObjectPosition() override;
  // The object of the link at the position (loaded when needed; null when
  // it is gone), position moved back or on.
  CQObject* GetPrevObject(CQPosition& position) override;
  CQObject* GetNextObject(CQPosition& position) override;
  // The stored value itself, or null.
  CQValue* GetValue(const char* name) override;
  // Assigns a copy to the value of that name, else appends a new value
  // (links are not looked at); 1.
  int SetValue(const char* name, const CQValue& value) override;
  // Deletes the value; 0 when there is none.
  int RemoveValue(const char* name) override;
  CQPosition GetFirstValuePosition() override;
  CQPosition GetLastValuePosition() override;
  CQValue* GetPrevValue(CQPosition& position) override;
  CQValue* GetNextValue(CQPosition& position) override;

  // Back references.
  int AddRelationList(CQObject* list) override;
  int AddRelationMap(const CQValue& key, CQObject* map) override;
  int RemoveRelationList(CQObject* list) override;
  int RemoveRelationMap(const CQValue& key, CQObject* map) override;
  void RemoveAllRelations() override;
  void RemoveFromRelationLists() override;
  void RemoveFromRelationMaps() override;
  int AddRelationListID(DWORD list_id) override;
  int AddRelationMapEntry(const CQValue& key, DWORD map_id) override;
  int RemoveRelationListID(DWORD list_id) override;
  int RemoveRelationMapEntry(const CQValue& key, DWORD map_id) override;

  // Walks the named values of a stored body (the layout above) without
  // building a record: `visit` gets each name (as ReadBody takes it, up to a
  // NUL) and its value in order, until it answers 0. 0 when the links or
  // values run past the end of the body, else 1.
  static int VisitStoredValues(
      const BYTE* body, DWORD size,
      const std::function<int(const char* name, const CQValue& value)>& visit);

  // Stored data.
  DWORD GetClassCode() override { return kDBStdObjectClassCode; }
  DWORD GetSerialSize() override;
  int ReadBody(const BYTE* body, DWORD size) override;
  DWORD WriteBody(BYTE* body) override;
  // RemoveAllRelations, then deletes every linked object (in link order)
  // and drops the links. The values stay.
  void DeleteContents() override;
  // Unloads every linked object that has no pending change.
  void ReleaseChildren() override;

 private:
  // The linked object of a link node, through the database.
  CQObject* ObjectOf(CQDBObjectNode* node);
  // Drops links, values and back references.
  void Clear();

  CQDBObjectList links_;
  CQPropertyList values_;
  CQPtrList<CQRelatedMapItem> map_entries_;
  CQDWordArray list_ids_;
};

#endif  // TOVI_DB_STORED_RECORD_H_
