// CQToviDBObjectCreator: the record factory of the product. The database
// manager of both programs asks it for a fresh, unregistered object of the
// type id a record carries (or a new object is made with).
//
// Type ids are split by application, tested in this order:
//   500 and up  projects        CreateProjectObject   (501-506)
//   450-499     daily reports   CreateReportObject    (451-480)
//   350-449     phone memos     CreateMemoObject      (351-356)
//   300-349     schedules       CreateScheduleObject  (301-314)
//   202-204     per-user settings (common/tovi_user_records.h)
//   211-215     site settings (apps/system/system_records.h)
//   anything else     the application factory (user records 151-184),
//                     and from there the engine's class codes.
// The classes and their type ids belong to the applications: each range
// function hands the id to its application's records function
// (CreateProjectRecord of apps/project/project_records.h and so on). An id
// inside one of the four ranges that names no class (300, 315, 357, 481,
// 507 ...) gives no object: a stored record of such a type loads as
// unreadable.
#ifndef TOVI_PRODUCT_TOVI_DB_OBJECT_CREATOR_H_
#define TOVI_PRODUCT_TOVI_DB_OBJECT_CREATOR_H_

#include "apps/user/user_records.h"

class CQToviDBObjectCreator : public CQAppDBObjectCreator {
 public:
  CQToviDBObjectCreator() = default;
  ~CQToviDBObjectCreator() override;

  // The object for `type_id` built for `database`, or null. kErrNoMemory (1)
  // when it cannot be allocated.
  CQObject* Create(DWORD type_id, CQDatabase* database) override;

  // The classes of one application's range; null for an id of the range
  // that has no class.
  virtual CQObject* CreateScheduleObject(DWORD type_id, CQDatabase* database);
  virtual CQObject* CreateMemoObject(DWORD type_id, CQDatabase* database);
  virtual CQObject* CreateReportObject(DWORD type_id, CQDatabase* database);
  virtual CQObject* CreateProjectObject(DWORD type_id, CQDatabase* database);
};

#endif  // TOVI_PRODUCT_TOVI_DB_OBJECT_CREATOR_H_
