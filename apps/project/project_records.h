// The record classes of the project database and of the project
// records in the personal databases (CQProjectLogic,
// apps/project/project_logic.h), and their type ids.
//
// Each class is one of the engine's stored kinds (plain record, id list,
// relation list, value array, key-typed map or table) under a type id of
// its own, so that a record read back is recognisably what it was written
// as. A class adds nothing to its base kind but its class code: stored
// body, links, values, key checks and ownership of entries are the base
// kind's. The type ids are stored in every record's header: a value never
// changes once files carry it.
//
// CreateProjectRecord builds the classes by type id for the product's record
// factory (product/tovi_db_object_creator.h).
#ifndef TOVI_APPS_PROJECT_PROJECT_RECORDS_H_
#define TOVI_APPS_PROJECT_PROJECT_RECORDS_H_

#include "base/types.h"
#include "db/btree_typed.h"
#include "db/stored_record.h"

// The type ids.
constexpr DWORD kProjectConfigObjectType = 501;  // root link "Config"
constexpr DWORD kProjectUniqueStringMapType =
    502;  // root link "Projects": code -> project
constexpr DWORD kProjectObjectType = 503;  // one project
constexpr DWORD kProjectUniqueRelationStringMapType =
    504;  // "ActiveIndex", "CompleteIndex"
constexpr DWORD kDBProjectPersonalTopObjectType =
    505;  // personal root link "Project"
constexpr DWORD kProjectPersonalSearchObjectType =
    506;  // "Search" of "Project"

class CQProjectConfigObject : public CQDBStdObject {
 public:
  explicit CQProjectConfigObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kProjectConfigObjectType; }
};

class CQProjectUniqueStringMap : public CQDBBTreeUniqueStringMap {
 public:
  explicit CQProjectUniqueStringMap(CQDatabase* database)
      : CQDBBTreeUniqueStringMap(database) {}
  DWORD GetClassCode() override { return kProjectUniqueStringMapType; }
};

class CQProjectObject : public CQDBStdObject {
 public:
  explicit CQProjectObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kProjectObjectType; }
};

class CQProjectUniqueRelationStringMap
    : public CQDBBTreeUniqueRelationStringMap {
 public:
  explicit CQProjectUniqueRelationStringMap(CQDatabase* database)
      : CQDBBTreeUniqueRelationStringMap(database) {}
  DWORD GetClassCode() override { return kProjectUniqueRelationStringMapType; }
};

class CQDBProjectPersonalTopObject : public CQDBStdObject {
 public:
  explicit CQDBProjectPersonalTopObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kDBProjectPersonalTopObjectType; }
};

class CQProjectPersonalSearchObject : public CQDBStdObject {
 public:
  explicit CQProjectPersonalSearchObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kProjectPersonalSearchObjectType; }
};

// A new, unregistered record object of the class for `type_id`, built for
// `database`; null for an id that names no class here. Error 1 on
// allocation failure.
CQObject* CreateProjectRecord(DWORD type_id, CQDatabase* database);

#endif  // TOVI_APPS_PROJECT_PROJECT_RECORDS_H_
