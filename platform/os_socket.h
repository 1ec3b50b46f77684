// Thin POSIX layer under the socket start-up helpers.
#ifndef TOVI_PLATFORM_OS_SOCKET_H_
#define TOVI_PLATFORM_OS_SOCKET_H_

#include <string>

// Prepares the process for sockets: a peer that closes its end must show up
// as a failing send, not as SIGPIPE ending the process, so SIGPIPE is ignored
// from here on. BSD sockets need no further start; answers 1.
int OsSocketStartup();

// Counterpart of OsSocketStartup. SIGPIPE stays ignored: a socket that some
// caller still holds may be written to after the last release.
void OsSocketCleanup();

// The local host name (gethostname, at most 1024 bytes) resolved through the
// resolver: its canonical name, or when it has none its first address in
// dotted form. Answers 0 with *out emptied when either step fails.
int OsLocalHostName(std::string* out);

#endif  // TOVI_PLATFORM_OS_SOCKET_H_
