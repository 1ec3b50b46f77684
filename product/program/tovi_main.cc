// The entry of the main program "tovi": one request or console command
// served by the program's one system object.
#include "framework/program_main.h"
#include "product/tovi_system.h"

namespace {

// Built right after the global error object (priority 101) and before
// every other global, destroyed in the reverse order at exit.
CQToviSystem g_System __attribute__((init_priority(102)));

}  // namespace

int main(int argc, char** argv) { return RunProgramMain(g_System, argc, argv); }
