/*
 * Builds the empty record object that belongs to a numeric type id. The switch pairs each id with
 * one class, and the New() template allocates it for the given database. The two ways to fail stay
 * apart: an unknown id gives null, exhausted memory throws error 1. The ids come in blocks by
 * subject, with unassigned numbers between them.
 */
#include "core/app_records.h"

#include <new>

#include "core/exception.h"

namespace {

// Plain new would report exhausted memory by throwing std::bad_alloc; the nothrow form yields
// null, which becomes error 1. T must derive from CQObject and take the database in its
// constructor. An exception from that constructor still passes through.
template <typename T>
CQObject* New(CQDatabase* database) {
  CQObject* object = new (std::nothrow) T(database);
  if (object == nullptr) ThrowError(1);
  return object;
}

}  // namespace

// Callers must test the result, since an id without a case is no error here: 205 to 210, for
// example, give null.
CQObject* CreateAppRecordObject(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    // The same three ids as in CreateToviUserRecord(). They are literals here, so they must be
    // kept equal to kUserConfigObjectType and the two constants after it.
    case 202:
      return New<CQUserConfigObject>(database);
    case 203:
      return New<CQUserConfigValues>(database);
    case 204:
      return New<CQXIDUniqueRelationMap>(database);
    case 211:
      return New<CQSystemConfigObject>(database);
    case 212:
      return New<CQSystemLinkList>(database);
    case 213:
      return New<CQSystemLinkObject>(database);
    case 214:
      return New<CQAnniversaryUniqueDateMap>(database);
    case 215:
      return New<CQAnniversaryObject>(database);
    // Schedule records use 301 to 314 without a gap. A collection and its objects have separate
    // ids: 302 builds the prefix list, 303 a prefix object.
    case 301:
      return New<CQScheduleConfigObject>(database);
    case 302:
      return New<CQScheduleSubjectPrefixList>(database);
    case 303:
      return New<CQScheduleSubjectPrefixObject>(database);
    case 304:
      return New<CQScheduleDateTimeMap>(database);
    case 305:
      return New<CQScheduleObject>(database);
    case 306:
      return New<CQScheduleMemberValues>(database);
    case 307:
      return New<CQScheduleMemberUniqueDWORDMap>(database);
    case 308:
      return New<CQScheduleMemberObject>(database);
    case 309:
      return New<CQScheduleUniqueRelationDateMap>(database);
    case 310:
      return New<CQScheduleRelationDateMap>(database);
    case 311:
      return New<CQScheduleRelationDateTimeMap>(database);
    case 312:
      return New<CQScheduleValues>(database);
    case 313:
      return New<CQScheduleProjectUniqueDWORDMap>(database);
    case 314:
      return New<CQScheduleProjectObject>(database);
    case 351:
      return New<CQMemoUserUniqueDWORDMap>(database);
    case 352:
      return New<CQMemoUserObject>(database);
    case 353:
      return New<CQMemoDateTimeMap>(database);
    case 354:
      return New<CQMemoObject>(database);
    case 355:
      return New<CQMemoToDoRelationList>(database);
    case 356:
      return New<CQMemoRelationDateTimeMap>(database);
    // Report records fill 451 to 480. Some class names differ in a single word, such as those of
    // 463 and 471, where one map is unique and the other is not, so an exchanged pair would still
    // compile and build the wrong kind of record.
    case 451:
      return New<CQReportConfigObject>(database);
    case 452:
      return New<CQReportConfigItemValues>(database);
    case 453:
      return New<CQReportDateMap>(database);
    case 454:
      return New<CQReportObject>(database);
    case 455:
      return New<CQReportRecipientList>(database);
    case 456:
      return New<CQReportRecipientObject>(database);
    case 457:
      return New<CQReportWorkList>(database);
    case 458:
      return New<CQReportWorkObject>(database);
    case 459:
      return New<CQReportWorkMemberList>(database);
    case 460:
      return New<CQReportWorkMemberObject>(database);
    case 461:
      return New<CQReportUserUniqueDWORDMap>(database);
    case 462:
      return New<CQReportUserObject>(database);
    case 463:
      return New<CQReportUniqueRelationDateMap>(database);
    case 464:
      return New<CQReportUniqueRelationDWORDMap>(database);
    case 465:
      return New<CQReportProjectUniqueDWORDMap>(database);
    case 466:
      return New<CQReportProjectObject>(database);
    case 467:
      return New<CQReportRelationDateMap>(database);
    case 468:
      return New<CQReportBTreeDWORDTable>(database);
    case 469:
      return New<CQReportFileList>(database);
    case 470:
      return New<CQReportFileObject>(database);
    case 471:
      return New<CQReportPersonalTopObject>(database);
    case 472:
      return New<CQReportUpdateIDTable>(database);
    case 473:
      return New<CQReportDefaultRecipientIDValues>(database);
    case 474:
      return New<CQReportPersonalSearchObject>(database);
    case 475:
      return New<CQReportReadIDTable>(database);
    case 476:
      return New<CQReportToReadTable>(database);
    case 477:
      return New<CQReportPersonalTotalObject>(database);
    case 478:
      return New<CQReportPersonalTotalUniqueDWORDMap>(database);
    case 479:
      return New<CQReportPersonalTotalRelationDWORDMap>(database);
    case 480:
      return New<CQReportPersonalUniqueDateMap>(database);
    // Project ids start at 501; 481 to 500 have no case and reach the default.
    case 501:
      return New<CQProjectConfigObject>(database);
    case 502:
      return New<CQProjectUniqueStringMap>(database);
    case 503:
      return New<CQProjectObject>(database);
    case 504:
      return New<CQProjectUniqueRelationStringMap>(database);
    case 505:
      return New<CQDBProjectPersonalTopObject>(database);
    case 506:
      return New<CQProjectPersonalSearchObject>(database);
    default:
      return nullptr;
  }
}
