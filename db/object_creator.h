// CQDBObjectCreator: builds an empty stored object of the class that a class
// code names, for a database. The application layers derive their own
// creators that answer their record types and fall back to this one for the
// engine's codes.
//
// Engine codes: 2 CQDBStdObject (record), 3 CQDBValues, 4 CQDBList,
// 5 CQDBRelationList, 11-17 the stored B-trees, 21-28 their nodes, and the
// key-typed B-tree family 31-96 (code = 10 * key type + kind, Time only for
// 65 and 66). Code 1, the id-index page, is built by the database itself.
// Every other code is unknown: Create answers null (the record then loads as
// null with status 14).
#ifndef TOVI_DB_OBJECT_CREATOR_H_
#define TOVI_DB_OBJECT_CREATOR_H_

#include <new>

#include "base/exception.h"
#include "base/object.h"
#include "base/types.h"

class CQDatabase;

class CQDBObjectCreator {
 public:
  CQDBObjectCreator() = default;
  CQDBObjectCreator(const CQDBObjectCreator&) = delete;
  CQDBObjectCreator& operator=(const CQDBObjectCreator&) = delete;
  virtual ~CQDBObjectCreator();
  // A new, unregistered object (id 0) of the class for `class_code`, built for
  // `database`; null for a code this creator does not know. kErrNoMemory (1) on
  // allocation failure.
  virtual CQObject* Create(DWORD class_code, CQDatabase* database);
};

// A new object of class T built for `database`, for the Create of a creator;
// kErrNoMemory (1) when it cannot be allocated.
template <typename T>
CQObject* NewDBObject(CQDatabase* database) {
  return CheckAllocated(new (std::nothrow) T(database));
}

#endif  // TOVI_DB_OBJECT_CREATOR_H_
