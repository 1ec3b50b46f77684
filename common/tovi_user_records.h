// The record classes of the per-user settings (CQToviUserLogic,
// common/tovi_user_logic.h) in the user database, and their type ids.
//
// Each class is one of the engine's stored kinds (plain record, id list,
// relation list, value array, key-typed map or table) under a type id of
// its own, so that a record read back is recognisably what it was written
// as. A class adds nothing to its base kind but its class code: stored
// body, links, values, key checks and ownership of entries are the base
// kind's. The type ids are stored in every record's header: a value never
// changes once files carry it.
//
// CreateToviUserRecord builds the classes by type id for the product's record
// factory (product/tovi_db_object_creator.h).
#ifndef TOVI_COMMON_TOVI_USER_RECORDS_H_
#define TOVI_COMMON_TOVI_USER_RECORDS_H_

#include "base/types.h"
#include "db/btree_typed.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"

// The type ids.
constexpr DWORD kUserConfigObjectType =
    202;  // a settings record below a user record
constexpr DWORD kUserConfigValuesType =
    203;  // an id list of the settings ("UIDs", ...)
constexpr DWORD kXIDUniqueRelationMapType =
    204;  // root link "XIDIndex": handset id -> user

class CQUserConfigObject : public CQDBStdObject {
 public:
  explicit CQUserConfigObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kUserConfigObjectType; }
};

class CQUserConfigValues : public CQDBValues {
 public:
  explicit CQUserConfigValues(CQDatabase* database) : CQDBValues(database) {}
  DWORD GetClassCode() override { return kUserConfigValuesType; }
};

class CQXIDUniqueRelationMap : public CQDBBTreeUniqueRelationStringMap {
 public:
  explicit CQXIDUniqueRelationMap(CQDatabase* database)
      : CQDBBTreeUniqueRelationStringMap(database) {}
  DWORD GetClassCode() override { return kXIDUniqueRelationMapType; }
};

// A new, unregistered record object of the class for `type_id`, built for
// `database`; null for an id that names no class here. Error 1 on
// allocation failure.
CQObject* CreateToviUserRecord(DWORD type_id, CQDatabase* database);

#endif  // TOVI_COMMON_TOVI_USER_RECORDS_H_
