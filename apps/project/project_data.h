// CQProjectData: one project of the register as plain data, as the project
// logic reads it from its record and as pages, the report logic and the
// mobile pages pass it around. Lists of projects are CQPtrList lists that
// own their items.
#ifndef TOVI_APPS_PROJECT_PROJECT_DATA_H_
#define TOVI_APPS_PROJECT_PROJECT_DATA_H_

#include "base/date.h"
#include "base/qstring.h"
#include "base/types.h"

class CQProjectData {
 public:
  CQProjectData() = default;
  CQProjectData(const CQProjectData&) = default;
  CQProjectData& operator=(const CQProjectData&) = default;
  virtual ~CQProjectData() = default;

  // Whether the project counts as complete (Status 1; any other value is
  // not complete).
  bool IsComplete() const { return status == 1; }

  DWORD id = 0;  // the project id (PID): the record's object id
  CQString code;
  CQString name;
  CQString abbr;
  int status = 0;
  CQString place;
  CQString detail;
  CQString memo;
  DWORD memo_uid = 0;
  CQDateTime memo_dt;  // every part -1 while unset
  DWORD cuid = 0;
  CQDateTime cdt;
  DWORD muid = 0;
  CQDateTime mdt;
};

#endif  // TOVI_APPS_PROJECT_PROJECT_DATA_H_
