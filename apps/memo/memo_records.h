// The record classes of the phone memo database (CQMemoLogic,
// apps/memo/memo_logic.h) and their type ids.
//
// Each class is one of the engine's stored kinds (plain record, id list,
// relation list, value array, key-typed map or table) under a type id of
// its own, so that a record read back is recognisably what it was written
// as. A class adds nothing to its base kind but its class code: stored
// body, links, values, key checks and ownership of entries are the base
// kind's. The type ids are stored in every record's header: a value never
// changes once files carry it.
//
// CreateMemoRecord builds the classes by type id for the product's record
// factory (product/tovi_db_object_creator.h).
#ifndef TOVI_APPS_MEMO_MEMO_RECORDS_H_
#define TOVI_APPS_MEMO_MEMO_RECORDS_H_

#include "base/types.h"
#include "db/btree_typed.h"
#include "db/stored_list.h"
#include "db/stored_record.h"

// The type ids.
constexpr DWORD kMemoUserUniqueDWORDMapType =
    351;  // root link "Users": user id -> memo user
constexpr DWORD kMemoUserObjectType = 352;  // one memo user
constexpr DWORD kMemoDateTimeMapType =
    353;                                // "Memos" of a memo user: CDT -> memo
constexpr DWORD kMemoObjectType = 354;  // one memo
constexpr DWORD kMemoToDoRelationListType = 355;  // "ToDo" of a memo user
constexpr DWORD kMemoRelationDateTimeMapType =
    356;  // "Done" and "Sent" of a memo user

class CQMemoUserUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQMemoUserUniqueDWORDMap(CQDatabase* database)
      : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return kMemoUserUniqueDWORDMapType; }
};

class CQMemoUserObject : public CQDBStdObject {
 public:
  explicit CQMemoUserObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kMemoUserObjectType; }
};

class CQMemoDateTimeMap : public CQDBBTreeDateTimeMap {
 public:
  explicit CQMemoDateTimeMap(CQDatabase* database)
      : CQDBBTreeDateTimeMap(database) {}
  DWORD GetClassCode() override { return kMemoDateTimeMapType; }
};

class CQMemoObject : public CQDBStdObject {
 public:
  explicit CQMemoObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kMemoObjectType; }
};

class CQMemoToDoRelationList : public CQDBRelationList {
 public:
  explicit CQMemoToDoRelationList(CQDatabase* database)
      : CQDBRelationList(database) {}
  DWORD GetClassCode() override { return kMemoToDoRelationListType; }
};

class CQMemoRelationDateTimeMap : public CQDBBTreeRelationDateTimeMap {
 public:
  explicit CQMemoRelationDateTimeMap(CQDatabase* database)
      : CQDBBTreeRelationDateTimeMap(database) {}
  DWORD GetClassCode() override { return kMemoRelationDateTimeMapType; }
};

// A new, unregistered record object of the class for `type_id`, built for
// `database`; null for an id that names no class here. Error 1 on
// allocation failure.
CQObject* CreateMemoRecord(DWORD type_id, CQDatabase* database);

#endif  // TOVI_APPS_MEMO_MEMO_RECORDS_H_
