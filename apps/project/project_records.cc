/*
 * Maps a type id to a new object of the class whose GetClassCode returns that same id.
 */
#include "apps/project/project_records.h"

#include "db/object_creator.h"

CQObject* CreateProjectRecord(DWORD type_id, CQDatabase* database) {
  switch (type_id) {
    case kProjectConfigObjectType:
      return NewDBObject<CQProjectConfigObject>(database);
    case kProjectUniqueStringMapType:
      return NewDBObject<CQProjectUniqueStringMap>(database);
    case kProjectObjectType:
      return NewDBObject<CQProjectObject>(database);
    case kProjectUniqueRelationStringMapType:
      return NewDBObject<CQProjectUniqueRelationStringMap>(database);
    case kDBProjectPersonalTopObjectType:
      return NewDBObject<CQDBProjectPersonalTopObject>(database);
    case kProjectPersonalSearchObjectType:
      return NewDBObject<CQProjectPersonalSearchObject>(database);
    // A record class added to the header needs its own case above; without one its id ends here
    // and yields null.
    default:
      return nullptr;
  }
}
