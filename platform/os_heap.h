// The heap of a short-lived program (a CGI request): its pages mapped ahead
// and its blocks kept by size.
//
// A page of heap that is first touched costs a page fault, several times
// more than mapping it ahead with the rest of a block (MADV_POPULATE_WRITE),
// and a page request touches hundreds of them. OsReserveHeap maps the first
// block at the start; from then on the program's operator new maps each
// part by which the allocator has grown the heap as soon as it sees it.
//
// A page request also makes and frees tens of thousands of objects (loaded
// records, their values and names, index pages, page items). From
// OsReserveHeap on, operator new takes a block of up to kOsRegionBlock
// bytes from a region of 16 MiB reserved for them: each size class (steps
// of 16 bytes up to 1 KiB, of 1 KiB up to 8 KiB, of 4 KiB above) has a
// list of freed blocks and carves new ones from pieces of the region (4 KiB
// for the classes up to 1 KiB, 64 KiB above), mapped ahead as they are
// taken; operator delete puts a block of the region back on its class's
// list, any other block back to the system's allocator. The region asks
// for huge pages: where the system gives them, 2 MiB come in at once for
// less than a tenth of what mapping their small pages one by one costs. A
// program that uses the region up (the heaviest page takes a few MiB) runs
// long, and its freed blocks would have left the processor's caches by the
// time they are taken again: from then on every block comes from the
// system's allocator. When the region cannot be reserved, blocks come from
// the system's allocator from the start. Not for programs whose threads
// allocate (the products run one thread).
//
// Best effort: where the system cannot map ahead, pages fault in as before.
// Builds under the address sanitizer keep the sanitizer's operator new and
// delete.
#ifndef TOVI_PLATFORM_OS_HEAP_H_
#define TOVI_PLATFORM_OS_HEAP_H_

#include <cstddef>

// The largest block that operator new takes from the region.
constexpr size_t kOsRegionBlock = 64 * 1024;

// Maps `bytes` of heap ahead, keeps the heap from shrinking (freed memory
// stays mapped for the next allocations), starts mapping the heap's growth
// and reserves the small blocks' region. With 0 bytes nothing is mapped
// ahead and the heap shrinks as the C library sees fit. Call once, before
// other threads start.
void OsReserveHeap(size_t bytes);

#endif  // TOVI_PLATFORM_OS_HEAP_H_
