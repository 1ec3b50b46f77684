/*
 * Caps text arguments and makes the report logic at construction, which is why the accessor's
 * unchecked downcast holds.
 */
#include "apps/report/report_app_base.h"

#include "apps/report/report_logic.h"

CQReportAppBase::CQReportAppBase(CQSystem* system) : CQCGIAppBase(system) {
  SetMaxTextLength(kMaxTextLength);
  MakeLogic<CQReportLogic>();
}

CQReportAppBase::~CQReportAppBase() = default;

CQReportLogic* CQReportAppBase::GetReportLogic() {
  return static_cast<CQReportLogic*>(GetLogic());
}
