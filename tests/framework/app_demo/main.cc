// The demonstration program's entry: one run of the system per process.
#include "framework/program_main.h"
#include "tests/framework/app_demo/demo_system.h"

namespace {

CQDemoSystem g_System;

}  // namespace

int main(int argc, char** argv) { return RunProgramMain(g_System, argc, argv); }
