#include "db/object_creator.h"

#include "db/btree_typed.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"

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
