// Stored objects: the stored-data interface CQIFDBData, its common base
// CQDBData (database, id, stored size, pending change) and CQDBObject, a
// CQDBData that is also a CQObject.
//
// Every object a database stores answers CQIFDBData: it knows its database,
// id and class code, says how many body bytes it needs, writes and reads its
// body, and reports its changes to the database's update list.
//
// Change marks (the object reports to its own database's update list):
//
//   operation      no change pending   pending kind 1 or 2   pending kind 3
//   MarkNew        kind 1              kErrDBBadChange       kErrDBBadChange
//   MarkModified   kind 2              nothing (stays)       kErrDBBadChange
//   MarkDeleted    kind 3              kind becomes 3        stays 3
//
// kErrDBBadChange (113) carries the database's main path. A pending change
// lasts until the commit that writes it: the commit ends the pending change of
// every object it wrote (EndUpdate), so the next change of an object that stays
// loaded registers a fresh item. An object that has never been registered (id
// 0) records no change; registering it marks it new.
//
// Every operation of a stored class that changes an object's content marks
// that object modified itself after the change.
#ifndef TOVI_DB_STORED_OBJECT_H_
#define TOVI_DB_STORED_OBJECT_H_

#include "base/object.h"
#include "base/types.h"

class CQDatabase;
class CQUpdateItem;

// Pending change kinds of CQUpdateItem.
enum {
  kUpdateNew = 1,
  kUpdateModified = 2,
  kUpdateDeleted = 3,
};

class CQIFDBData {
 public:
  // The database that holds the object.
  virtual CQDatabase* GetDatabase() = 0;
  // Class code written into every record header.
  virtual DWORD GetClassCode() = 0;
  // Object id; 0 until registered.
  virtual DWORD GetID() = 0;
  virtual void SetID(DWORD id) = 0;
  // Space the record takes in its file, header included; 16 for an object
  // never stored.
  virtual DWORD GetStoredSize() = 0;
  virtual void SetStoredSize(DWORD size) = 0;
  // Body bytes WriteBody will produce.
  virtual DWORD GetSerialSize() = 0;
  // Rebuilds the content from a body of `size` bytes. Answers the bytes
  // used, or -1 when the body is damaged (a count or length that runs past
  // `size`); a damaged body never reads outside the buffer.
  virtual int ReadBody(const BYTE* body, DWORD size) = 0;
  // Writes the body (GetSerialSize bytes); answers the bytes written.
  virtual DWORD WriteBody(BYTE* body) = 0;
  virtual void MarkNew() = 0;
  virtual void MarkModified() = 0;
  virtual void MarkDeleted() = 0;
  // Prepares a freshly registered object (trees make their first node);
  // answers 1 when done.
  virtual int InitializeContent() = 0;
  // Runs before the object is deleted: deletes or unhooks what it owns.
  virtual void DeleteContents() = 0;
  // Drops from memory the stored objects it holds loaded (linked records,
  // list members, tree nodes). Objects with a pending change stay loaded.
  virtual void ReleaseChildren() = 0;
  virtual ~CQIFDBData() {}
  // Sets the pending change: overwrites the kind of the pending item, or
  // adds an item (id, kind) to the database's update list.
  virtual void SetUpdateKind(DWORD kind) = 0;
  // The pending change, null when none.
  virtual CQUpdateItem* GetUpdateItem() = 0;
  // Ends the pending change (the commit has written it).
  virtual void EndUpdate() = 0;
};

// The common base of stored data: database (not owned), id, stored size and
// pending change (an item of the database's update list, not owned).
// GetClassCode, ReadBody and WriteBody are left to the derived class.
class CQDBData : public CQIFDBData {
 public:
  explicit CQDBData(CQDatabase* database);
  CQDBData(const CQDBData&) = delete;
  CQDBData& operator=(const CQDBData&) = delete;
  // Detaches the pending item from this object (the item stays listed).
  ~CQDBData() override;

  CQDatabase* GetDatabase() override { return database_; }
  DWORD GetID() override { return id_; }
  void SetID(DWORD id) override { id_ = id; }
  DWORD GetStoredSize() override { return stored_size_; }
  void SetStoredSize(DWORD size) override { stored_size_ = size; }
  // 0 here.
  DWORD GetSerialSize() override { return 0; }
  void MarkNew() override;
  void MarkModified() override;
  void MarkDeleted() override;
  // Nothing here; 1.
  int InitializeContent() override { return 1; }
  void DeleteContents() override {}
  void ReleaseChildren() override {}
  void SetUpdateKind(DWORD kind) override;
  CQUpdateItem* GetUpdateItem() override { return update_; }
  void EndUpdate() override;

 private:
  [[noreturn]] void RaiseBadChange();

  CQDatabase* database_;
  DWORD id_;
  DWORD stored_size_;
  CQUpdateItem* update_;
};

// A CQDBData that is also a CQObject; GetIFDBData answers the CQDBData part.
// Records, stored lists, index pages and every stored B-tree class derive
// from it.
class CQDBObject : public CQObject, public CQDBData {
 public:
  explicit CQDBObject(CQDatabase* database) : CQDBData(database) {}
  CQIFDBData* GetIFDBData() override { return this; }
};

// Stored data of an object: its GetIFDBData, or null for a null object or
// one that is not stored data.
CQIFDBData* DBDataOf(CQObject* object);

#endif  // TOVI_DB_STORED_OBJECT_H_
