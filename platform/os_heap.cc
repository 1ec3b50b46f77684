#include "platform/os_heap.h"

#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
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

// The blocks' region: [g_RegionStart, g_RegionEnd) reserved, pieces handed
// out up to g_RegionNext; all 0 until OsReserveHeap reserves it.
constexpr size_t kRegion = size_t{16} << 20;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Pieces are mapped ahead kMapStep bytes at a time, up to g_RegionMapped.
constexpr size_t kMapStep = 32 * 1024;
uintptr_t g_RegionStart = 0;
uintptr_t g_RegionNext = 0;
uintptr_t g_RegionMapped = 0;
uintptr_t g_RegionEnd = 0;
// 1 while operator new takes blocks from the region.
int g_RegionTaking = 0;

// Size classes: up to 1 KiB in steps of 16 bytes (classes 0-63), carved
// from 4 KiB pieces; up to 8 KiB in steps of 1 KiB (64-70) and up to
// kOsRegionBlock in steps of 4 KiB (71-84), carved from 64 KiB pieces.
constexpr size_t kClasses = 85;
constexpr size_t kSmallPiece = 4096;
constexpr size_t kLargePiece = 64 * 1024;

size_t ClassOf(size_t size) {
  if (size <= 1024) return size != 0 ? (size - 1) / 16 : 0;
  if (size <= 8192) return 63 + (size - 1) / 1024;
  return 69 + (size - 1) / 4096;
}

size_t ClassSize(size_t index) {
  if (index < 64) return (index + 1) * 16;
  if (index < 71) return (index - 62) * 1024;
  return (index - 68) * 4096;
}

// Maps what the heap has grown by since the last call.
void MapHeapGrowth() {
  if (g_MappedEnd == 0) return;
  uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (end > g_MappedEnd) Populate(g_MappedEnd, end);
  g_MappedEnd = end;
}

// A freed block: the next one of its class's list.
struct FreeBlock {
  FreeBlock* next;
};

FreeBlock* g_Free[kClasses];
// The part of each class's current piece not yet carved.
uintptr_t g_Carve[kClasses];
uintptr_t g_CarveEnd[kClasses];
// The class of each 4 KiB page handed out.
unsigned char g_PageClass[kRegion / kPage];

// 1 when the page at `at` is mapped.
int IsMapped(uintptr_t at) {
  unsigned char mapped = 0;
  return mincore(reinterpret_cast<void*>(at), kPage, &mapped) == 0 &&
         (mapped & 1) != 0;
}

// Maps the next step of the region. Where the system gave the first step
// of a huge page the whole page, the rest of it needs no more steps.
void MapRegionAhead() {
  const uintptr_t from = g_RegionMapped;
  g_RegionMapped = std::min(from + kMapStep, g_RegionEnd);
  Populate(from, g_RegionMapped);
  if ((from & (kHugePage - 1)) == 0 && IsMapped(from + kHugePage - kPage)) {
    g_RegionMapped = std::min(from + kHugePage, g_RegionEnd);
  }
}

// A block of class `index`, or null when the region has no piece left.
void* NewBlock(size_t index) {
  if (FreeBlock* block = g_Free[index]) {
    g_Free[index] = block->next;
    return block;
  }
  const size_t size = ClassSize(index);
  if (g_CarveEnd[index] - g_Carve[index] < size) {
    const size_t piece_size = index < 64 ? kSmallPiece : kLargePiece;
    if (g_RegionEnd - g_RegionNext < piece_size) {
      // A program that has used the region up runs long: the freed blocks
      // it would take from the lists have left the processor's caches, and
      // the system's allocator serves it better from here on.
      g_RegionTaking = 0;
      return nullptr;
    }
    const uintptr_t piece = g_RegionNext;
    g_RegionNext += piece_size;
    while (g_RegionNext > g_RegionMapped) MapRegionAhead();
    const size_t first = (piece - g_RegionStart) / kPage;
    memset(g_PageClass + first, static_cast<int>(index), piece_size / kPage);
    g_Carve[index] = piece;
    g_CarveEnd[index] = piece + piece_size;
  }
  void* block = reinterpret_cast<void*>(g_Carve[index]);
  g_Carve[index] += size;
  return block;
}

// Reserves the blocks' region once; without it every block comes from the
// system's allocator.
void ReserveRegion() {
  if (g_RegionStart != 0) return;
  void* region = mmap(nullptr, kRegion + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return;
  // Aligned to a huge page, so that each 2 MiB of the region can come in
  // as one page where the system gives huge pages to a region that asks.
  const uintptr_t start =
      (reinterpret_cast<uintptr_t>(region) + kHugePage - 1) & ~(kHugePage - 1);
  madvise(reinterpret_cast<void*>(start), kRegion, MADV_HUGEPAGE);
  g_RegionStart = g_RegionNext = g_RegionMapped = start;
  g_RegionEnd = g_RegionStart + kRegion;
  g_RegionTaking = 1;
}

}  // namespace
#endif

void OsReserveHeap(size_t bytes) {
  if (bytes > 0) mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes * 4));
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
  ReserveRegion();
#endif
}

#if TOVI_OWN_OPERATOR_NEW
// The other forms of the standard library (arrays, nothrow) come here.
void* operator new(std::size_t size) {
  if (size <= kOsRegionBlock && g_RegionTaking) {
    void* block = NewBlock(ClassOf(size));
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
  if (at - g_RegionStart < g_RegionNext - g_RegionStart) {
    const size_t index = g_PageClass[(at - g_RegionStart) / kPage];
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = g_Free[index];
    g_Free[index] = freed;
    return;
  }
  free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  ::operator delete(block);
}
#endif
