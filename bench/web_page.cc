// The template program of the web benchmark: the framework's system object
// serving template pages, started once per request like the products.
#include "framework/program_main.h"
#include "framework/system.h"

namespace {

CQSystem g_System;

}  // namespace

int main(int argc, char** argv) { return RunProgramMain(g_System, argc, argv); }
