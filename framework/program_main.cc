#include "framework/program_main.h"

#include <cstdio>

#include "framework/system.h"

namespace {

// Lives as long as the process: standard output still uses it at exit.
char g_OutputBuffer[262144];

}  // namespace

int RunProgramMain(CQSystem& system, int argc, char** argv) {
  setvbuf(stdout, g_OutputBuffer, _IOFBF, sizeof(g_OutputBuffer));
  system.Run(argc, argv);
  fflush(stdout);
  return 0;
}
