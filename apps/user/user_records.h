// The record classes of the user database and of the personal databases,
// and the record factory that knows them.
//
// Each class is one of the engine's stored kinds (plain record, id list,
// relation list, value array, key-typed map) under a type id of its own, so
// that a record read back is recognisably a user, a group, a staff list and
// so on. A class adds nothing to its base kind but its class code: stored
// body, links, values, key checks and ownership of entries are the base
// kind's. The type ids are stored in every record's header: a value never
// changes once files carry it.
#ifndef TOVI_APPS_USER_USER_RECORDS_H_
#define TOVI_APPS_USER_USER_RECORDS_H_

#include "db/btree_typed.h"
#include "db/object_creator.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"

// The type ids.
constexpr DWORD kUserListType = 151;     // user database, root link "Users"
constexpr DWORD kGroupListType = 152;    // user database, root link "Groups"
constexpr DWORD kUserObjectType = 153;   // one user (member of "Users")
constexpr DWORD kGroupObjectType = 154;  // one group (member of "Groups")
constexpr DWORD kUserRelationListType =
    155;  // link "Users" of a group: its members
constexpr DWORD kGroupRelationListType =
    156;  // link "Groups" of a user: its groups
constexpr DWORD kDeletedUserMapType =
    157;  // root link "DeletedUsers": id -> user
constexpr DWORD kEMailUniqueRelationMapType =
    158;  // root link "EMailIndex": address -> user
constexpr DWORD kStaffRelationListType = 159;  // link "Staffs" of a user
constexpr DWORD kLoginObjectType = 160;  // root link "Login": automatic login
constexpr DWORD kBackupObjectType =
    171;  // root link "Backup": daily backup time
constexpr DWORD kDBPersonalSearchObjectType =
    181;  // personal database, root link "Search"
constexpr DWORD kDBPersonalSearchResultListType =
    182;  // link "Results" of a stored search
constexpr DWORD kDBPersonalSearchResultObjectType =
    183;  // one result page of a stored search
constexpr DWORD kDBPersonalSearchResultValuesType =
    184;  // link "IDs" of a result page

class CQUserList : public CQDBList {
 public:
  explicit CQUserList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return kUserListType; }
};

class CQGroupList : public CQDBList {
 public:
  explicit CQGroupList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return kGroupListType; }
};

class CQUserObject : public CQDBStdObject {
 public:
  explicit CQUserObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kUserObjectType; }
};

class CQGroupObject : public CQDBStdObject {
 public:
  explicit CQGroupObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kGroupObjectType; }
};

class CQUserRelationList : public CQDBRelationList {
 public:
  explicit CQUserRelationList(CQDatabase* database)
      : CQDBRelationList(database) {}
  DWORD GetClassCode() override { return kUserRelationListType; }
};

class CQGroupRelationList : public CQDBRelationList {
 public:
  explicit CQGroupRelationList(CQDatabase* database)
      : CQDBRelationList(database) {}
  DWORD GetClassCode() override { return kGroupRelationListType; }
};

class CQDeletedUserMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQDeletedUserMap(CQDatabase* database)
      : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return kDeletedUserMapType; }
};

class CQEMailUniqueRelationMap : public CQDBBTreeUniqueRelationStringMap {
 public:
  explicit CQEMailUniqueRelationMap(CQDatabase* database)
      : CQDBBTreeUniqueRelationStringMap(database) {}
  DWORD GetClassCode() override { return kEMailUniqueRelationMapType; }
};

class CQStaffRelationList : public CQDBRelationList {
 public:
  explicit CQStaffRelationList(CQDatabase* database)
      : CQDBRelationList(database) {}
  DWORD GetClassCode() override { return kStaffRelationListType; }
};

class CQLoginObject : public CQDBStdObject {
 public:
  explicit CQLoginObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kLoginObjectType; }
};

class CQBackupObject : public CQDBStdObject {
 public:
  explicit CQBackupObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kBackupObjectType; }
};

class CQDBPersonalSearchObject : public CQDBStdObject {
 public:
  explicit CQDBPersonalSearchObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kDBPersonalSearchObjectType; }
};

class CQDBPersonalSearchResultList : public CQDBList {
 public:
  explicit CQDBPersonalSearchResultList(CQDatabase* database)
      : CQDBList(database) {}
  DWORD GetClassCode() override { return kDBPersonalSearchResultListType; }
};

class CQDBPersonalSearchResultObject : public CQDBStdObject {
 public:
  explicit CQDBPersonalSearchResultObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kDBPersonalSearchResultObjectType; }
};

class CQDBPersonalSearchResultValues : public CQDBValues {
 public:
  explicit CQDBPersonalSearchResultValues(CQDatabase* database)
      : CQDBValues(database) {}
  DWORD GetClassCode() override { return kDBPersonalSearchResultValuesType; }
};

// The record factory of the user application: the classes above by type
// id, every other id from the engine's factory. The product's factory
// derives from it and hands it every id it does not know itself.
class CQAppDBObjectCreator : public CQDBObjectCreator {
 public:
  CQAppDBObjectCreator() = default;
  ~CQAppDBObjectCreator() override;
  // A new, unregistered object of the class for `type_id`, built for
  // `database`; for an id not listed above, CQDBObjectCreator::Create (null for
  // a code the engine does not know either). kErrNoMemory (1) on allocation
  // failure.
  CQObject* Create(DWORD type_id, CQDatabase* database) override;
};

#endif  // TOVI_APPS_USER_USER_RECORDS_H_
