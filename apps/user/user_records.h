// The record classes of the user database and of the personal databases,
// and the record factory that knows them.
//
// Each class is one of the engine's stored kinds (plain record, id list,
// relation list, value array, key-typed map) under a type id of its own, so
// that a record read back is recognisably a user, a group, a staff list and
// so on. A class adds nothing to its base kind but its class code: stored
// body, links, values, key checks and ownership of entries are the base
// kind's.
//
//   151 CQUserList                    user database, root link "Users"
//   152 CQGroupList                   user database, root link "Groups"
//   153 CQUserObject                  one user (member of "Users")
//   154 CQGroupObject                 one group (member of "Groups")
//   155 CQUserRelationList            link "Users" of a group: its members
//   156 CQGroupRelationList           link "Groups" of a user: its groups
//   157 CQDeletedUserMap              root link "DeletedUsers": id -> user
//   158 CQEMailUniqueRelationMap      root link "EMailIndex": address -> user
//   159 CQStaffRelationList           link "Staffs" of a user
//   160 CQLoginObject                 root link "Login": automatic login
//   171 CQBackupObject                root link "Backup": daily backup time
//   181 CQDBPersonalSearchObject      personal database, root link "Search"
//   182 CQDBPersonalSearchResultList  link "Results" of a stored search
//   183 CQDBPersonalSearchResultObject  one result page of a stored search
//   184 CQDBPersonalSearchResultValues  link "IDs" of a result page
#ifndef TOVI_APPS_USER_USER_RECORDS_H_
#define TOVI_APPS_USER_USER_RECORDS_H_

#include "db/btree_typed.h"
#include "db/stored_list.h"
#include "db/object_creator.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"

class CQUserList : public CQDBList {
 public:
  explicit CQUserList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 151; }
};

class CQGroupList : public CQDBList {
 public:
  explicit CQGroupList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 152; }
};

class CQUserObject : public CQDBStdObject {
 public:
  explicit CQUserObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 153; }
};

class CQGroupObject : public CQDBStdObject {
 public:
  explicit CQGroupObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 154; }
};

class CQUserRelationList : public CQDBRelationList {
 public:
  explicit CQUserRelationList(CQDatabase* database) : CQDBRelationList(database) {}
  DWORD GetClassCode() override { return 155; }
};

class CQGroupRelationList : public CQDBRelationList {
 public:
  explicit CQGroupRelationList(CQDatabase* database) : CQDBRelationList(database) {}
  DWORD GetClassCode() override { return 156; }
};

class CQDeletedUserMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQDeletedUserMap(CQDatabase* database) : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return 157; }
};

class CQEMailUniqueRelationMap : public CQDBBTreeUniqueRelationStringMap {
 public:
  explicit CQEMailUniqueRelationMap(CQDatabase* database) : CQDBBTreeUniqueRelationStringMap(database) {}
  DWORD GetClassCode() override { return 158; }
};

class CQStaffRelationList : public CQDBRelationList {
 public:
  explicit CQStaffRelationList(CQDatabase* database) : CQDBRelationList(database) {}
  DWORD GetClassCode() override { return 159; }
};

class CQLoginObject : public CQDBStdObject {
 public:
  explicit CQLoginObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 160; }
};

class CQBackupObject : public CQDBStdObject {
 public:
  explicit CQBackupObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 171; }
};

class CQDBPersonalSearchObject : public CQDBStdObject {
 public:
  explicit CQDBPersonalSearchObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 181; }
};

class CQDBPersonalSearchResultList : public CQDBList {
 public:
  explicit CQDBPersonalSearchResultList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 182; }
};

class CQDBPersonalSearchResultObject : public CQDBStdObject {
 public:
  explicit CQDBPersonalSearchResultObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 183; }
};

class CQDBPersonalSearchResultValues : public CQDBValues {
 public:
  explicit CQDBPersonalSearchResultValues(CQDatabase* database) : CQDBValues(database) {}
  DWORD GetClassCode() override { return 184; }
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
