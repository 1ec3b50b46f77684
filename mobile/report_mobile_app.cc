#include "mobile/report_mobile_app.h"

CQReportMobileApp::CQReportMobileApp(CQSystem* system)
    : CQToviMobileAppBase(system), CQReportAppBase(system) {}

CQReportMobileApp::~CQReportMobileApp() = default;

CQScheduleMobileApp::CQScheduleMobileApp(CQSystem* system)
    : CQToviMobileAppBase(system), CQScheduleAppBase(system) {}

CQScheduleMobileApp::~CQScheduleMobileApp() = default;
