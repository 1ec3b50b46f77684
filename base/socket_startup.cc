/*
 * Counts the uses of the socket layer in one process-wide number, so that only the step up from 0
 * starts it and the fall back to 0 releases it; asking for the host name leaves the count alone.
 */
#include "base/socket_startup.h"

#include <stdlib.h>

#include <string>

#include "platform/os_socket.h"

namespace {

int g_use_count = 0;
bool g_exit_cleanup_registered = false;

}  // namespace

int StartWinSock() {
  if (g_use_count <= 0) {
    if (!OsSocketStartup()) return 0;
    g_use_count = 0;
    if (!g_exit_cleanup_registered) {
      // Registered once per process, since atexit runs a function once for each registration.
      atexit(WinSockExitCleanup);
      g_exit_cleanup_registered = true;
    }
  }
  ++g_use_count;
  return 1;
}

void CleanupWinSock() {
  if (--g_use_count <= 0) {
    g_use_count = 0;
    OsSocketCleanup();
  }
}

void WinSockExitCleanup() {
  if (g_use_count > 0) {
    g_use_count = 0;
    OsSocketCleanup();
  }
}

int GetWinSockUseCount() { return g_use_count; }

int GetLocalHostName(CQString& out) {
  std::string name;
  int ok = OsLocalHostName(&name);
  out.Assign(ok ? name.c_str() : "");
  return ok;
}
