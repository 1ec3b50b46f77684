// CQScheduleCGIApp: the schedule pages of the main program, which templates
// reach as the application "Schedule". It has no page operations yet: every
// operation name goes to the base class (empty output, 1).
#ifndef TOVI_APPS_SCHEDULE_SCHEDULE_CGI_APP_H_
#define TOVI_APPS_SCHEDULE_SCHEDULE_CGI_APP_H_

#include "apps/schedule/schedule_app_base.h"

class CQScheduleCGIApp : public CQScheduleAppBase {
 public:
  explicit CQScheduleCGIApp(CQSystem* system);
  ~CQScheduleCGIApp() override;
};

#endif  // TOVI_APPS_SCHEDULE_SCHEDULE_CGI_APP_H_
