// CQReportAppBase: the application "Report" with its report logic. The
// page classes of both programs derive from it.
#ifndef TOVI_APPS_REPORT_REPORT_APP_BASE_H_
#define TOVI_APPS_REPORT_REPORT_APP_BASE_H_

#include "framework/cgi_app_base.h"

class CQReportLogic;

class CQReportAppBase : public CQCGIAppBase {
 public:
  // Text arguments up to 4096 bytes; makes the report logic (kErrNoMemory (1)
  // when it cannot be allocated, kErrNoObject (7) without a system). The base
  // deletes it.
  explicit CQReportAppBase(CQSystem* system);
  ~CQReportAppBase() override;

  const char* GetName() override { return "Report"; }
  // The logic as the report logic.
  CQReportLogic* GetReportLogic();
};

#endif  // TOVI_APPS_REPORT_REPORT_APP_BASE_H_
