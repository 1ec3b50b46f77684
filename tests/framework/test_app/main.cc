// The test program's entry: one run of the system object per process.
#include "framework/program_main.h"
#include "tests/framework/test_app/test_system.h"

namespace {

CQTestSystem g_System;

}  // namespace

int main(int argc, char** argv) { return RunProgramMain(g_System, argc, argv); }
