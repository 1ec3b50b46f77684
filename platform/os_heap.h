// The heap of a short-lived program (a CGI request): its pages mapped ahead.
//
// A page of heap that is first touched costs a page fault, several times
// more than mapping it ahead with the rest of a block (MADV_POPULATE_WRITE),
// and a page request touches hundreds of them. OsReserveHeap maps the first
// block at the start; from then on the program's operator new maps each
// part by which the allocator has grown the heap as soon as it sees it.
// Best effort: where the system cannot map ahead, pages fault in as before.
// Builds under the address sanitizer keep the sanitizer's operator new.
#ifndef TOVI_PLATFORM_OS_HEAP_H_
#define TOVI_PLATFORM_OS_HEAP_H_

#include <cstddef>

// Maps `bytes` of heap ahead, keeps the heap from shrinking (freed memory
// stays mapped for the next allocations), and starts mapping the heap's
// growth.
void OsReserveHeap(size_t bytes);

#endif  // TOVI_PLATFORM_OS_HEAP_H_
