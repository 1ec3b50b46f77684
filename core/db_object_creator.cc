#include "core/db_object_creator.h"

#include "core/db_btree_typed.h"
#include "core/db_list.h"
#include "core/db_std_object.h"
#include "core/db_values.h"

CQDBObjectCreator::~CQDBObjectCreator() {}

CQObject* CQDBObjectCreator::Create(DWORD class_code, CQDatabase* database) {
  switch (class_code) {
    case 2:
      return NewDBObject<CQDBStdObject>(database);
    case 3:
      return NewDBObject<CQDBValues>(database);
    case 4:
      return NewDBObject<CQDBList>(database);
    case 5:
      return NewDBObject<CQDBRelationList>(database);
    default:
      // The stored B-trees, their nodes and the key-typed kinds; null for
      // every other code.
      return CreateDBBTreeObject(class_code, database);
  }
}
