// Process-wide start-up of the socket layer, and the local host name.
//
// Every user of sockets calls StartWinSock before and CleanupWinSock after;
// the layer is started on the first call (and a SIGPIPE from a peer that
// went away becomes a failing send instead of ending the process) and
// released when the use count drops back to 0.
#ifndef TOVI_BASE_SOCKET_STARTUP_H_
#define TOVI_BASE_SOCKET_STARTUP_H_

#include "base/qstring.h"

// Adds one use. On the first use (count 0 or below) the socket layer is
// started; when that fails the answer is 0 and the count stays, so a later
// call tries again. After the first successful start WinSockExitCleanup is
// registered to run at process exit. Answers 1.
int StartWinSock();

// Drops one use; when the count reaches 0 (or below) the layer is released.
void CleanupWinSock();

// At exit: releases the layer once when uses are still counted.
void WinSockExitCleanup();

// The current use count.
int GetWinSockUseCount();

// out := the official name of this host as the resolver knows it, or when
// it has none its first address in dotted form. 0 with out emptied when the
// host name or its resolution cannot be had.
int GetLocalHostName(CQString& out);

#endif  // TOVI_BASE_SOCKET_STARTUP_H_
