// Thin POSIX layer for the process itself: its working directory, its
// environment and its reaction to a termination request.
//
// Every call that can fail answers an errno value (0 on success) and never
// throws.
#ifndef TOVI_PLATFORM_OS_PROCESS_H_
#define TOVI_PLATFORM_OS_PROCESS_H_

#include <cstddef>
#include <string>

// The working directory of the process (getcwd) into *out. 0, or errno with
// *out emptied.
int OsCurrentDirectory(std::string* out);

// Sets the environment variable `name` to `value` for this process and the
// programs it starts, replacing an earlier value (setenv). 0 or errno.
int OsSetEnvironment(const char* name, const char* value);

// Ignores SIGTERM for the rest of the process's life, so that a request to
// end it can no longer cut short work that has begun (a commit).
void OsIgnoreTerminationSignal();

// Maps `bytes` of heap ahead, a few calls of MADV_POPULATE_WRITE, and keeps
// the heap from shrinking, so that the allocations of a short run (a CGI request)
// land on pages that are already mapped instead of faulting each page in on
// first touch, which costs several times more per page. Best effort: where
// the system cannot populate ahead, the pages fault in as before.
void OsReserveHeap(size_t bytes);

#endif  // TOVI_PLATFORM_OS_PROCESS_H_
