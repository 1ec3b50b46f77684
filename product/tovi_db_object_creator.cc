#include "product/tovi_db_object_creator.h"

#include "db/app_records.h"

namespace {

// The user-settings and site-settings types made by the product factory
// itself.
bool IsSettingsType(DWORD type_id) {
  return (type_id >= 202 && type_id <= 204) ||
         (type_id >= 211 && type_id <= 215);
}

}  // namespace

CQToviDBObjectCreator::~CQToviDBObjectCreator() {}

CQObject* CQToviDBObjectCreator::Create(DWORD type_id, CQDatabase* database) {
  if (type_id >= 500) return CreateProjectObject(type_id, database);
  if (type_id >= 450) return CreateReportObject(type_id, database);
  if (type_id >= 350) return CreateMemoObject(type_id, database);
  if (type_id >= 300) return CreateScheduleObject(type_id, database);
  if (IsSettingsType(type_id)) return CreateAppRecordObject(type_id, database);
  return CQAppDBObjectCreator::Create(type_id, database);
}

// CreateAppRecordObject knows every class of 202-506 and answers null for
// an id without one; each range hands it only ids of its own.

CQObject* CQToviDBObjectCreator::CreateScheduleObject(DWORD type_id,
                                                      CQDatabase* database) {
  if (type_id < 300 || type_id > 349) return nullptr;
  return CreateAppRecordObject(type_id, database);
}

CQObject* CQToviDBObjectCreator::CreateMemoObject(DWORD type_id,
                                                  CQDatabase* database) {
  if (type_id < 350 || type_id > 449) return nullptr;
  return CreateAppRecordObject(type_id, database);
}

CQObject* CQToviDBObjectCreator::CreateReportObject(DWORD type_id,
                                                    CQDatabase* database) {
  if (type_id < 450 || type_id > 499) return nullptr;
  return CreateAppRecordObject(type_id, database);
}

CQObject* CQToviDBObjectCreator::CreateProjectObject(DWORD type_id,
                                                     CQDatabase* database) {
  if (type_id < 500) return nullptr;
  return CreateAppRecordObject(type_id, database);
}
