// CQDBManager: the open databases of a run, one per directory and name.
//
// A database is found by its directory (every '\' taken as '/', compared byte
// for byte) and its name (ASCII letters in either case). It is opened on first
// use in the mode asked (1 read, 2 write); a database open for reading is
// closed and reopened for writing when a writer asks (every object obtained
// from it before is then invalid). A database that another process holds is
// tried 1000 times 10 ms apart, then kErrDBBusy (117) (detail: the main path);
// every other open failure raises its own error at once.
//
// The manager owns its creator (passed to every database it makes) and its
// databases. CommitAll and CloseAll(1) end a run; after a failure only
// CloseAll(1). The maintenance operations (create, delete, check, restore,
// optimise) work on a temporary database object and close the run's own
// object of that database first where they change files.
#ifndef TOVI_DB_DATABASE_MANAGER_H_
#define TOVI_DB_DATABASE_MANAGER_H_

#include "base/ptr_list.h"
#include "db/database.h"
#include "db/object_creator.h"

// Attempts and pause of OpenWithRetry.
constexpr int kDBOpenRetries = 1000;
constexpr DWORD kDBOpenRetryMs = 10;

class CQDBManager {
 public:
  // Takes over `creator`.
  explicit CQDBManager(CQDBObjectCreator* creator);
  CQDBManager(const CQDBManager&) = delete;
  CQDBManager& operator=(const CQDBManager&) = delete;
  // Deletes the creator, then closes (with discard) and deletes every
  // database.
  virtual ~CQDBManager();

  // Commit of every database with changes, all together: their changes
  // are serialised first (a failure there writes nothing), then each step
  // of the commit runs for all of them before one shared sync (see
  // CQDBFile::CommitTogether). A database that fails while it is written
  // is left as a crash would leave it; the others finish, and then the
  // first failure is raised.
  virtual void CommitAll();
  // Close(discard) of every database; with discard the list is emptied and
  // the databases deleted.
  virtual void CloseAll(int discard);
  // Creates the database files with these sizes (Create): 1/0. The database
  // is not opened.
  virtual int CreateDatabase(const char* directory, const char* name,
                             DWORD unit_size, DWORD block_size,
                             DWORD index_unit_size, DWORD part_unit_size);
  // CloseDatabase with discard, then Delete: 1/0.
  virtual int DeleteDatabase(const char* directory, const char* name);
  // Close(discard); with discard the database leaves the list and is
  // deleted. 1 when it was in the list, else 0.
  virtual int CloseDatabase(const char* directory, const char* name,
                            int discard);
  // CloseDatabase with discard, then Optimize(flag): 1/0.
  virtual int OptimizeDatabase(const char* directory, const char* name,
                               int flag);
  // Check(which) on the run's own object (left closed) or a temporary one,
  // tried again while the database is busy (status 18: another process
  // holds it), as often and as far apart as an open. 1 sound; else 0 and
  // *status (when given) receives the status: 18 when it stayed busy, which
  // tells nothing of its state.
  // A busy database is never damage: callers must not repair it.
  virtual int CheckDatabase(const char* directory, const char* name, int which,
                            DWORD* status);
  // CloseDatabase with discard, then Restore(which). Errors are raised.
  virtual void RestoreDatabase(const char* directory, const char* name,
                               int which);
  // The root record (id 1) of the database, opened as needed.
  virtual CQObject* OpenRoot(const char* directory, const char* name, int mode,
                             DWORD unit_size);
  virtual CQObject* GetObject(const char* directory, const char* name, DWORD id,
                              int mode, DWORD unit_size);
  virtual DWORD GetLastID(const char* directory, const char* name, int mode,
                          DWORD unit_size);
  // The list position of the database, or null.
  virtual CQPosition FindEntry(const char* directory, const char* name);
  // The database of the list (open or closed), or null.
  virtual CQDatabase* FindDatabase(const char* directory, const char* name);
  // SetUnitSize, finishes an optimise of the database that stopped in its swap,
  // then up to 1000 attempts (SetBusyRetries) of Open(mode) 10 ms apart;
  // kErrDBBusy (117) after the last.
  virtual void OpenWithRetry(CQDatabase* database, int mode, DWORD unit_size);
  // The database from the list (added when missing); opened when closed. An
  // open database is answered as it is, in whatever mode.
  virtual CQDatabase* OpenDatabase(const char* directory, const char* name,
                                   int mode, DWORD unit_size);

  CQDBObjectCreator* GetCreator() { return creator_; }
  // The attempts of OpenWithRetry and CheckDatabase (kDBOpenRetries until
  // set; at least 1), kDBOpenRetryMs apart: how long a database that
  // another process holds is waited for.
  void SetBusyRetries(int retries) {
    busy_retries_ = retries < 1 ? 1 : retries;
  }

 private:
  // FindEntry of a directory with '/' separators.
  CQPosition FindConverted(const char* directory, const char* name);
  // The database open in a mode that serves `mode` (steps of OpenRoot).
  CQDatabase* Prepare(const char* directory, const char* name, int mode,
                      DWORD unit_size);

  CQPtrList<CQDatabase> databases_;
  // The position FindEntry found last (null after a database left the
  // list).
  CQPosition last_found_ = nullptr;
  CQDBObjectCreator* creator_;
  int busy_retries_ = kDBOpenRetries;
};

#endif  // TOVI_DB_DATABASE_MANAGER_H_
