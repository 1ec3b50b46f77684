/*
 * Turns the type id of a stored record into an object of the class whose GetClassCode returns that
 * same id, so each case label must stay paired with its own class.
 */
#include "apps/memo/memo_records.h"

#include "db/object_creator.h"

CQObject* CreateMemoRecord(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    case kMemoUserUniqueDWORDMapType:
      return NewDBObject<CQMemoUserUniqueDWORDMap>(database);
    case kMemoUserObjectType:
      return NewDBObject<CQMemoUserObject>(database);
    case kMemoDateTimeMapType:
      return NewDBObject<CQMemoDateTimeMap>(database);
    case kMemoObjectType:
      return NewDBObject<CQMemoObject>(database);
    case kMemoToDoRelationListType:
      return NewDBObject<CQMemoToDoRelationList>(database);
    case kMemoRelationDateTimeMapType:
      return NewDBObject<CQMemoRelationDateTimeMap>(database);
    default:
      return nullptr;
  }
}
