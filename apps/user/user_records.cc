#include "apps/user/user_records.h"

#include <new>

#include "core/exception.h"

namespace {

template <typename T>
CQObject* New(CQDatabase* database) {
  CQObject* object = new (std::nothrow) T(database);
  if (object == nullptr) ThrowError(1);
  return object;
}

}  // namespace

CQAppDBObjectCreator::~CQAppDBObjectCreator() {}

CQObject* CQAppDBObjectCreator::Create(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    case 151:
      return New<CQUserList>(database);
    case 152:
      return New<CQGroupList>(database);
    case 153:
      return New<CQUserObject>(database);
    case 154:
      return New<CQGroupObject>(database);
    case 155:
      return New<CQUserRelationList>(database);
    case 156:
      return New<CQGroupRelationList>(database);
    case 157:
      return New<CQDeletedUserMap>(database);
    case 158:
      return New<CQEMailUniqueRelationMap>(database);
    case 159:
      return New<CQStaffRelationList>(database);
    case 160:
      return New<CQLoginObject>(database);
    case 171:
      return New<CQBackupObject>(database);
    case 181:
      return New<CQDBPersonalSearchObject>(database);
    case 182:
      return New<CQDBPersonalSearchResultList>(database);
    case 183:
      return New<CQDBPersonalSearchResultObject>(database);
    case 184:
      return New<CQDBPersonalSearchResultValues>(database);
    default:
      return CQDBObjectCreator::Create(type_id, database);
  }
}
