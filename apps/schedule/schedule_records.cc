/*
 * Picks the record class for a stored type id and builds an empty object of it for the given
 * database. Each case pairs an id with the class whose GetClassCode returns that same id, which
 * keeps reading and writing in agreement.
 */
#include "apps/schedule/schedule_records.h"

#include "db/object_creator.h"

CQObject* CreateScheduleRecord(DWORD type_id, CQDatabase* database) {
  // A new record type needs a case here besides its id and class in the header; without it the id
  // yields null. Classes with the same base kind still need separate cases, as the two value
  // arrays do: only the class code tells them apart.
  switch (type_id) {
    case kScheduleConfigObjectType:
      return NewDBObject<CQScheduleConfigObject>(database);
    case kScheduleSubjectPrefixListType:
      return NewDBObject<CQScheduleSubjectPrefixList>(database);
    case kScheduleSubjectPrefixObjectType:
      return NewDBObject<CQScheduleSubjectPrefixObject>(database);
    case kScheduleDateTimeMapType:
      return NewDBObject<CQScheduleDateTimeMap>(database);
    case kScheduleObjectType:
      return NewDBObject<CQScheduleObject>(database);
    case kScheduleMemberValuesType:
      return NewDBObject<CQScheduleMemberValues>(database);
    case kScheduleMemberUniqueDWORDMapType:
      return NewDBObject<CQScheduleMemberUniqueDWORDMap>(database);
    case kScheduleMemberObjectType:
      return NewDBObject<CQScheduleMemberObject>(database);
    case kScheduleUniqueRelationDateMapType:
      return NewDBObject<CQScheduleUniqueRelationDateMap>(database);
    case kScheduleRelationDateMapType:
      return NewDBObject<CQScheduleRelationDateMap>(database);
    case kScheduleRelationDateTimeMapType:
      return NewDBObject<CQScheduleRelationDateTimeMap>(database);
    case kScheduleValuesType:
      return NewDBObject<CQScheduleValues>(database);
    case kScheduleProjectUniqueDWORDMapType:
      return NewDBObject<CQScheduleProjectUniqueDWORDMap>(database);
    case kScheduleProjectObjectType:
      return NewDBObject<CQScheduleProjectObject>(database);
    default:
      return nullptr;
  }
}
