// Check, restore and optimise of a whole database (its main file and every
// part file). The operations are members of CQDatabase (db/database.h),
// defined in db/database_check.cc:
//
// Check(which)  reads one side (0 the ".dbf" files, 1 the ".dbb" mirrors)
//   without changing it: the header, then every live record of every id,
//   built and read into an object to prove it can be loaded. 1 sound; 0 with
//   the status (db/database_file.h). A live record whose part file of that side
//   is missing fails the check with status 17. A main, mirror or part file
//   held by another process gives 0 with status 18 (busy), which says
//   nothing of the file's state. Leaves the database closed with its
//   in-memory state dropped.
//
// Restore(which) rebuilds side `which` (main pair, then every part pair up
//   to the part of the highest id) from the other side, and removes a part
//   file one beyond that, which an interrupted commit may have begun. The
//   good side must carry commit flag 0. Errors are raised.
//
// Optimize(flag) copies the live image of every record, byte for byte, into
//   a fresh database in DIR/dup (ids keep their numbers, deleted ids stay
//   deleted, records are packed in id order) and swaps the files in; the
//   replaced main files go to DIR/org. With flag set DIR/org is removed at
//   the end. 1 when everything was swapped and DIR/dup removed, else 0. A
//   directory sync that fails (the copy's, the journal's, or one of the
//   swap's) raises kErrDBCommit (107) with the directory: from the journal
//   on, the journal stays and the next open finishes the swap.
//
// Optimise holds the source open for writing (exclusively) from the first
// read to the end of the swap, so no other process can commit in between.
// The swap is recoverable:
//   1. the new main, part and mirror files are complete and on the device
//      in DIR/dup, and the old main file is copied to DIR/org;
//   2. a journal DIR/dup/NAME.swp is written: from here on the swap is
//      finished forward, never undone;
//   3. the old main file gets commit flag 1, so that nobody opens the old
//      index against part files that may already be new;
//   4. each new part file (main side, then mirror) is renamed over the old
//      one (the old part main goes to DIR/org first), then the new main
//      mirror and last the new main file, each by an atomic rename, so the
//      main path never stands empty (an empty path would be re-created as a
//      new database);
//   5. the journal is removed.
// Every step is on the device (files synced, then their directory) before
// the next one begins: the journal before the old main file is flagged, the
// renames before the journal goes.
// A process that ends anywhere in 4 leaves the journal; the next Check, Restore
// or Optimize of the database (and FinishInterruptedOptimize) ends the swap
// before anything else. Until then the old main file refuses to open
// (kErrDBDamaged (109)), so a half-swapped database is never read.
#ifndef TOVI_DB_DATABASE_CHECK_H_
#define TOVI_DB_DATABASE_CHECK_H_

#include "base/types.h"

// Ends an optimise of database `name` in `directory` that stopped in its
// swap (a journal is left in DIR/dup). 1 when nothing was pending or the
// swap is now complete, 0 when a rename or a directory sync failed (the
// journal stays, so a later call tries again). Cheap when nothing is pending
// (one file test); callers may run it before opening a database.
int FinishInterruptedOptimize(const char* directory, const char* name);

// Test hook: when set, called after every step of an optimise's swap
// (journal written, old main flagged, each rename, journal removed) with
// the running count of such steps (from 1). A crash test ends the process
// from inside it. Null in normal runs.
typedef void (*CQOptimizeStepHook)(long step);
void SetOptimizeStepHook(CQOptimizeStepHook hook);

#endif  // TOVI_DB_DATABASE_CHECK_H_
