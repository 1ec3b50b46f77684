#include "apps/report/report_cgi_app.h"

CQReportCGIApp::CQReportCGIApp(CQSystem* system) : CQReportAppBase(system) {}

CQReportCGIApp::~CQReportCGIApp() = default;
