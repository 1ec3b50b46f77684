#include "platform/os_heap.h"

#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TOVI_OWN_OPERATOR_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVI_OWN_OPERATOR_NEW 0
#endif
#endif
#ifndef TOVI_OWN_OPERATOR_NEW
#define TOVI_OWN_OPERATOR_NEW 1
#endif

namespace {

constexpr uintptr_t kPage = 4096;
// Below the allocator's mmap threshold, so that each piece comes from the
// heap itself.
constexpr size_t kPiece = 64 * 1024;

// The end of the heap as far as it is mapped ahead; 0 until OsReserveHeap.
uintptr_t g_MappedEnd = 0;

// Maps the pages of [start, end) in one call.
void Populate(uintptr_t start, uintptr_t end) {
  start &= ~(kPage - 1);
  if (end > start) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  }
}

}  // namespace

void OsReserveHeap(size_t bytes) {
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes * 4));
  constexpr int kMaxPieces = 64;
  void* pieces[kMaxPieces];
  int count = 0;
  for (size_t have = 0; have < bytes && count < kMaxPieces; have += kPiece) {
    pieces[count] = malloc(kPiece);
    if (pieces[count] == nullptr) break;
    uintptr_t start = reinterpret_cast<uintptr_t>(pieces[count]);
    Populate(start + kPage - 1, start + kPiece);
    ++count;
  }
  // Freed in reverse, the pieces join the heap's free top again.
  while (count > 0) free(pieces[--count]);
  g_MappedEnd = reinterpret_cast<uintptr_t>(sbrk(0));
}

#if TOVI_OWN_OPERATOR_NEW
namespace {

// Maps what the heap has grown by since the last call.
void MapHeapGrowth() {
  if (g_MappedEnd == 0) return;
  uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (end > g_MappedEnd) Populate(g_MappedEnd, end);
  g_MappedEnd = end;
}

}  // namespace

// The other forms of the standard library (arrays, nothrow) come here.
void* operator new(std::size_t size) {
  void* block = malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  // Only a block that ends past the mapped part can come from new heap.
  if (reinterpret_cast<uintptr_t>(block) + size > g_MappedEnd) MapHeapGrowth();
  return block;
}
#endif
