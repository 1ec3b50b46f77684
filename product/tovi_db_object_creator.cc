/*
 * Turns the type id of a record into a new object of the matching class, so that the database
 * layer need not know the applications. Create picks the owner by id range and passes the database
 * on to that application's function; ids that no range claims go to the base class.
 */
#include "product/tovi_db_object_creator.h"

#include "apps/memo/memo_records.h"
#include "apps/project/project_records.h"
#include "apps/report/report_records.h"
#include "apps/schedule/schedule_records.h"
#include "apps/system/system_records.h"
#include "common/tovi_user_records.h"

CQToviDBObjectCreator::~CQToviDBObjectCreator() {}

CQObject* CQToviDBObjectCreator::Create(DWORD type_id, CQDatabase* database) {
  // The lower bounds must be tested from high to low. Id 460 fails the first test and matches 450,
  // giving a report record; were 300 tested first, it would go to the schedule.
  if (type_id >= 500) return CreateProjectObject(type_id, database);
  if (type_id >= 450) return CreateReportObject(type_id, database);
  if (type_id >= 350) return CreateMemoObject(type_id, database);
  if (type_id >= 300) return CreateScheduleObject(type_id, database);
  // Closed at both ends, unlike the tests above, so that ids between the ranges still reach the
  // base class.
  if (type_id >= kUserConfigObjectType &&
      type_id <= kXIDUniqueRelationMapType) {
    return CreateToviUserRecord(type_id, database);
  }
  if (type_id >= kSystemConfigObjectType && type_id <= kAnniversaryObjectType) {
    return CreateSystemRecord(type_id, database);
  }
  return CQAppDBObjectCreator::Create(type_id, database);
}

// Each application's function knows the classes of its own range only and
// answers null for any other id.

CQObject* CQToviDBObjectCreator::CreateScheduleObject(DWORD type_id,
                                                      CQDatabase* database) {
  return CreateScheduleRecord(type_id, database);
}

CQObject* CQToviDBObjectCreator::CreateMemoObject(DWORD type_id,
                                                  CQDatabase* database) {
  return CreateMemoRecord(type_id, database);
}

CQObject* CQToviDBObjectCreator::CreateReportObject(DWORD type_id,
                                                    CQDatabase* database) {
  return CreateReportRecord(type_id, database);
}

CQObject* CQToviDBObjectCreator::CreateProjectObject(DWORD type_id,
                                                     CQDatabase* database) {
  return CreateProjectRecord(type_id, database);
}
