#include "core/db_object_creator.h"

#include <new>

#include "core/db_btree_typed.h"
#include "core/db_list.h"
#include "core/db_std_object.h"
#include "core/db_values.h"
#include "core/exception.h"

namespace {

// A new object of class T for the database; error 1 when it cannot be
// allocated.
template <typename T>
CQObject* Make(CQDatabase* database) {
  T* object = new (std::nothrow) T(database);
  if (object == nullptr) ThrowError(1);
  return object;
}

}  // namespace

CQDBObjectCreator::~CQDBObjectCreator() {}

CQObject* CQDBObjectCreator::Create(DWORD class_code, CQDatabase* database) {
  switch (class_code) {
    case 2:
      return Make<CQDBStdObject>(database);
    case 3:
      return Make<CQDBValues>(database);
    case 4:
      return Make<CQDBList>(database);
    case 5:
      return Make<CQDBRelationList>(database);
    default:
      // The stored B-trees, their nodes and the key-typed kinds; null for
      // every other code.
      return CreateDBBTreeObject(class_code, database);
  }
}
