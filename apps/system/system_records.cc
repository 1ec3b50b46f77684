/*
 * Maps a stored type id to a new record object of its class, so each further type id needs a class
 * in the header and also a case in this switch.
 */
#include "apps/system/system_records.h"

#include "db/object_creator.h"

CQObject* CreateSystemRecord(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    case kSystemConfigObjectType:
      return NewDBObject<CQSystemConfigObject>(database);
    case kSystemLinkListType:
      return NewDBObject<CQSystemLinkList>(database);
    case kSystemLinkObjectType:
      return NewDBObject<CQSystemLinkObject>(database);
    case kAnniversaryUniqueDateMapType:
      return NewDBObject<CQAnniversaryUniqueDateMap>(database);
    case kAnniversaryObjectType:
      return NewDBObject<CQAnniversaryObject>(database);
    default:
      return nullptr;
  }
}
