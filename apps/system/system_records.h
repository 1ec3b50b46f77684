// The record classes of the site settings database (CQSystemLogic,
// apps/system/system_logic.h) and their type ids.
//
// Each class is one of the engine's stored kinds (plain record, id list,
// relation list, value array, key-typed map or table) under a type id of
// its own, so that a record read back is recognisably what it was written
// as. A class adds nothing to its base kind but its class code: stored
// body, links, values, key checks and ownership of entries are the base
// kind's. The type ids are stored in every record's header: a value never
// changes once files carry it.
//
// CreateSystemRecord builds the classes by type id for the product's record
// factory (product/tovi_db_object_creator.h).
#ifndef TOVI_APPS_SYSTEM_SYSTEM_RECORDS_H_
#define TOVI_APPS_SYSTEM_SYSTEM_RECORDS_H_

#include "base/types.h"
#include "db/btree_typed.h"
#include "db/stored_list.h"
#include "db/stored_record.h"

// The type ids.
constexpr DWORD kSystemConfigObjectType =
    211;  // "Holiday", "SMTPServer", "POP3Server"
constexpr DWORD kSystemLinkListType = 212;  // root link "Links": the site links
constexpr DWORD kSystemLinkObjectType =
    213;  // one site link (member of "Links")
constexpr DWORD kAnniversaryUniqueDateMapType =
    214;  // root link "Anniversary": date -> 215
constexpr DWORD kAnniversaryObjectType = 215;  // one anniversary

class CQSystemConfigObject : public CQDBStdObject {
 public:
  explicit CQSystemConfigObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kSystemConfigObjectType; }
};

class CQSystemLinkList : public CQDBList {
 public:
  explicit CQSystemLinkList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return kSystemLinkListType; }
};

class CQSystemLinkObject : public CQDBStdObject {
 public:
  explicit CQSystemLinkObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kSystemLinkObjectType; }
};

class CQAnniversaryUniqueDateMap : public CQDBBTreeUniqueDateMap {
 public:
  explicit CQAnniversaryUniqueDateMap(CQDatabase* database)
      : CQDBBTreeUniqueDateMap(database) {}
  DWORD GetClassCode() override { return kAnniversaryUniqueDateMapType; }
};

class CQAnniversaryObject : public CQDBStdObject {
 public:
  explicit CQAnniversaryObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kAnniversaryObjectType; }
};

// A new, unregistered record object of the class for `type_id`, built for
// `database`; null for an id that names no class here. Error 1 on
// allocation failure.
CQObject* CreateSystemRecord(DWORD type_id, CQDatabase* database);

#endif  // TOVI_APPS_SYSTEM_SYSTEM_RECORDS_H_
