// Thin POSIX layer for the process itself: its working directory, its
// environment and its reaction to a termination request.
//
// Every call that can fail answers an errno value (0 on success) and never
// throws.
#ifndef TOVI_PLATFORM_OS_PROCESS_H_
#define TOVI_PLATFORM_OS_PROCESS_H_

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

#endif  // TOVI_PLATFORM_OS_PROCESS_H_
