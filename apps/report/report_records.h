// The record classes of the daily report database and of the report
// records in the personal databases (CQReportLogic,
// apps/report/report_logic.h), and their type ids.
//
// Each class is one of the engine's stored kinds (plain record, id list,
// relation list, value array, key-typed map or table) under a type id of
// its own, so that a record read back is recognisably what it was written
// as. A class adds nothing to its base kind but its class code: stored
// body, links, values, key checks and ownership of entries are the base
// kind's. The type ids are stored in every record's header: a value never
// changes once files carry it.
//
// CreateReportRecord builds the classes by type id for the product's record
// factory (product/tovi_db_object_creator.h).
#ifndef TOVI_APPS_REPORT_REPORT_RECORDS_H_
#define TOVI_APPS_REPORT_REPORT_RECORDS_H_

#include "base/types.h"
#include "db/btree_typed.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"

// The type ids.
constexpr DWORD kReportConfigObjectType = 451;  // root link "Config"
constexpr DWORD kReportConfigItemValuesType =
    452;  // "Forms", "Types", "Benefits"
constexpr DWORD kReportDateMapType =
    453;                                  // root link "Reports": date -> report
constexpr DWORD kReportObjectType = 454;  // one report
constexpr DWORD kReportRecipientListType = 455;     // "Recipients" of a report
constexpr DWORD kReportRecipientObjectType = 456;   // one recipient
constexpr DWORD kReportWorkListType = 457;          // "Works" of a report
constexpr DWORD kReportWorkObjectType = 458;        // one work row
constexpr DWORD kReportWorkMemberListType = 459;    // "Members" of a work row
constexpr DWORD kReportWorkMemberObjectType = 460;  // one member of a work row
constexpr DWORD kReportUserUniqueDWORDMapType =
    461;  // root link "Users": UID -> report user
constexpr DWORD kReportUserObjectType = 462;  // one report user
constexpr DWORD kReportUniqueRelationDateMapType =
    463;  // "Reports" of a report user
constexpr DWORD kReportUniqueRelationDWORDMapType =
    464;  // "UpdateIndex" of a report user
constexpr DWORD kReportProjectUniqueDWORDMapType =
    465;  // root link "Projects": PID -> project
constexpr DWORD kReportProjectObjectType = 466;  // one report project
constexpr DWORD kReportRelationDateMapType =
    467;  // "Works" of a report project
constexpr DWORD kReportBTreeDWORDTableType = 468;  // root link "Deleted"
constexpr DWORD kReportFileListType = 469;         // "Files" of a report
constexpr DWORD kReportFileObjectType = 470;       // one attached file
constexpr DWORD kReportPersonalTopObjectType =
    471;  // personal root link "Report"
constexpr DWORD kReportUpdateIDTableType =
    472;  // "UpdateReportIDs" of "Report"
constexpr DWORD kReportDefaultRecipientIDValuesType =
    473;  // "DefaultRecipientIDs" of "Report"
constexpr DWORD kReportPersonalSearchObjectType = 474;  // "Search" of "Report"
constexpr DWORD kReportReadIDTableType = 475;           // "ReadIDs" of "Report"
constexpr DWORD kReportToReadTableType = 476;           // "ToRead" of "Report"
constexpr DWORD kReportPersonalTotalObjectType = 477;
constexpr DWORD kReportPersonalTotalUniqueDWORDMapType = 478;
constexpr DWORD kReportPersonalTotalRelationDWORDMapType = 479;
constexpr DWORD kReportPersonalUniqueDateMapType = 480;
constexpr DWORD kReportReceivedTableType =
    481;  // root link "Received" (apps/report/report_received_index.h)
constexpr DWORD kReportDateIndexType =
    482;  // root link "DateIndex" (apps/report/report_date_index.h)
constexpr DWORD kReportTotalIndexType =
    486;  // root link "TotalIndex" (apps/report/report_total_index.h)
constexpr DWORD kReportWordIndexType =
    483;  // root link "Words": character pair -> RID
// A draft in "Drafts": the engine's plain stored record.
constexpr DWORD kReportDraftType = 2;

class CQReportConfigObject : public CQDBStdObject {
 public:
  explicit CQReportConfigObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportConfigObjectType; }
};

class CQReportConfigItemValues : public CQDBValues {
 public:
  explicit CQReportConfigItemValues(CQDatabase* database)
      : CQDBValues(database) {}
  DWORD GetClassCode() override { return kReportConfigItemValuesType; }
};

class CQReportDateMap : public CQDBBTreeDateMap {
 public:
  explicit CQReportDateMap(CQDatabase* database) : CQDBBTreeDateMap(database) {}
  DWORD GetClassCode() override { return kReportDateMapType; }
};

class CQReportObject : public CQDBStdObject {
 public:
  explicit CQReportObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportObjectType; }
};

class CQReportRecipientList : public CQDBList {
 public:
  explicit CQReportRecipientList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return kReportRecipientListType; }
};

class CQReportRecipientObject : public CQDBStdObject {
 public:
  explicit CQReportRecipientObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportRecipientObjectType; }
};

class CQReportWorkList : public CQDBList {
 public:
  explicit CQReportWorkList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return kReportWorkListType; }
};

class CQReportWorkObject : public CQDBStdObject {
 public:
  explicit CQReportWorkObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportWorkObjectType; }
};

class CQReportWorkMemberList : public CQDBList {
 public:
  explicit CQReportWorkMemberList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return kReportWorkMemberListType; }
};

class CQReportWorkMemberObject : public CQDBStdObject {
 public:
  explicit CQReportWorkMemberObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportWorkMemberObjectType; }
};

class CQReportUserUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQReportUserUniqueDWORDMap(CQDatabase* database)
      : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return kReportUserUniqueDWORDMapType; }
};

class CQReportUserObject : public CQDBStdObject {
 public:
  explicit CQReportUserObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportUserObjectType; }
};

class CQReportUniqueRelationDateMap : public CQDBBTreeUniqueRelationDateMap {
 public:
  explicit CQReportUniqueRelationDateMap(CQDatabase* database)
      : CQDBBTreeUniqueRelationDateMap(database) {}
  DWORD GetClassCode() override { return kReportUniqueRelationDateMapType; }
};

class CQReportUniqueRelationDWORDMap : public CQDBBTreeUniqueRelationDWORDMap {
 public:
  explicit CQReportUniqueRelationDWORDMap(CQDatabase* database)
      : CQDBBTreeUniqueRelationDWORDMap(database) {}
  DWORD GetClassCode() override { return kReportUniqueRelationDWORDMapType; }
};

class CQReportProjectUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQReportProjectUniqueDWORDMap(CQDatabase* database)
      : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override { return kReportProjectUniqueDWORDMapType; }
};

class CQReportProjectObject : public CQDBStdObject {
 public:
  explicit CQReportProjectObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportProjectObjectType; }
};

class CQReportRelationDateMap : public CQDBBTreeRelationDateMap {
 public:
  explicit CQReportRelationDateMap(CQDatabase* database)
      : CQDBBTreeRelationDateMap(database) {}
  DWORD GetClassCode() override { return kReportRelationDateMapType; }
};

class CQReportBTreeDWORDTable : public CQDBBTreeDWORDTable {
 public:
  explicit CQReportBTreeDWORDTable(CQDatabase* database)
      : CQDBBTreeDWORDTable(database) {}
  DWORD GetClassCode() override { return kReportBTreeDWORDTableType; }
};

class CQReportFileList : public CQDBList {
 public:
  explicit CQReportFileList(CQDatabase* database) : CQDBList(database) {}
  DWORD GetClassCode() override { return kReportFileListType; }
};

class CQReportFileObject : public CQDBStdObject {
 public:
  explicit CQReportFileObject(CQDatabase* database) : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportFileObjectType; }
};

class CQReportPersonalTopObject : public CQDBStdObject {
 public:
  explicit CQReportPersonalTopObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportPersonalTopObjectType; }
};

class CQReportUpdateIDTable : public CQDBBTreeDWORDTable {
 public:
  explicit CQReportUpdateIDTable(CQDatabase* database)
      : CQDBBTreeDWORDTable(database) {}
  DWORD GetClassCode() override { return kReportUpdateIDTableType; }
};

class CQReportDefaultRecipientIDValues : public CQDBValues {
 public:
  explicit CQReportDefaultRecipientIDValues(CQDatabase* database)
      : CQDBValues(database) {}
  DWORD GetClassCode() override { return kReportDefaultRecipientIDValuesType; }
};

class CQReportPersonalSearchObject : public CQDBStdObject {
 public:
  explicit CQReportPersonalSearchObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportPersonalSearchObjectType; }
};

class CQReportReadIDTable : public CQDBBTreeDWORDTable {
 public:
  explicit CQReportReadIDTable(CQDatabase* database)
      : CQDBBTreeDWORDTable(database) {}
  DWORD GetClassCode() override { return kReportReadIDTableType; }
};

class CQReportToReadTable : public CQDBBTreeDWORDTable {
 public:
  explicit CQReportToReadTable(CQDatabase* database)
      : CQDBBTreeDWORDTable(database) {}
  DWORD GetClassCode() override { return kReportToReadTableType; }
};

class CQReportPersonalTotalObject : public CQDBStdObject {
 public:
  explicit CQReportPersonalTotalObject(CQDatabase* database)
      : CQDBStdObject(database) {}
  DWORD GetClassCode() override { return kReportPersonalTotalObjectType; }
};

class CQReportPersonalTotalUniqueDWORDMap : public CQDBBTreeUniqueDWORDMap {
 public:
  explicit CQReportPersonalTotalUniqueDWORDMap(CQDatabase* database)
      : CQDBBTreeUniqueDWORDMap(database) {}
  DWORD GetClassCode() override {
    return kReportPersonalTotalUniqueDWORDMapType;
  }
};

class CQReportPersonalTotalRelationDWORDMap : public CQDBBTreeRelationDWORDMap {
 public:
  explicit CQReportPersonalTotalRelationDWORDMap(CQDatabase* database)
      : CQDBBTreeRelationDWORDMap(database) {}
  DWORD GetClassCode() override {
    return kReportPersonalTotalRelationDWORDMapType;
  }
};

class CQReportPersonalUniqueDateMap : public CQDBBTreeUniqueDateMap {
 public:
  explicit CQReportPersonalUniqueDateMap(CQDatabase* database)
      : CQDBBTreeUniqueDateMap(database) {}
  DWORD GetClassCode() override { return kReportPersonalUniqueDateMapType; }
};

class CQReportReceivedTable : public CQDBBTreeInt64Table {
 public:
  explicit CQReportReceivedTable(CQDatabase* database)
      : CQDBBTreeInt64Table(database) {}
  DWORD GetClassCode() override { return kReportReceivedTableType; }
};

// The (date, writer) index of the reports (apps/report/report_date_index.h).
class CQReportDateIndexTable : public CQDBBTreeInt64Table {
 public:
  explicit CQReportDateIndexTable(CQDatabase* database)
      : CQDBBTreeInt64Table(database) {}
  DWORD GetClassCode() override { return kReportDateIndexType; }
};

class CQReportTotalIndexTable : public CQDBBTreeStringTable {
 public:
  explicit CQReportTotalIndexTable(CQDatabase* database)
      : CQDBBTreeStringTable(database) {}
  DWORD GetClassCode() override { return kReportTotalIndexType; }
};

// The keyword index of the reports (apps/report/report_word_index.h).
class CQReportWordIndexTree : public CQDBBTreeDWORDIndex {
 public:
  explicit CQReportWordIndexTree(CQDatabase* database)
      : CQDBBTreeDWORDIndex(database) {}
  DWORD GetClassCode() override { return kReportWordIndexType; }
};

// A new, unregistered record object of the class for `type_id`, built for
// `database`; null for an id that names no class here. Error 1 on
// allocation failure.
CQObject* CreateReportRecord(DWORD type_id, CQDatabase* database);

#endif  // TOVI_APPS_REPORT_REPORT_RECORDS_H_
