// The kernel's random source (getrandom), for values that must not be
// guessed from the time or from earlier values (session ids).
//
// Answers an errno value (0 on success) and never throws.
#ifndef TOVI_PLATFORM_OS_RANDOM_H_
#define TOVI_PLATFORM_OS_RANDOM_H_

#include <cstddef>

// Fills `size` bytes at `out` from the kernel's random source, waiting
// (only at boot) until it is seeded; interrupted and short reads are
// retried. 0, or errno.
int OsReadRandom(void* out, size_t size);

#endif  // TOVI_PLATFORM_OS_RANDOM_H_
