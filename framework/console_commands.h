// CQDatabaseCommands: the framework's database console commands "check",
// "backup" and "optimize", and the database tree walks behind them, which
// the product's daily task uses as well.
//
// A system's RunConsoleCommand hands the command word to Run; the commands
// work on the system's database directory through its database manager and
// write their progress to the console through its controller. Run-loop
// rules apply: an error raised here reaches Run, which prints "ERROR",
// appends the day's error log line and commits nothing.
//
// The walks visit the database directory and every sub-directory except
// "dup", "org" and "back" (the optimiser's work directories and the
// backup). A main file ends in ".dbf", its mirror in ".dbb"; names with a
// "_" are part files, checked and optimised with their database.
//
// check     Checks both sides of every database, restores a broken side
//           from a sound other side, deletes a database broken on both
//           sides where CanDeleteBrokenDatabase allows it, and writes the
//           report "check.txt" beside the program. Errors raised during the
//           check are printed ("ERROR(code) text"), not raised. A database
//           that another process (a running request) holds is waited for
//           as an open would (CQDBManager::CheckDatabase); one that stays
//           held is busy: never damage, so nothing is restored or deleted;
//           the report says "BUSY" and lists it at the end, the console
//           prints "BUSY <path>" after "OK". The program's exit status
//           stays 0, as for every console outcome (damage included): the
//           printed lines and the report tell it.
// backup    Maintenance state 2 while it runs; stops with state 3 when the
//           check finds a database broken on both sides (any other failure
//           takes the site back on line; a database that stayed busy
//           raises kErrDBBusy (117) with its path). Copies the main
//           files into "<db>/back". The copy is made in "<db>/back/.new"
//           first; the previous backup is replaced only once every copy
//           succeeded, so a failed backup leaves the previous one whole:
//           its entries step aside into "<db>/back/.old" while the new ones
//           are moved in, and go back when a move fails (a move back that
//           fails too leaves the entry there; the next backup puts it back
//           first). A failed copy raises kErrFileOperations (2) (text: the
//           first file that failed). A database file that a running request
//           holds is tried again, as a database open would (1000 times,
//           10 ms apart): the maintenance state keeps new requests out.
// optimize  Maintenance state 4 while it runs; rebuilds every database
//           compactly; prints "OK", or "ERROR" with the code of a raised
//           error; always removes the maintenance file.
#ifndef TOVI_FRAMEWORK_CONSOLE_COMMANDS_H_
#define TOVI_FRAMEWORK_CONSOLE_COMMANDS_H_

#include "base/qstring.h"
#include "base/stdio_file.h"
#include "base/string_list.h"

class CQSystem;

class CQDatabaseCommands {
 public:
  explicit CQDatabaseCommands(CQSystem* system);
  CQDatabaseCommands(const CQDatabaseCommands&) = delete;
  CQDatabaseCommands& operator=(const CQDatabaseCommands&) = delete;
  virtual ~CQDatabaseCommands();

  // Runs "check", "backup" or "optimize" (ASCII case ignored); 1 when the
  // word was one of them, 0 (nothing done) for any other word or null.
  virtual int Run(const char* word);

  // The check command and its report "<exe dir>check.txt".
  virtual void RunCheckCommand();
  virtual void GetCheckFilePath(CQString& out);
  // Checks the whole database tree; with a report, a summary at its end.
  // 1 when every database is sound, was repaired or stayed busy (see
  // GetBusyDatabases); 0 when one stays broken.
  virtual int CheckAllDatabases(CQStdioFile* report);
  // Every file of `directory`, then its sub-directories; 1 when all sound
  // or repaired. Paths of databases that stay broken go to `broken`.
  virtual int CheckDirectory(const char* directory, CQStringList& broken,
                             CQStdioFile* report);
  virtual int CheckSubdirectories(const char* directory, CQStringList& names,
                                  CQStringList& broken, CQStdioFile* report);
  // Checks one side of a database (the side the file name shows); other
  // files answer 1 untouched. A database that stays busy answers 1 and is
  // added to the busy list, untouched.
  virtual int CheckDatabaseFile(const char* directory, const char* file_name,
                                CQStringList& broken, CQStdioFile* report);
  // Whether a database broken on both sides may be deleted: the system's
  // CanDeleteBrokenDatabase decides.
  virtual int CanDeleteBrokenDatabase(const char* directory, const char* name);

  // The backup command: 1 done, 0 when the check found a broken database.
  virtual int RunBackupCommand();
  // Copies the main files of the tree below `source` into `target`; 1
  // when every copy succeeded (the rest is copied after a failure).
  virtual int CopyDatabaseTree(const char* source, const char* target);
  // A complete new backup in the backup directory; 1 done, 0 when a copy
  // failed (the previous backup is kept).
  virtual int BackupDatabases();
  virtual void GetBackupDirectory(CQString& out);

  // The optimize command: 1 done, 0 failed.
  virtual int RunOptimizeCommand();
  // Rebuilds every database below `directory` (`flag` goes to the
  // optimiser unchanged); 1 when all succeeded.
  virtual int OptimizeDirectory(const char* directory, int flag);
  virtual int OptimizeDatabases(int flag);

  // The first file a failed backup could not copy (empty otherwise).
  const char* GetFailedPath() const { return failed_path_.GetString(); }
  // The files of the databases that the last CheckAllDatabases found held
  // by another process all the while it waited (not checked).
  CQStringList& GetBusyDatabases() { return busy_; }

 protected:
  CQSystem* system() { return system_; }
  // Writes to the console; Flush pushes it out at once.
  void Print(const char* text);
  void Flush();

 private:
  // Moves the finished copy in `staging` over the old backup in `backup`;
  // 0 (the old backup whole, as far as renames back succeed) when a move
  // fails.
  int ReplaceBackup(const char* backup, const char* staging);
  // Puts back what a failed replacement left aside where nothing took its
  // place, then removes the aside directory: 0 when that fails.
  int RecoverAside(const char* backup);
  // Moves the entry `name` of the old backup aside and the new one into
  // its place; 0 (nothing changed) when a move fails.
  int SwapInEntry(const char* backup, const char* staging, const char* name);
  // Takes back the first `count` swaps of `names`.
  void UndoSwaps(const char* backup, const char* staging, CQStringList& names,
                 int count);
  void NoteFailure(const char* path);
  // A title line and a line for each path, into the check report.
  static void WriteList(CQStdioFile* report, const char* title,
                        CQStringList& paths);

  CQSystem* system_;
  CQString failed_path_;
  CQStringList busy_;
};

#endif  // TOVI_FRAMEWORK_CONSOLE_COMMANDS_H_
