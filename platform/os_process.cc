/*
 * Wraps getcwd, setenv and signal as errno-style calls; the path that getcwd allocates is copied
 * into the string and then freed here.
 */
#include "platform/os_process.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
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
