/*
 * Runs the database maintenance commands as recursive walks: each walk lists a directory, handles
 * its files, then calls itself for the sub-directories. Results travel up as 1 or 0; a 0 does not
 * stop a walk, but an exception does. What a number cannot carry is kept in members: busy_ is
 * refilled by CheckAllDatabases and failed_path_ by BackupDatabases, so both are read after those
 * calls. A backup checks, copies into a staging directory and swaps the copy in by renames, in
 * that order. Backup and optimize write the maintenance file before touching a database.
 */
#include "framework/console_commands.h"

#include <cstdio>
#include <cstring>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "db/database_manager.h"
#include "framework/ja_texts.h"
#include "framework/system.h"

namespace {

// The staging directory of a backup, inside the backup directory. Database
// sub-directories never begin with '.', so it cannot meet one of them.
const char kStagingName[] = ".new";
// Where the entries of the previous backup step aside while the new ones
// take their places.
const char kAsideName[] = ".old";

// 1 for the sub-directories that the walks leave alone.
int IsSkippedDirectory(const char* name) {
  // The match is exact, case included, and applies at every depth because each recursion asks
  // again. Skipping "back" also keeps the backup from copying itself, since the staging directory
  // lies below the tree being copied.
  return strcmp(name, "dup") == 0 || strcmp(name, "org") == 0 ||
         strcmp(name, "back") == 0;
}

// 1 when the first `extension` in `file_name` ends it; `name` then holds
// the text before it.
int SplitExtension(const char* file_name, const char* extension,
                   CQString& name) {
  CQString file(file_name);
  // For "user.dbf" the position is 4 and 4 + 4 equals the length 8, so the name is "user". For
  // "a.dbf.dbf" the first match is at 1 and 1 + 4 is not 9, so the file is refused although it
  // ends in the extension. On 0 the caller's name keeps its old value.
  int at = file.Find(extension);
  if (at < 0 || at + static_cast<int>(strlen(extension)) != file.GetLength()) {
    return 0;
  }
  name = file.Left(at);
  return 1;
}

// A null report means a silent check, as the backup runs it; callers need no test of their own.
void WriteReport(CQStdioFile* report, const char* text) {
  if (report != nullptr) report->WriteString(text);
}

}  // namespace

// The system is borrowed, not owned: it is used without a null test by every command and has to
// outlive this object.
CQDatabaseCommands::CQDatabaseCommands(CQSystem* system) : system_(system) {}

CQDatabaseCommands::~CQDatabaseCommands() = default;

// Going through the controller sends console text to whatever output stream was set there, and to
// the debug log.
void CQDatabaseCommands::Print(const char* text) {
  system_->GetController().Write(text);
}

// Flushes the same stream that Print writes to. Without it a progress line could sit in the buffer
// during the long work that follows.
void CQDatabaseCommands::Flush() {
  fflush(system_->GetController().GetOutputStream());
}

// The commands' own results are dropped: 1 only says that the word was known, even when the
// command failed. An error raised by the backup passes through here to the caller.
int CQDatabaseCommands::Run(const char* word) {
  if (word == nullptr) return 0;
  if (CompareNoCaseSjis(word, "check") == 0) {
    RunCheckCommand();
  } else if (CompareNoCaseSjis(word, "backup") == 0) {
    RunBackupCommand();
  } else if (CompareNoCaseSjis(word, "optimize") == 0) {
    RunOptimizeCommand();
  } else {
    return 0;
  }
  return 1;
}

// ---- check ----

void CQDatabaseCommands::GetCheckFilePath(CQString& out) {
  // No slash is put between the two parts, so the executable directory has to end with its
  // separator.
  out.Format("%s%s", system_->GetExecutableDirectory(), "check.txt");
}

void CQDatabaseCommands::RunCheckCommand() {
  Print("Checking the database files.\r\n");
  Flush();
  CQString path;
  GetCheckFilePath(path);
  // Comes before the open, because creating a file does not create the directories above it.
  MakeDirectories(path.GetString(), 1);
  CQStdioFile report;
  if (!report.Open(path.GetString(),
                   CQFile::modeCreate | CQFile::modeReadWrite |
                       CQFile::shareExclusive | CQFile::typeBinary)) {
    Print("Opening the check file failed!\r\n");
    return;
  }
  CQString line;
  try {
    // If this raises an error, the summary at the end of the report is not written and the code
    // and text of the error are printed in place of the report's path.
    int sound = CheckAllDatabases(&report);
    // Means that the walk reached its end, not that all is well; damage and busy files are told by
    // the lines after it.
    Print("OK\r\n");
    if (!sound) {
      Print(kJaDatabaseDamagedSentence);
      Print("\r\n");
    }
    for (CQPosition pos = busy_.GetHeadPosition(); pos != nullptr;) {
      Print("BUSY ");
      Print(busy_.GetNext(pos)->GetString());
      Print("\r\n");
    }
    line.Format("%s %s", "Please look at", path.GetString());
  } catch (const CQException&) {
    // The caught object is not read: the code and the text come from the global g_Error.
    line.Format("ERROR(%d) %s", g_Error.GetCode(),
                g_Error.GetMessage().GetString());
  } catch (CQFileException* e) {
    line.Format("ERROR(%d) %s", e->GetCause(), e->GetPath().GetString());
    // File exceptions are thrown as pointers, so the handler that ends one has to delete it.
    delete e;
  }
  Print(line.GetString());
  Print("\r\n");
  // A failure to close is dropped here, so that it cannot leave the command as an error after the
  // outcome has been printed.
  try {
    report.Close();
  } catch (CQFileException* e) {
    delete e;
  }
}

// A null report only silences the check: broken sides are still restored and databases still
// deleted, so a backup can change the database tree before it copies.
int CQDatabaseCommands::CheckAllDatabases(CQStdioFile* report) {
  CQStringList broken;
  // The list is a member and would otherwise still hold the paths of an earlier run.
  busy_.DeleteAll();
  int sound = CheckDirectory(system_->GetDatabaseDirectory(), broken, report);
  if (report != nullptr) {
    CQString rule;
    for (int i = 0; i < 70; ++i) rule.AppendChar('-');
    rule.Append("\r\n");
    report->WriteString(rule.GetString());
    // Both tests are needed, because a busy database counts as sound in the result although it was
    // not checked.
    if (sound && busy_.IsEmpty()) {
      report->WriteString(kJaDatabasesAllSound);
      report->WriteString("\r\n");
    }
    if (!sound) WriteList(report, kJaDatabasesDamagedBelow, broken);
    if (!busy_.IsEmpty()) WriteList(report, kJaDatabasesBusyBelow, busy_);
  }
  return sound;
}

void CQDatabaseCommands::WriteList(CQStdioFile* report, const char* title,
                                   CQStringList& paths) {
  report->WriteString(title);
  report->WriteString("\r\n");
  for (CQPosition pos = paths.GetHeadPosition(); pos != nullptr;) {
    report->WriteString(paths.GetNext(pos)->GetString());
    report->WriteString("\r\n");
  }
}

int CQDatabaseCommands::CheckDirectory(const char* directory,
                                       CQStringList& broken,
                                       CQStdioFile* report) {
  CQStringList files;
  CQStringList directories;
  // The names are a snapshot taken before the first check, so files that a restore or deletion
  // adds or removes meanwhile do not change what the loop visits.
  ListDirectory(directory, files, directories);
  int sound = 1;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    const char* name = files.GetNext(pos)->GetString();
    // The result is only ever lowered, never set back to 1, so a sound file after a broken one
    // cannot hide it.
    if (!CheckDatabaseFile(directory, name, broken, report)) sound = 0;
  }
  if (!CheckSubdirectories(directory, directories, broken, report)) sound = 0;
  return sound;
}

int CQDatabaseCommands::CheckSubdirectories(const char* directory,
                                            CQStringList& names,
                                            CQStringList& broken,
                                            CQStdioFile* report) {
  int sound = 1;
  CQString path;
  for (CQPosition pos = names.GetHeadPosition(); pos != nullptr;) {
    const char* name = names.GetNext(pos)->GetString();
    if (IsSkippedDirectory(name)) continue;
    path.Format("%s/%s", directory, name);
    if (!CheckDirectory(path.GetString(), broken, report)) sound = 0;
  }
  return sound;
}

int CQDatabaseCommands::CheckDatabaseFile(const char* directory,
                                          const char* file_name,
                                          CQStringList& broken,
                                          CQStdioFile* report) {
  // Part files answer 1 before anything is written, so they do not show up in the report.
  if (strchr(file_name, '_') != nullptr) return 1;
  CQString name;
  int side;
  if (SplitExtension(file_name, ".dbf", name)) {
    // Side 0 is the main file and side 1 the mirror, which makes 1 - side the other one below.
    side = 0;
  } else if (strstr(file_name, ".dbf") == nullptr &&
             SplitExtension(file_name, ".dbb", name)) {
    side = 1;
  } else {
    // Also reached by a name such as "x.dbf.dbb": the first test fails because ".dbf" does not end
    // it, the second because it contains ".dbf".
    return 1;
  }
  CQString path;
  path.Format("%s/%s", directory, file_name);
  CQString line;
  if (report != nullptr) {
    line.Format("%s (%d %s)%s", path.GetString(),
                static_cast<int>(GetFileLength(path.GetString())), "bytes",
                "\r\n");
    report->WriteString(line.GetString());
  }
  CQDBManager* manager = system_->GetDBManager();
  DWORD status = 0;
  const char* message = "OK";
  // Stays 1 for a side that is sound, busy, restored or deleted. Only damage that is left in place
  // turns it to 0.
  int result = 1;
  DWORD other_status = 0;
  int checked =
      manager->CheckDatabase(directory, name.GetString(), side, &status);
  if (!checked && status == kDBStatusBusy) {
    // Held by a running request all the while: not known to be damaged.
    WriteReport(report, "BUSY\r\n");
    message = kJaDatabaseBusy;
    busy_.AddTail(path.GetString());
  } else if (!checked) {
    line.Format("%s(%d)%s", "ERROR", static_cast<int>(status), "\r\n");
    WriteReport(report, line.GetString());
    // The other side is tried only after this side failed for a reason other than busy. Its own
    // status is kept apart, because busy and broken lead to different ends: a deletion is
    // considered only when neither side passed and neither was held.
    if (manager->CheckDatabase(directory, name.GetString(), 1 - side,
                               &other_status)) {
      manager->RestoreDatabase(directory, name.GetString(), side);
      message = kJaDatabaseRestored;
    } else if (other_status == kDBStatusBusy) {
      // Which side is sound cannot be told while the other one is held.
      message = kJaDatabaseBusy;
      busy_.AddTail(path.GetString());
    } else if (CanDeleteBrokenDatabase(directory, name.GetString())) {
      manager->DeleteDatabase(directory, name.GetString());
      message = kJaDatabaseDeleted;
    } else {
      message = kJaDatabaseDamaged;
      broken.AddTail(path.GetString());
      result = 0;
    }
  }
  if (report != nullptr) {
    report->WriteString(message);
    report->WriteString("\r\n\r\n");
  }
  return result;
}

int CQDatabaseCommands::CanDeleteBrokenDatabase(const char* directory,
                                                const char* name) {
  return system_->CanDeleteBrokenDatabase(directory, name);
}

// ---- backup ----

void CQDatabaseCommands::GetBackupDirectory(CQString& out) {
  out.Format("%s/%s", system_->GetDatabaseDirectory(), "back");
}

void CQDatabaseCommands::NoteFailure(const char* path) {
  // The first failure wins. Callers further up may note a more general path after a deeper one,
  // and that must not replace the file where the trouble began.
  if (failed_path_.IsEmpty()) failed_path_.Assign(path);
}

int CQDatabaseCommands::RunBackupCommand() {
  Print("Backupping the database files.\r\n");
  Flush();
  // Written before the check, so that the state covers the check and the copy alike.
  system_->WriteMaintenanceFile(2, nullptr);
  int sound = 0;
  int copied = 0;
  try {
    sound = CheckAllDatabases(nullptr);
    // A database that stayed held is not known to be sound: no copy of it.
    if (!busy_.IsEmpty()) ThrowError(kErrDBBusy, busy_.GetHead());
    // The short circuit matters: with a damaged database no copy is started and the previous
    // backup stays untouched.
    copied = sound && BackupDatabases();
  } catch (...) {
    // An error raised on the way (a database that stays busy, a full
    // disk) must not leave the site off line.
    system_->DeleteMaintenanceFile();
    // Rethrows the same exception, so a file exception pointer is not deleted here; whoever
    // finally catches it owns it.
    throw;
  }
  if (!sound) {
    // Replaces state 2 and is left in place on return, unlike on the other ways out of this
    // command.
    system_->WriteMaintenanceFile(3, nullptr);
    Print(kJaDatabaseDamagedSentence);
    Print("\r\n");
    return 0;
  }
  if (!copied) {
    // The databases are sound and the previous backup is whole: the site
    // goes back on line, and the failure reaches the error log.
    system_->DeleteMaintenanceFile();
    ThrowError(kErrFileOperations, failed_path_.GetString());
  }
  system_->DeleteMaintenanceFile();
  Print("OK\r\n");
  return 1;
}

int CQDatabaseCommands::BackupDatabases() {
  failed_path_.Empty();
  CQString backup;
  GetBackupDirectory(backup);
  CQString staging;
  staging.Format("%s/%s", backup.GetString(), kStagingName);
  // A staging directory left by an interrupted run has to go first. Its old files would otherwise
  // be swapped in as part of the new backup.
  if (IsDirectory(staging.GetString()) &&
      !RemoveDirectoryTree(staging.GetString())) {
    NoteFailure(staging.GetString());
    return 0;
  }
  if (!CopyDatabaseTree(system_->GetDatabaseDirectory(), staging.GetString())) {
    RemoveDirectoryTree(staging.GetString());
    return 0;
  }
  // Reached only with a complete copy, so the previous backup is not touched while files are still
  // being copied.
  return ReplaceBackup(backup.GetString(), staging.GetString());
}

int CQDatabaseCommands::ReplaceBackup(const char* backup, const char* staging) {
  CQString aside;
  aside.Format("%s/%s", backup, kAsideName);
  // The recovery has to come first: entries stranded by an earlier failure go back into the
  // backup, and the aside directory then starts out empty for this run.
  if (!RecoverAside(backup) || !MakeDirectories(aside.GetString(), 0)) {
    NoteFailure(aside.GetString());
    return 0;
  }
  CQStringList names;
  CQStringList directories;
  ListDirectory(staging, names, directories);
  // Files and directories are handled alike from here on, because a rename moves a whole
  // sub-directory in one step.
  names.AddTailList(&directories);
  // Each entry of the previous backup steps aside and the new one takes its
  // place, by renames; when one fails, every entry goes back, so that a
  // failed backup leaves the previous one whole.
  int swapped = 0;
  // The counter rises only after a successful swap. If the third of three entries fails it is 2,
  // so the first two are undone; the failed one has already been put back by SwapInEntry.
  for (CQPosition pos = names.GetHeadPosition(); pos != nullptr; ++swapped) {
    if (!SwapInEntry(backup, staging, names.GetNext(pos)->GetString())) {
      UndoSwaps(backup, staging, names, swapped);
      // What stayed aside (a move back failed) is kept.
      RemoveDirectoryTree(staging);
      ListDirectory(aside.GetString(), names, directories);
      if (names.IsEmpty() && directories.IsEmpty()) {
        RemoveDirectoryTree(aside.GetString());
      }
      return 0;
    }
  }
  // Entries that only the previous backup had go, then the work
  // directories.
  CQStringList files;
  // The backup now holds the new entries, the two work directories and whatever only the previous
  // backup had. The loop removes just the last kind, such as the file of a database that no longer
  // exists.
  ListDirectory(backup, files, directories);
  files.AddTailList(&directories);
  int done = 1;
  CQString path;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    const char* name = files.GetNext(pos)->GetString();
    if (strcmp(name, kStagingName) == 0 || strcmp(name, kAsideName) == 0 ||
        names.Find(name, 0) != nullptr) {
      continue;
    }
    path.Format("%s/%s", backup, name);
    if (!(IsDirectory(path.GetString()) ? RemoveDirectoryTree(path.GetString())
                                        : RemoveFile(path.GetString()))) {
      NoteFailure(path.GetString());
      done = 0;
    }
  }
  // Until this point the replaced entries still exist; they are given up only after every new
  // entry is in place.
  RemoveDirectoryTree(aside.GetString());
  RemoveDirectoryTree(staging);
  return done;
}

int CQDatabaseCommands::RecoverAside(const char* backup) {
  CQString aside;
  aside.Format("%s/%s", backup, kAsideName);
  if (!IsDirectory(aside.GetString())) return 1;
  CQStringList names;
  CQStringList directories;
  ListDirectory(aside.GetString(), names, directories);
  names.AddTailList(&directories);
  CQString old, target;
  for (CQPosition pos = names.GetHeadPosition(); pos != nullptr;) {
    const char* name = names.GetNext(pos)->GetString();
    old.Format("%s/%s", aside.GetString(), name);
    target.Format("%s/%s", backup, name);
    // An entry goes back only where its place is empty. Where something stands there, the new
    // entry had taken over, and the one left aside is dropped with the directory below.
    if (!IsFile(target.GetString()) && !IsDirectory(target.GetString()) &&
        !MoveFileTo(old.GetString(), target.GetString(), 1)) {
      // Returns before the directory is removed, because the entry that could not be moved may be
      // the only copy left.
      return 0;
    }
  }
  return RemoveDirectoryTree(aside.GetString());
}

int CQDatabaseCommands::SwapInEntry(const char* backup, const char* staging,
                                    const char* name) {
  CQString fresh, target, old;
  fresh.Format("%s/%s", staging, name);
  target.Format("%s/%s", backup, name);
  old.Format("%s/%s/%s", backup, kAsideName, name);
  // False for a database that is new since the last backup: there is nothing to step aside and
  // nothing to put back.
  int had_old = IsFile(target.GetString()) || IsDirectory(target.GetString());
  if (had_old && !MoveFileTo(target.GetString(), old.GetString(), 1)) {
    NoteFailure(target.GetString());
    return 0;
  }
  if (!MoveFileTo(fresh.GetString(), target.GetString(), 1)) {
    // Undoes the first of the two renames, so that a failed entry does not leave a gap in the
    // backup.
    if (had_old) MoveFileTo(old.GetString(), target.GetString(), 1);
    NoteFailure(fresh.GetString());
    return 0;
  }
  return 1;
}

void CQDatabaseCommands::UndoSwaps(const char* backup, const char* staging,
                                   CQStringList& names, int count) {
  CQString fresh, target, old;
  CQPosition pos = names.GetHeadPosition();
  for (int i = 0; i < count && pos != nullptr; ++i) {
    const char* name = names.GetNext(pos)->GetString();
    fresh.Format("%s/%s", staging, name);
    target.Format("%s/%s", backup, name);
    old.Format("%s/%s/%s", backup, kAsideName, name);
    // The new entry has to leave first, since the old one needs its name. An entry without a
    // predecessor has nothing aside, and its place stays empty as before the swap.
    MoveFileTo(target.GetString(), fresh.GetString(), 1);
    if (IsFile(old.GetString()) || IsDirectory(old.GetString())) {
      MoveFileTo(old.GetString(), target.GetString(), 1);
    }
  }
}

int CQDatabaseCommands::CopyDatabaseTree(const char* source,
                                         const char* target) {
  CQStringList files;
  CQStringList directories;
  ListDirectory(source, files, directories);
  int done = 1;
  CQString name;
  CQString from;
  CQString to;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    const char* file = files.GetNext(pos)->GetString();
    // Takes main files only, but unlike the check and the optimiser does not skip names with a
    // "_": part files belong in the copy. Mirrors are left out.
    if (!SplitExtension(file, ".dbf", name)) continue;
    from.Format("%s/%s", source, file);
    to.Format("%s/%s", target, file);
    // The site is in maintenance: requests that still hold the file end
    // soon, so a held file is tried again as a database open would.
    int copied = 0;
    // The first try does not wait, so 1000 tries 10 ms apart sleep 999 times, just under ten
    // seconds for one held file.
    for (int attempt = 0; !copied && attempt < kDBOpenRetries; ++attempt) {
      if (attempt > 0) SleepMilliseconds(kDBOpenRetryMs);
      try {
        copied = CopyFileTo(from.GetString(), to.GetString(), 0);
      } catch (CQFileException* e) {
        delete e;
        // A file exception ends the tries for this file at once; only a plain 0 is tried again.
        break;
      }
      // A source that has disappeared will not come back by waiting, so it counts as failed
      // without the remaining tries.
      if (!IsFile(from.GetString())) break;
    }
    if (!copied) {
      NoteFailure(from.GetString());
      done = 0;
    }
  }
  for (CQPosition pos = directories.GetHeadPosition(); pos != nullptr;) {
    const char* sub = directories.GetNext(pos)->GetString();
    if (IsSkippedDirectory(sub)) continue;
    from.Format("%s/%s", source, sub);
    to.Format("%s/%s", target, sub);
    if (!CopyDatabaseTree(from.GetString(), to.GetString())) done = 0;
  }
  return done;
}

// ---- optimize ----

int CQDatabaseCommands::RunOptimizeCommand() {
  Print("Optimizing the database files.\r\n");
  Flush();
  // The handlers below end both kinds of error inside this function, so the removal after them is
  // reached in each of these cases.
  system_->WriteMaintenanceFile(4, nullptr);
  int done = 0;
  CQString kept;
  try {
    done = OptimizeDatabases(0);
  } catch (const CQException&) {
    // Stays empty when the walk merely returned 0. The console then shows a bare "ERROR", while a
    // raised error 117 gives "ERROR(117)".
    kept.Format("(%d)", g_Error.GetCode());
  } catch (CQFileException* e) {
    kept.Format("(%d)", e->GetCause());
    delete e;
  }
  system_->DeleteMaintenanceFile();
  if (done) {
    Print("OK\r\n");
    return 1;
  }
  Print("ERROR");
  Print(kept.GetString());
  Print("\r\n");
  return 0;
}

int CQDatabaseCommands::OptimizeDatabases(int flag) {
  return OptimizeDirectory(system_->GetDatabaseDirectory(), flag);
}

int CQDatabaseCommands::OptimizeDirectory(const char* directory, int flag) {
  CQStringList files;
  CQStringList directories;
  ListDirectory(directory, files, directories);
  int done = 1;
  CQString name;
  CQString line;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    const char* file = files.GetNext(pos)->GetString();
    // Only main files start a rebuild, so a database is not optimised again for its mirror or its
    // parts.
    if (strchr(file, '_') != nullptr || !SplitExtension(file, ".dbf", name)) {
      continue;
    }
    line.Format("%s/%s%s", directory, file, "\r\n");
    Print(line.GetString());
    // The name is pushed out before the rebuild starts, so the console shows which database is
    // being worked on.
    Flush();
    if (!system_->GetDBManager()->OptimizeDatabase(directory, name.GetString(),
                                                   flag)) {
      // The walk goes on with the next database; the failure is remembered for the final result.
      done = 0;
      Print("ERROR\r\n");
      Flush();
    }
  }
  CQString path;
  for (CQPosition pos = directories.GetHeadPosition(); pos != nullptr;) {
    const char* sub = directories.GetNext(pos)->GetString();
    if (IsSkippedDirectory(sub)) continue;
    path.Format("%s/%s", directory, sub);
    if (!OptimizeDirectory(path.GetString(), flag)) done = 0;
  }
  return done;
}
