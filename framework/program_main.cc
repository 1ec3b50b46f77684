#include "framework/program_main.h"

#include <cstdio>

#include "framework/system.h"
#include "platform/os_heap.h"

namespace {

// Lives as long as the process: standard output still uses it at exit.
char g_OutputBuffer[262144];

// About what a page request takes from the system's allocator besides the
// blocks of the region (see platform/os_heap.h).
constexpr size_t kHeapReserve = 64 * 1024;

}  // namespace

int RunProgramMain(CQSystem& system, int argc, char** argv) {
  OsReserveHeap(kHeapReserve);
  setvbuf(stdout, g_OutputBuffer, _IOFBF, sizeof(g_OutputBuffer));
  system.Run(argc, argv);
  fflush(stdout);
  return 0;
}
