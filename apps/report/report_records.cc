/*
 * Turns a stored type id into a new record object of the class written under that id. One switch
 * holds the whole pairing: the caller passes the id and the database, and the matching case builds
 * the object through NewDBObject. No state is kept between calls, and no order of calls is needed.
 */
#include "apps/report/report_records.h"

#include "db/object_creator.h"

// An id leads to the class that gives the same id from GetClassCode: 481 builds
// CQReportReceivedTable, whose GetClassCode returns 481 again. A new record class needs a case
// here besides its id and class in the header, or its id ends in the default.
CQObject* CreateReportRecord(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    case kReportConfigObjectType:
      return NewDBObject<CQReportConfigObject>(database);
    case kReportConfigItemValuesType:
      return NewDBObject<CQReportConfigItemValues>(database);
    case kReportDateMapType:
      return NewDBObject<CQReportDateMap>(database);
    case kReportObjectType:
      return NewDBObject<CQReportObject>(database);
    case kReportRecipientListType:
      return NewDBObject<CQReportRecipientList>(database);
    case kReportRecipientObjectType:
      return NewDBObject<CQReportRecipientObject>(database);
    case kReportWorkListType:
      return NewDBObject<CQReportWorkList>(database);
    case kReportWorkObjectType:
      return NewDBObject<CQReportWorkObject>(database);
    case kReportWorkMemberListType:
      return NewDBObject<CQReportWorkMemberList>(database);
    case kReportWorkMemberObjectType:
      return NewDBObject<CQReportWorkMemberObject>(database);
    // This map and the project map below share a base class, so swapping the two cases would still
    // compile; only the class code of the object built would be wrong.
    case kReportUserUniqueDWORDMapType:
      return NewDBObject<CQReportUserUniqueDWORDMap>(database);
    case kReportUserObjectType:
      return NewDBObject<CQReportUserObject>(database);
    case kReportUniqueRelationDateMapType:
      return NewDBObject<CQReportUniqueRelationDateMap>(database);
    case kReportUniqueRelationDWORDMapType:
      return NewDBObject<CQReportUniqueRelationDWORDMap>(database);
    case kReportProjectUniqueDWORDMapType:
      return NewDBObject<CQReportProjectUniqueDWORDMap>(database);
    case kReportProjectObjectType:
      return NewDBObject<CQReportProjectObject>(database);
    case kReportRelationDateMapType:
      return NewDBObject<CQReportRelationDateMap>(database);
    case kReportBTreeDWORDTableType:
      return NewDBObject<CQReportBTreeDWORDTable>(database);
    case kReportFileListType:
      return NewDBObject<CQReportFileList>(database);
    case kReportFileObjectType:
      return NewDBObject<CQReportFileObject>(database);
    case kReportPersonalTopObjectType:
      return NewDBObject<CQReportPersonalTopObject>(database);
    case kReportUpdateIDTableType:
      return NewDBObject<CQReportUpdateIDTable>(database);
    case kReportDefaultRecipientIDValuesType:
      return NewDBObject<CQReportDefaultRecipientIDValues>(database);
    case kReportPersonalSearchObjectType:
      return NewDBObject<CQReportPersonalSearchObject>(database);
    case kReportReadIDTableType:
      return NewDBObject<CQReportReadIDTable>(database);
    case kReportToReadTableType:
      return NewDBObject<CQReportToReadTable>(database);
    case kReportPersonalTotalObjectType:
      return NewDBObject<CQReportPersonalTotalObject>(database);
    case kReportPersonalTotalUniqueDWORDMapType:
      return NewDBObject<CQReportPersonalTotalUniqueDWORDMap>(database);
    case kReportPersonalTotalRelationDWORDMapType:
      return NewDBObject<CQReportPersonalTotalRelationDWORDMap>(database);
    case kReportPersonalUniqueDateMapType:
      return NewDBObject<CQReportPersonalUniqueDateMap>(database);
    // Has the same 64-bit integer keyed base as the date index below, while the total index after
    // that is keyed by text.
    case kReportReceivedTableType:
      return NewDBObject<CQReportReceivedTable>(database);
    case kReportDateIndexType:
      return NewDBObject<CQReportDateIndexTable>(database);
    case kReportTotalIndexType:
      return NewDBObject<CQReportTotalIndexTable>(database);
    case kReportWordIndexType:
      return NewDBObject<CQReportWordIndexTree>(database);
    // kReportDraftType (2) ends here too: a draft is the engine's plain record and has no class in
    // this set.
    default:
      return nullptr;
  }
}
