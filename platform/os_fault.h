// Test-only I/O fault injection. A test arms a fault, and from then on the
// platform file calls of the chosen kinds are counted: the n-th of them
// fails with the chosen errno, and with `sticky` every later one too (a
// disk that is full stays full). Disarmed, as in every normal run, the
// calls only test one flag.
//
// The calls and their kinds:
//   kOsIOWrite   OsWriteFile: a failing write stores the first half of its
//                bytes (a torn write), then answers the error;
//   kOsIOSync    OsSyncFile, OsSyncFileData, OsSyncDirectory;
//   kOsIORename  OsRenamePath: nothing is renamed;
//   kOsIOLength  OsTruncateFile: the length stays.
//
// A fake free-space figure (free_bytes, 0 for the real one) stands in for
// OsFreeDiskBytes while armed, so that the pages of a nearly full disk can
// be shown together with its failures.
//
// One process-wide plan; arming and the calls are meant for one thread.
#ifndef TOVI_PLATFORM_OS_FAULT_H_
#define TOVI_PLATFORM_OS_FAULT_H_

#include <cstdint>

enum OsIOKind : unsigned {
  kOsIOWrite = 1,
  kOsIOSync = 2,
  kOsIORename = 4,
  kOsIOLength = 8,
  kOsIOAll = 15,
};

struct OsFaultPlan {
  unsigned kinds = kOsIOAll;  // the calls that are counted
  long nth = 0;               // the first failing call (from 1); 0 none
  int error = 0;              // the errno it answers
  bool sticky = false;        // every later counted call fails too
  uint64_t free_bytes = 0;    // OsFreeDiskBytes while armed; 0 real
};

// Arms `plan` with the count at 0.
void OsArmFault(const OsFaultPlan& plan);
// Back to normal runs.
void OsDisarmFault();
// The counted calls since arming.
long OsFaultCallCount();
// 1 when a counted call has failed since arming.
int OsFaultFired();

// For platform/: counts a call of `kind`; answers the errno it must fail
// with, or 0 when it goes ahead.
int OsFaultOf(OsIOKind kind);
// For platform/: the fake free space, or 0.
uint64_t OsFaultFreeBytes();

#endif  // TOVI_PLATFORM_OS_FAULT_H_
