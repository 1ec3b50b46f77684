// The record classes of the schedule database and of the schedule
// records in the personal databases (CQScheduleLogic,
// apps/schedule/schedule_logic.h), and their type ids.
//
// Each class is one of the engine's stored kinds (plain record, id list,
// relation list, value array, key-typed map or table) under a type id of
// its own, so that a record read back is recognisably what it was written
// as. A class adds nothing to its base kind but its class code: stored
// body, links, values, key checks and ownership of entries are the base
// kind's. The type ids are stored in every record's header: a value never
// changes once files carry it.
//
// CreateScheduleRecord builds the classes by type id for the product's record
// factory (product/tovi_db_object_creator.h).
#ifndef TOVI_APPS_SCHEDULE_SCHEDULE_RECORDS_H_
#define TOVI_APPS_SCHEDULE_SCHEDULE_RECORDS_H_

#include "base/types.h"
#include "db/btree_typed.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"

// The type ids.
constexpr DWORD kScheduleConfigObjectType =
    301;  // "Config", "Notify"; personal "Schedule"
constexpr DWORD kScheduleSubjectPrefixListType =
    302;  // "SubjectPrefix" of "Config"
constexpr DWORD kScheduleSubjectPrefixObjectType = 303;  // one subject prefix
constexpr DWORD kScheduleDateTimeMapType =
    304;  // root link "Schedules": start -> entry
constexpr DWORD kScheduleObjectType = 305;        // one schedule entry
constexpr DWORD kScheduleMemberValuesType = 306;  // "MemberIDs" of an entry
constexpr DWORD kScheduleMemberUniqueDWORDMapType =
    307;  // root link "Members": user id -> member
constexpr DWORD kScheduleMemberObjectType = 308;  // one member record
constexpr DWORD kScheduleUniqueRelationDateMapType =
    309;  // no link of this type is written
constexpr DWORD kScheduleRelationDateMapType = 310;  // "DateIndex" of a member
constexpr DWORD kScheduleRelationDateTimeMapType =
    311;  // "TimeIndex" of a member, "Schedules"
constexpr DWORD kScheduleValuesType = 312;  // "Candidates" of an entry
constexpr DWORD kScheduleProjectUniqueDWORDMapType =
    313;  // root link "Projects": id -> project
constexpr DWORD kScheduleProjectObjectType = 314;  // one project record

class CQScheduleConfigObject : public CQDBStdObject {
 public:
  explicit CQScheduleConfigObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kScheduleConfigObjectType; }
};

class CQScheduleSubjectPrefixList : public CQDBList {
 public:
  explicit CQScheduleSubjectPrefixList(CQDatabase* database)
      : CQDBList(database) {}
  DWORD GetClassCode() override { return kScheduleSubjectPrefixListType; }
};

class CQScheduleSubjectPrefixObject : public CQDBStdObject {
 public:
  explicit CQScheduleSubjectPrefixObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kScheduleSubjectPrefixObjectType; }
};

class CQScheduleDateTimeMap : public CQDBBTreeDateTimeMap {
 public:
  explicit CQScheduleDateTimeMap(CQDatabase* database)
      : CQDBBTreeDateTimeMap(database) {}
  DWORD GetClassCode() override { return kScheduleDateTimeMapType; }
};

class CQScheduleObject : public CQDBStdObject {
 public:
  explicit CQScheduleObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kScheduleObjectType; }
};

class CQScheduleMemberValues : public CQDBValues {
 public:
  explicit CQScheduleMemberValues(CQDatabase* database)
      : CQDBValues(database) {}
  DWORD GetClassCode() override { return kScheduleMemberValuesType; }
};

class CQScheduleMemberUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQScheduleMemberUniqueDWORDMap(CQDatabase* database)
      : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return kScheduleMemberUniqueDWORDMapType; }
};

class CQScheduleMemberObject : public CQDBStdObject {
 public:
  explicit CQScheduleMemberObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kScheduleMemberObjectType; }
};

class CQScheduleUniqueRelationDateMap : public CQDBBTreeUniqueRelationDateMap {
 public:
  explicit CQScheduleUniqueRelationDateMap(CQDatabase* database)
      : CQDBBTreeUniqueRelationDateMap(database) {}
  DWORD GetClassCode() override { return kScheduleUniqueRelationDateMapType; }
};

class CQScheduleRelationDateMap : public CQDBBTreeRelationDateMap {
 public:
  explicit CQScheduleRelationDateMap(CQDatabase* database)
      : CQDBBTreeRelationDateMap(database) {}
  DWORD GetClassCode() override { return kScheduleRelationDateMapType; }
};

class CQScheduleRelationDateTimeMap : public CQDBBTreeRelationDateTimeMap {
 public:
  explicit CQScheduleRelationDateTimeMap(CQDatabase* database)
      : CQDBBTreeRelationDateTimeMap(database) {}
  DWORD GetClassCode() override { return kScheduleRelationDateTimeMapType; }
};

class CQScheduleValues : public CQDBValues {
 public:
  explicit CQScheduleValues(CQDatabase* database) : CQDBValues(database) {}
  DWORD GetClassCode() override { return kScheduleValuesType; }
};

class CQScheduleProjectUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQScheduleProjectUniqueDWORDMap(CQDatabase* database)
      : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return kScheduleProjectUniqueDWORDMapType; }
};

class CQScheduleProjectObject : public CQDBStdObject {
 public:
  explicit CQScheduleProjectObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kScheduleProjectObjectType; }
};

// A new, unregistered record object of the class for `type_id`, built for
// `database`; null for an id that names no class here. Error 1 on
// allocation failure.
CQObject* CreateScheduleRecord(DWORD type_id, CQDatabase* database);

#endif  // TOVI_APPS_SCHEDULE_SCHEDULE_RECORDS_H_
