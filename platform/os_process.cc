#include "platform/os_process.h"

#include <errno.h>
#include <malloc.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

int OsCurrentDirectory(std::string* out) {
  out->clear();
  char* path = getcwd(nullptr, 0);
  if (path == nullptr) return errno;
  out->assign(path);
  free(path);
  return 0;
}

int OsSetEnvironment(const char* name, const char* value) {
  return setenv(name, value, 1) == 0 ? 0 : errno;
}

void OsIgnoreTerminationSignal() { signal(SIGTERM, SIG_IGN); }

namespace {

constexpr size_t kPage = 4096;
// Below the allocator's mmap threshold, so that each piece comes from the
// heap itself.
constexpr size_t kPiece = 64 * 1024;

// Maps the whole pages of [data, data + bytes) in one call.
void Populate(void* data, size_t bytes) {
  uintptr_t start =
      (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end > start) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  }
}

}  // namespace

void OsReserveHeap(size_t bytes) {
  // Freed memory stays with the process: the populated pages are kept.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes * 4));
  constexpr int kMaxPieces = 64;
  void* pieces[kMaxPieces];
  int count = 0;
  for (size_t have = 0; have < bytes && count < kMaxPieces; have += kPiece) {
    pieces[count] = malloc(kPiece);
    if (pieces[count] == nullptr) break;
    Populate(pieces[count], kPiece);
    ++count;
  }
  // Freed in reverse, the pieces join the heap's free top again.
  while (count > 0) free(pieces[--count]);
}
