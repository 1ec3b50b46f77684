#include "apps/user/user_records.h"

#include "db/object_creator.h"

CQAppDBObjectCreator::~CQAppDBObjectCreator() {}

CQObject* CQAppDBObjectCreator::Create(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    case 151:
      return NewDBObject<CQUserList>(database);
    case 152:
      return NewDBObject<CQGroupList>(database);
    case 153:
      return NewDBObject<CQUserObject>(database);
    case 154:
      return NewDBObject<CQGroupObject>(database);
    case 155:
      return NewDBObject<CQUserRelationList>(database);
    case 156:
      return NewDBObject<CQGroupRelationList>(database);
    case 157:
      return NewDBObject<CQDeletedUserMap>(database);
    case 158:
      return NewDBObject<CQEMailUniqueRelationMap>(database);
    case 159:
      return NewDBObject<CQStaffRelationList>(database);
    case 160:
      return NewDBObject<CQLoginObject>(database);
    case 171:
      return NewDBObject<CQBackupObject>(database);
    case 181:
      return NewDBObject<CQDBPersonalSearchObject>(database);
    case 182:
      return NewDBObject<CQDBPersonalSearchResultList>(database);
    case 183:
      return NewDBObject<CQDBPersonalSearchResultObject>(database);
    case 184:
      return NewDBObject<CQDBPersonalSearchResultValues>(database);
    default:
      return CQDBObjectCreator::Create(type_id, database);
  }
}
