#include "platform/os_heap.h"

#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

#if TOVI_OWN_OPERATOR_NEW
namespace {

// The small blocks' region: [g_SmallStart, g_SmallEnd) reserved, pieces
// handed out up to g_SmallNext; all 0 until OsReserveHeap reserves it.
constexpr size_t kSmallStep = 16;
constexpr size_t kSmallSizes = kOsSmallBlock / kSmallStep;
constexpr size_t kSmallPiece = 4096;
constexpr size_t kSmallRegion = size_t{16} << 20;
// Pieces are mapped ahead kSmallMapStep bytes at a time, up to
// g_SmallMapped.
constexpr size_t kSmallMapStep = 32 * 1024;
uintptr_t g_SmallStart = 0;
uintptr_t g_SmallNext = 0;
uintptr_t g_SmallMapped = 0;
uintptr_t g_SmallEnd = 0;
// 1 while operator new takes small blocks from the region.
int g_SmallTaking = 0;

// Maps what the heap has grown by since the last call.
void MapHeapGrowth() {
  if (g_MappedEnd == 0) return;
  uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (end > g_MappedEnd) Populate(g_MappedEnd, end);
  g_MappedEnd = end;
}

// A freed small block: the next one of its size's list.
struct FreeBlock {
  FreeBlock* next;
};

FreeBlock* g_SmallFree[kSmallSizes];
// The part of each size's current piece not yet carved.
uintptr_t g_SmallCarve[kSmallSizes];
uintptr_t g_SmallCarveEnd[kSmallSizes];
// The size of each piece handed out (an index into the lists).
unsigned char g_PieceSize[kSmallRegion / kSmallPiece];

// A block of size index `index` ((index + 1) * 16 bytes), or null when the
// region has no piece left.
void* NewSmall(size_t index) {
  if (FreeBlock* block = g_SmallFree[index]) {
    g_SmallFree[index] = block->next;
    return block;
  }
  const size_t size = (index + 1) * kSmallStep;
  if (g_SmallCarveEnd[index] - g_SmallCarve[index] < size) {
    if (g_SmallEnd - g_SmallNext < kSmallPiece) {
      // A program that has used the region up runs long: the freed blocks
      // it would take from the lists have left the processor's caches, and
      // the system's allocator serves it better from here on.
      g_SmallTaking = 0;
      return nullptr;
    }
    const uintptr_t piece = g_SmallNext;
    g_SmallNext += kSmallPiece;
    if (g_SmallNext > g_SmallMapped) {
      const uintptr_t end = std::min(g_SmallMapped + kSmallMapStep, g_SmallEnd);
      Populate(g_SmallMapped, end);
      g_SmallMapped = end;
    }
    g_PieceSize[(piece - g_SmallStart) / kSmallPiece] =
        static_cast<unsigned char>(index);
    g_SmallCarve[index] = piece;
    g_SmallCarveEnd[index] = piece + kSmallPiece;
  }
  void* block = reinterpret_cast<void*>(g_SmallCarve[index]);
  g_SmallCarve[index] += size;
  return block;
}

// Reserves the small blocks' region once; without it every block comes
// from the system's allocator.
void ReserveSmallRegion() {
  if (g_SmallStart != 0) return;
  void* region = mmap(nullptr, kSmallRegion, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return;
  g_SmallStart = g_SmallNext = g_SmallMapped =
      reinterpret_cast<uintptr_t>(region);
  g_SmallEnd = g_SmallStart + kSmallRegion;
  g_SmallTaking = 1;
}

}  // namespace
#endif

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
#if TOVI_OWN_OPERATOR_NEW
  ReserveSmallRegion();
#endif
}

#if TOVI_OWN_OPERATOR_NEW
// The other forms of the standard library (arrays, nothrow) come here.
void* operator new(std::size_t size) {
  if (size <= kOsSmallBlock && g_SmallTaking) {
    void* block = NewSmall(size != 0 ? (size - 1) / kSmallStep : 0);
    if (block != nullptr) return block;
  }
  void* block = malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  // Only a block that ends past the mapped part can come from new heap.
  if (reinterpret_cast<uintptr_t>(block) + size > g_MappedEnd) MapHeapGrowth();
  return block;
}

// And their deletes (sized, arrays, nothrow) here.
void operator delete(void* block) noexcept {
  const uintptr_t at = reinterpret_cast<uintptr_t>(block);
  // Unsigned: below the region wraps round to a large offset.
  if (at - g_SmallStart < g_SmallNext - g_SmallStart) {
    const size_t index = g_PieceSize[(at - g_SmallStart) / kSmallPiece];
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = g_SmallFree[index];
    g_SmallFree[index] = freed;
    return;
  }
  free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  ::operator delete(block);
}
#endif
