// CQReportCGIApp: the report pages of the main program, which templates
// reach as the application "Report". It has no page operations yet: every
// operation name goes to the base class (empty output, 1).
#ifndef TOVI_APPS_REPORT_REPORT_CGI_APP_H_
#define TOVI_APPS_REPORT_REPORT_CGI_APP_H_

#include "apps/report/report_app_base.h"

class CQReportCGIApp : public CQReportAppBase {
 public:
  explicit CQReportCGIApp(CQSystem* system);
  ~CQReportCGIApp() override;
};

#endif  // TOVI_APPS_REPORT_REPORT_CGI_APP_H_
