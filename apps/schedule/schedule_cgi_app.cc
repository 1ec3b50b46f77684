#include "apps/schedule/schedule_cgi_app.h"

CQScheduleCGIApp::CQScheduleCGIApp(CQSystem* system)
    : CQScheduleAppBase(system) {}

CQScheduleCGIApp::~CQScheduleCGIApp() = default;
