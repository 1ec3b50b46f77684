/*
 * Turns a stored type ID into a new record object of the matching class, so that a record read
 * back behaves as its own kind. The user application's IDs are resolved in one switch, and any
 * other ID passes on to the base factory, which makes this one link in a chain of factories.
 */
#include "apps/user/user_records.h"

#include "db/object_creator.h"

CQAppDBObjectCreator::~CQAppDBObjectCreator() {}

// Each case must build the class whose GetClassCode returns that same constant. A new record class
// needs its case here too; without one its ID falls through to the base factory.
CQObject* CQAppDBObjectCreator::Create(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    case kUserListType:
      return NewDBObject<CQUserList>(database);
    case kGroupListType:
      return NewDBObject<CQGroupList>(database);
    case kUserObjectType:
      return NewDBObject<CQUserObject>(database);
    case kGroupObjectType:
      return NewDBObject<CQGroupObject>(database);
    case kUserRelationListType:
      return NewDBObject<CQUserRelationList>(database);
    case kGroupRelationListType:
      return NewDBObject<CQGroupRelationList>(database);
    case kDeletedUserMapType:
      return NewDBObject<CQDeletedUserMap>(database);
    case kEMailUniqueRelationMapType:
      return NewDBObject<CQEMailUniqueRelationMap>(database);
    case kStaffRelationListType:
      return NewDBObject<CQStaffRelationList>(database);
    case kLoginObjectType:
      return NewDBObject<CQLoginObject>(database);
    case kBackupObjectType:
      return NewDBObject<CQBackupObject>(database);
    case kDBPersonalSearchObjectType:
      return NewDBObject<CQDBPersonalSearchObject>(database);
    case kDBPersonalSearchResultListType:
      return NewDBObject<CQDBPersonalSearchResultList>(database);
    case kDBPersonalSearchResultObjectType:
      return NewDBObject<CQDBPersonalSearchResultObject>(database);
    case kDBPersonalSearchResultValuesType:
      return NewDBObject<CQDBPersonalSearchResultValues>(database);
    default:
      return CQDBObjectCreator::Create(type_id, database);
  }
}
