// The mobile applications "Report" and "Schedule": registered so that the
// application list and the other applications' logic find them with their
// logic objects. Their pages are not built yet: every operation gives an
// empty output and 1.
#ifndef TOVI_MOBILE_REPORT_MOBILE_APP_H_
#define TOVI_MOBILE_REPORT_MOBILE_APP_H_

#include "apps/report/report_app_base.h"
#include "apps/schedule/schedule_app_base.h"
#include "mobile/mobile_app_base.h"

class CQReportMobileApp : public CQToviMobileAppBase, public CQReportAppBase {
 public:
  explicit CQReportMobileApp(CQSystem* system);
  ~CQReportMobileApp() override;
};

class CQScheduleMobileApp : public CQToviMobileAppBase,
                            public CQScheduleAppBase {
 public:
  explicit CQScheduleMobileApp(CQSystem* system);
  ~CQScheduleMobileApp() override;
};

#endif  // TOVI_MOBILE_REPORT_MOBILE_APP_H_
