// The record classes of the applications and their type ids.
//
// Every stored object of an application carries a type id in its record
// header, and the database recreates the class from it when the record is
// loaded. Each class here is one of the engine's stored kinds (plain
// record, id list, relation list, value array, key-typed map or table)
// under a type id of its own, so that a record read back is recognisably a
// report, a schedule member's date index and so on. A class adds nothing
// to its base kind but its class code: stored body, links, values, key
// checks and ownership of entries are the base kind's.
//
// CreateAppRecordObject builds them by type id for the record factories of
// the product (which split the ids by application: 202-215 themselves,
// 300-349 schedules, 350-449 memos, 450-499 reports, 500 and up projects).
#ifndef TOVI_DB_APP_RECORDS_H_
#define TOVI_DB_APP_RECORDS_H_

#include "db/btree_typed.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"

// User database and site settings (types 202-215).

class CQUserConfigObject : public CQDBStdObject {
 public:
  // The constructor only hands the database to the base. While the base constructor runs, a
  // virtual GetClassCode call still resolves to the base's own version, so 202 is not visible
  // until construction has passed that stage. The explicit keyword keeps a bare CQDatabase pointer
  // from silently turning into a record.
  explicit CQUserConfigObject(CQDatabase* database) : CQDBStdObject(database) {}
  // Code that holds only a base pointer gets 202 through this override. The base class by itself
  // is what CQDBObjectCreator::Create builds for code 2, so this number is what separates the two
  // when a record is recreated. The override keyword makes a changed base signature a compile
  // error instead of a silently unused method.
  DWORD GetClassCode() override { return 202; }
};

// The id is part of the stored data. Renumbering this class would leave records already marked 203
// without their class, or rebuild them as whichever class took the number over.
class CQUserConfigValues : public CQDBValues {
 public:
  explicit CQUserConfigValues(CQDatabase* database) : CQDBValues(database) {}
  DWORD GetClassCode() override { return 203; }
};

// Shares its base with CQProjectUniqueRelationStringMap, so both behave alike and the id decides:
// a header with 204 comes back as this class, one with 504 as the other.
class CQXIDUniqueRelationMap : public CQDBBTreeUniqueRelationStringMap {
 public:
  explicit CQXIDUniqueRelationMap(CQDatabase* database) : CQDBBTreeUniqueRelationStringMap(database) {}
  DWORD GetClassCode() override { return 204; }
};

class CQSystemConfigObject : public CQDBStdObject {
 public:
  explicit CQSystemConfigObject(CQDatabase* database) : CQDBStdObject(database) {}
  // Numbering jumps here from 204 to 211. The ids between them lie inside the 202-215 block but
  // give null from CreateAppRecordObject.
  DWORD GetClassCode() override { return 211; }
};

// An id list, the kind CQDBObjectCreator::Create builds for code 4. That function has no case for
// 212, so an object of this class has to come from CreateAppRecordObject.
class CQSystemLinkList : public CQDBList {
 public:
  explicit CQSystemLinkList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 212; }
};

// A plain record just like CQSystemConfigObject. Through a CQDBStdObject pointer the two look the
// same until GetClassCode returns 213 or 211.
class CQSystemLinkObject : public CQDBStdObject {
 public:
  explicit CQSystemLinkObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 213; }
};

// Built on the same unique date map as CQReportPersonalUniqueDateMap (480). A change to that base
// reaches both applications.
class CQAnniversaryUniqueDateMap : public CQDBBTreeUniqueDateMap {
 public:
  explicit CQAnniversaryUniqueDateMap(CQDatabase* database) : CQDBBTreeUniqueDateMap(database) {}
  DWORD GetClassCode() override { return 214; }
};

class CQAnniversaryObject : public CQDBStdObject {
 public:
  explicit CQAnniversaryObject(CQDatabase* database) : CQDBStdObject(database) {}
  // 215 closes its block. A further class here would have to take one of the unused ids 205-210,
  // because 216 lies outside the range the factories split on.
  DWORD GetClassCode() override { return 215; }
};

// Schedules (types 301-314) and phone memos (types 351-356).

class CQScheduleConfigObject : public CQDBStdObject {
 public:
  explicit CQScheduleConfigObject(CQDatabase* database) : CQDBStdObject(database) {}
  // The schedule range begins at 300, but that id names no class. The ids in use run from 301 to
  // 314 without a gap.
  DWORD GetClassCode() override { return 301; }
};

class CQScheduleSubjectPrefixList : public CQDBList {
 public:
  explicit CQScheduleSubjectPrefixList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 302; }
};

class CQScheduleSubjectPrefixObject : public CQDBStdObject {
 public:
  explicit CQScheduleSubjectPrefixObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 303; }
};

// Has the same base as CQMemoDateTimeMap. The range sends 304 to the schedules and 353 to the
// memos, so the id must stay within 300-349.
class CQScheduleDateTimeMap : public CQDBBTreeDateTimeMap {
 public:
  explicit CQScheduleDateTimeMap(CQDatabase* database) : CQDBBTreeDateTimeMap(database) {}
  DWORD GetClassCode() override { return 304; }
};

class CQScheduleObject : public CQDBStdObject {
 public:
  explicit CQScheduleObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 305; }
};

// One of two value arrays in the schedule range, the other being CQScheduleValues. Range and base
// kind together do not tell them apart; the exact id, 306 or 312, does.
class CQScheduleMemberValues : public CQDBValues {
 public:
  explicit CQScheduleMemberValues(CQDatabase* database) : CQDBValues(database) {}
  DWORD GetClassCode() override { return 306; }
};

// Uses the same DWORD-keyed unique map as CQScheduleProjectUniqueDWORDMap (313), so a cast to the
// shared base succeeds for either one and does not prove which map was loaded.
class CQScheduleMemberUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQScheduleMemberUniqueDWORDMap(CQDatabase* database) : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return 307; }
};

class CQScheduleMemberObject : public CQDBStdObject {
 public:
  explicit CQScheduleMemberObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 308; }
};

// This class and the next two have neighbouring ids but three different bases: unique relation by
// date (309), relation by date (310) and relation by date and time (311). Key checks come from the
// base, so swapping two of these ids would open a stored map under the wrong key rules.
class CQScheduleUniqueRelationDateMap : public CQDBBTreeUniqueRelationDateMap {
 public:
  explicit CQScheduleUniqueRelationDateMap(CQDatabase* database) : CQDBBTreeUniqueRelationDateMap(database) {}
  DWORD GetClassCode() override { return 309; }
};

class CQScheduleRelationDateMap : public CQDBBTreeRelationDateMap {
 public:
  explicit CQScheduleRelationDateMap(CQDatabase* database) : CQDBBTreeRelationDateMap(database) {}
  DWORD GetClassCode() override { return 310; }
};

// Keyed by date and time, unlike the date-only map at 310. CQMemoRelationDateTimeMap has the same
// base under 356.
class CQScheduleRelationDateTimeMap : public CQDBBTreeRelationDateTimeMap {
 public:
  explicit CQScheduleRelationDateTimeMap(CQDatabase* database) : CQDBBTreeRelationDateTimeMap(database) {}
  DWORD GetClassCode() override { return 311; }
};

class CQScheduleValues : public CQDBValues {
 public:
  explicit CQScheduleValues(CQDatabase* database) : CQDBValues(database) {}
  DWORD GetClassCode() override { return 312; }
};

class CQScheduleProjectUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQScheduleProjectUniqueDWORDMap(CQDatabase* database) : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return 313; }
};

class CQScheduleProjectObject : public CQDBStdObject {
 public:
  explicit CQScheduleProjectObject(CQDatabase* database) : CQDBStdObject(database) {}
  // The last schedule id in use. 315 gives null today, and ids up to 349 remain within the
  // schedule range for new classes.
  DWORD GetClassCode() override { return 314; }
};

class CQMemoUserUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQMemoUserUniqueDWORDMap(CQDatabase* database) : CQDBBTreeUniqueDWORDMap(database) {}
  // The memo range starts at 350, yet the first id with a class is 351.
  DWORD GetClassCode() override { return 351; }
};

class CQMemoUserObject : public CQDBStdObject {
 public:
  explicit CQMemoUserObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 352; }
};

class CQMemoDateTimeMap : public CQDBBTreeDateTimeMap {
 public:
  explicit CQMemoDateTimeMap(CQDatabase* database) : CQDBBTreeDateTimeMap(database) {}
  DWORD GetClassCode() override { return 353; }
};

class CQMemoObject : public CQDBStdObject {
 public:
  explicit CQMemoObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 354; }
};

// The one class here built on CQDBRelationList, the kind of code 5, and not on CQDBList, the kind
// of code 4. The stored body follows the base kind, so changing the base would make existing 355
// records be read as a different kind.
class CQMemoToDoRelationList : public CQDBRelationList {
 public:
  explicit CQMemoToDoRelationList(CQDatabase* database) : CQDBRelationList(database) {}
  DWORD GetClassCode() override { return 355; }
};

class CQMemoRelationDateTimeMap : public CQDBBTreeRelationDateTimeMap {
 public:
  explicit CQMemoRelationDateTimeMap(CQDatabase* database) : CQDBBTreeRelationDateTimeMap(database) {}
  // The highest memo id in use; 357 already gives null.
  DWORD GetClassCode() override { return 356; }
};

// Daily reports (types 451-480).

class CQReportConfigObject : public CQDBStdObject {
 public:
  explicit CQReportConfigObject(CQDatabase* database) : CQDBStdObject(database) {}
  // Report ids run from 451 to 480 without a gap, so a new report class continues at 481, which
  // leaves room up to 499.
  DWORD GetClassCode() override { return 451; }
};

class CQReportConfigItemValues : public CQDBValues {
 public:
  explicit CQReportConfigItemValues(CQDatabase* database) : CQDBValues(database) {}
  DWORD GetClassCode() override { return 452; }
};

// Based on the plain date map, while CQReportPersonalUniqueDateMap (480) uses the unique one. The
// two bases are separate kinds and cannot stand in for each other.
class CQReportDateMap : public CQDBBTreeDateMap {
 public:
  explicit CQReportDateMap(CQDatabase* database) : CQDBBTreeDateMap(database) {}
  DWORD GetClassCode() override { return 453; }
};

class CQReportObject : public CQDBStdObject {
 public:
  explicit CQReportObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 454; }
};

// The report range holds four id lists on this same base: 455, 457, 459 and 469. The id alone says
// which one a loaded list is.
class CQReportRecipientList : public CQDBList {
 public:
  explicit CQReportRecipientList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 455; }
};

class CQReportRecipientObject : public CQDBStdObject {
 public:
  explicit CQReportRecipientObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 456; }
};

class CQReportWorkList : public CQDBList {
 public:
  explicit CQReportWorkList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 457; }
};

class CQReportWorkObject : public CQDBStdObject {
 public:
  explicit CQReportWorkObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 458; }
};

class CQReportWorkMemberList : public CQDBList {
 public:
  explicit CQReportWorkMemberList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 459; }
};

class CQReportWorkMemberObject : public CQDBStdObject {
 public:
  explicit CQReportWorkMemberObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 460; }
};

// Shares its base with 465 and 478 in this range. Code that receives one of them as a
// CQDBBTreeUniqueDWORDMap has to compare the class code to know which it holds.
class CQReportUserUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQReportUserUniqueDWORDMap(CQDatabase* database) : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return 461; }
};

class CQReportUserObject : public CQDBStdObject {
 public:
  explicit CQReportUserObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 462; }
};

// The unique counterpart of CQReportRelationDateMap (467). Both take relation and date keys, but
// their bases differ, so their ids must not be exchanged.
class CQReportUniqueRelationDateMap : public CQDBBTreeUniqueRelationDateMap {
 public:
  explicit CQReportUniqueRelationDateMap(CQDatabase* database) : CQDBBTreeUniqueRelationDateMap(database) {}
  DWORD GetClassCode() override { return 463; }
};

// Keyed by DWORD instead of date, and unique, whereas CQReportPersonalTotalRelationDWORDMap (479)
// uses the base without the unique rule.
class CQReportUniqueRelationDWORDMap : public CQDBBTreeUniqueRelationDWORDMap {
 public:
  explicit CQReportUniqueRelationDWORDMap(CQDatabase* database) : CQDBBTreeUniqueRelationDWORDMap(database) {}
  DWORD GetClassCode() override { return 464; }
};

class CQReportProjectUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQReportProjectUniqueDWORDMap(CQDatabase* database) : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return 465; }
};

class CQReportProjectObject : public CQDBStdObject {
 public:
  explicit CQReportProjectObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 466; }
};

class CQReportRelationDateMap : public CQDBBTreeRelationDateMap {
 public:
  explicit CQReportRelationDateMap(CQDatabase* database) : CQDBBTreeRelationDateMap(database) {}
  DWORD GetClassCode() override { return 467; }
};

// A DWORD table and not a map, so it has a base of its own kind. The ids 468, 472, 475 and 476 all
// use it and differ in nothing but the number they return.
class CQReportBTreeDWORDTable : public CQDBBTreeDWORDTable {
 public:
  explicit CQReportBTreeDWORDTable(CQDatabase* database) : CQDBBTreeDWORDTable(database) {}
  DWORD GetClassCode() override { return 468; }
};

class CQReportFileList : public CQDBList {
 public:
  explicit CQReportFileList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return 469; }
};

class CQReportFileObject : public CQDBStdObject {
 public:
  explicit CQReportFileObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 470; }
};

class CQReportPersonalTopObject : public CQDBStdObject {
 public:
  explicit CQReportPersonalTopObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 471; }
};

class CQReportUpdateIDTable : public CQDBBTreeDWORDTable {
 public:
  explicit CQReportUpdateIDTable(CQDatabase* database) : CQDBBTreeDWORDTable(database) {}
  DWORD GetClassCode() override { return 472; }
};

// A value array like CQReportConfigItemValues. Both are CQDBValues, so 473 against 452 is the
// whole difference.
class CQReportDefaultRecipientIDValues : public CQDBValues {
 public:
  explicit CQReportDefaultRecipientIDValues(CQDatabase* database) : CQDBValues(database) {}
  DWORD GetClassCode() override { return 473; }
};

class CQReportPersonalSearchObject : public CQDBStdObject {
 public:
  explicit CQReportPersonalSearchObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 474; }
};

class CQReportReadIDTable : public CQDBBTreeDWORDTable {
 public:
  explicit CQReportReadIDTable(CQDatabase* database) : CQDBBTreeDWORDTable(database) {}
  DWORD GetClassCode() override { return 475; }
};

// Returning 475 here by mistake would still compile and run, but after a reload the record would
// come back as CQReportReadIDTable.
class CQReportToReadTable : public CQDBBTreeDWORDTable {
 public:
  explicit CQReportToReadTable(CQDatabase* database) : CQDBBTreeDWORDTable(database) {}
  DWORD GetClassCode() override { return 476; }
};

class CQReportPersonalTotalObject : public CQDBStdObject {
 public:
  explicit CQReportPersonalTotalObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 477; }
};

class CQReportPersonalTotalUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQReportPersonalTotalUniqueDWORDMap(CQDatabase* database) : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return 478; }
};

class CQReportPersonalTotalRelationDWORDMap : public CQDBBTreeRelationDWORDMap {
 public:
  explicit CQReportPersonalTotalRelationDWORDMap(CQDatabase* database) : CQDBBTreeRelationDWORDMap(database) {}
  DWORD GetClassCode() override { return 479; }
};

class CQReportPersonalUniqueDateMap : public CQDBBTreeUniqueDateMap {
 public:
  explicit CQReportPersonalUniqueDateMap(CQDatabase* database) : CQDBBTreeUniqueDateMap(database) {}
  // The last report id in use; 481 gives null.
  DWORD GetClassCode() override { return 480; }
};

// Projects (types 501-506).

class CQProjectConfigObject : public CQDBStdObject {
 public:
  explicit CQProjectConfigObject(CQDatabase* database) : CQDBStdObject(database) {}
  // Project ids start at 501. Unlike the ranges below it, the one from 500 has no upper limit in
  // the factories' split.
  DWORD GetClassCode() override { return 501; }
};

// Keyed by string alone, while CQProjectUniqueRelationStringMap (504) adds a relation to the key
// and so needs a different base.
class CQProjectUniqueStringMap : public CQDBBTreeUniqueStringMap {
 public:
  explicit CQProjectUniqueStringMap(CQDatabase* database) : CQDBBTreeUniqueStringMap(database) {}
  DWORD GetClassCode() override { return 502; }
};

class CQProjectObject : public CQDBStdObject {
 public:
  explicit CQProjectObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 503; }
};

class CQProjectUniqueRelationStringMap : public CQDBBTreeUniqueRelationStringMap {
 public:
  explicit CQProjectUniqueRelationStringMap(CQDatabase* database) : CQDBBTreeUniqueRelationStringMap(database) {}
  DWORD GetClassCode() override { return 504; }
};

class CQDBProjectPersonalTopObject : public CQDBStdObject {
 public:
  explicit CQDBProjectPersonalTopObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return 505; }
};

class CQProjectPersonalSearchObject : public CQDBStdObject {
 public:
  explicit CQProjectPersonalSearchObject(CQDatabase* database) : CQDBStdObject(database) {}
  // The highest id with a class in this header. A new project class would start at 507, which
  // gives null until CreateAppRecordObject knows it.
  DWORD GetClassCode() override { return 506; }
};

// A new, unregistered record object of the class for `type_id`, built for
// `database`; null for an id that names no class here (for example 205-210,
// 300, 315, 357, 481, 507). kErrNoMemory (1) on allocation failure.
CQObject* CreateAppRecordObject(DWORD type_id, CQDatabase* database);

#endif  // TOVI_DB_APP_RECORDS_H_
