/*
 * Makes the schedule logic at construction, so that GetScheduleLogic can cast the base's logic
 * pointer without a type check.
 */
#include "apps/schedule/schedule_app_base.h"

#include "apps/schedule/schedule_logic.h"

CQScheduleAppBase::CQScheduleAppBase(CQSystem* system) : CQCGIAppBase(system) {
  SetMaxTextLength(kMaxTextLength);
  MakeLogic<CQScheduleLogic>();
}

CQScheduleAppBase::~CQScheduleAppBase() = default;

CQScheduleLogic* CQScheduleAppBase::GetScheduleLogic() {
  return static_cast<CQScheduleLogic*>(GetLogic());
}
