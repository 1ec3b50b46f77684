#include "framework/program_main.h"

#include <cstdio>

#include "framework/system.h"
#include "platform/os_heap.h"

namespace {

// Standard output's buffer: a page goes out in writes of this size. Taken
// from the heap's region (the largest block it gives), whose pages are
// mapped already; a buffer of its own would fault in page by page as the
// response fills it.
constexpr size_t kOutputBufferSize = kOsRegionBlock;
// Lives as long as the process: standard output still uses it at exit.
char* g_OutputBuffer = nullptr;

// Nothing of the system's allocator is mapped ahead: a page's blocks come
// from the heap's region (see platform/os_heap.h), and the few larger ones
// are mapped as the heap grows for them.
constexpr size_t kHeapReserve = 0;

}  // namespace

int RunProgramMain(CQSystem& system, int argc, char** argv) {
  OsReserveHeap(kHeapReserve);
  if (g_OutputBuffer == nullptr) g_OutputBuffer = new char[kOutputBufferSize];
  setvbuf(stdout, g_OutputBuffer, _IOFBF, kOutputBufferSize);
  system.Run(argc, argv);
  fflush(stdout);
  return 0;
}
