/*
 * Maps the three type ids of the settings records to newly built objects; any other id yields null
 * rather than an error.
 */
#include "common/tovi_user_records.h"

#include "db/object_creator.h"

CQObject* CreateToviUserRecord(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    case kUserConfigObjectType:
      return NewDBObject<CQUserConfigObject>(database);
    case kUserConfigValuesType:
      return NewDBObject<CQUserConfigValues>(database);
    case kXIDUniqueRelationMapType:
      return NewDBObject<CQXIDUniqueRelationMap>(database);
    default:
      return nullptr;
  }
}
