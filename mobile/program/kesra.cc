// The mobile program `kesra`: one request of a handset (or one of the
// framework's console commands) through the mobile system object.
#include "framework/program_main.h"
#include "mobile/mobile_system.h"

namespace {

CQToviMobileSystem g_System;

}  // namespace

int main(int argc, char** argv) { return RunProgramMain(g_System, argc, argv); }
