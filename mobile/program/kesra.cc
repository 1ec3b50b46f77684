// The mobile program `kesra`: one request of a handset (or one of the
// framework's console commands) through the mobile system object.
#include "framework/program_main.h"
#include "mobile/mobile_system.h"

namespace {

// Built right after the global error object (priority 101) and before
// every other global, destroyed in the reverse order at exit.
CQToviMobileSystem g_System __attribute__((init_priority(102)));

}  // namespace

int main(int argc, char** argv) { return RunProgramMain(g_System, argc, argv); }
