// CQScheduleAppBase: the application "Schedule" with its schedule logic.
// The page classes of both programs derive from it.
#ifndef TOVI_APPS_SCHEDULE_SCHEDULE_APP_BASE_H_
#define TOVI_APPS_SCHEDULE_SCHEDULE_APP_BASE_H_

#include "framework/cgi_app_base.h"

class CQScheduleLogic;

class CQScheduleAppBase : public CQCGIAppBase {
 public:
  // Text arguments up to 4096 bytes; makes the schedule logic (kErrNoMemory
  // (1) when it cannot be allocated, kErrNoObject (7) without a system). The
  // base deletes it.
  explicit CQScheduleAppBase(CQSystem* system);
  ~CQScheduleAppBase() override;

  const char* GetName() override { return "Schedule"; }
  // The logic as the schedule logic.
  CQScheduleLogic* GetScheduleLogic();
};

#endif  // TOVI_APPS_SCHEDULE_SCHEDULE_APP_BASE_H_
