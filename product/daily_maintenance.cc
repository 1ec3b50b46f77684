/*
 * Carries out one maintenance run over the databases, logging each step and keeping a state file
 * up to date. Run calls the steps in order: the room check, Check and Backup can end it, and they
 * set g_Error's message through Refuse. Check and Backup also close the log and settle the state
 * file themselves before they refuse. Optimize and RepairReportMap come after the backup and go
 * through Attempt, which turns a failure into a log line and a printed message.
 */
#include "product/daily_maintenance.h"

#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "product/tovi_system.h"

CQDailyMaintenance::CQDailyMaintenance(CQToviSystem* system)
    : system_(system), commands_(system) {}

CQDailyMaintenance::~CQDailyMaintenance() { CloseLog(); }

int CQDailyMaintenance::Run() {
  // Done before anything is measured, checked or copied, so that the files on disk hold what this
  // process has written.
  system_->FlushAllDatabases();
  system_->CloseAllDatabases();
  system_->CommitFileOperations();
  if (!HasRoom()) {
    // This state is left standing: the run ends here without removing it.
    system_->WriteMaintenanceFile(5, nullptr);
    return 0;
  }
  system_->WriteMaintenanceFile(2, nullptr);
  system_->GetBackupLogPath(log_path_);
  MakeDirectories(log_path_.GetString(), 1);
  log_.Open(log_path_.GetString(), CQFile::modeCreate | CQFile::modeWrite |
                                       CQFile::shareDenyWrite |
                                       CQFile::typeText);
  CQDateTime now(system_->GetStartTime());
  CQString line;
  line.Format("%d/%d/%d %d:%02d", now.year, now.month, now.day, now.hour,
              now.minute);
  Line(line.GetString());
  try {
    // Whichever step refused has already closed the log and left or removed the state, so nothing
    // remains to be done here.
    if (!Check() || !Backup()) return 0;
  } catch (...) {
    Line("ERROR");
    CloseLog();
    system_->DeleteMaintenanceFile();
    throw;
  }
  // Outside the try block above: the backup exists by now, and neither step's result changes the
  // answer 1.
  Optimize();
  RepairReportMap();
  CloseLog();
  system_->DeleteMaintenanceFile();
  return 1;
}

int CQDailyMaintenance::HasRoom() {
  // A free space of 0 counts as unknown and lets the run go on. With 299 bytes free and 100 of
  // files, 299 / 3 gives 99 and the run is refused; with 300 it goes on.
  const UINT64 free_space = system_->GetFreeSpace();
  const UINT64 size = GetDirectorySize(system_->GetDatabaseDirectory());
  // free < 3 * size, without overflow.
  if (!system_->GetDiskCheck() || free_space == 0 || free_space / 3 >= size) {
    return 1;
  }
  CQString reason;
  reason.Format("%llu bytes free for %llu bytes of database files",
                static_cast<unsigned long long>(free_space),
                static_cast<unsigned long long>(size));
  return Refuse(reason.GetString());
}

int CQDailyMaintenance::Check() {
  Line("Checking the database files.");
  // A log that did not open is passed as null, so the check runs without its report.
  if (!commands_.CheckAllDatabases(log_.IsOpen() ? &log_ : nullptr)) {
    // Not removed on this path, unlike the busy case below, so the state keeps telling of the
    // broken database.
    system_->WriteMaintenanceFile(3, nullptr);
    Line("ERROR");
    CloseLog();
    CQString reason;
    reason.Format("a database file is broken (%s)", log_path_.GetString());
    return Refuse(reason.GetString());
  }
  // Asked only after the check has passed: a broken file is reported ahead of a busy one.
  if (const char* busy = commands_.GetBusyDatabases().GetHead()) {
    // Held by a request all the while: not known to be sound, not damaged.
    Line("BUSY");
    CloseLog();
    system_->DeleteMaintenanceFile();
    CQString reason;
    reason.Format("a database file stayed busy (%s)", busy);
    return Refuse(reason.GetString());
  }
  Line("OK");
  return 1;
}

int CQDailyMaintenance::Backup() {
  Line("Backupping the database files.");
  if (!commands_.BackupDatabases()) {
    Line("ERROR");
    CloseLog();
    system_->DeleteMaintenanceFile();
    CQString reason;
    reason.Format("the backup failed at %s", commands_.GetFailedPath());
    return Refuse(reason.GetString());
  }
  Line("OK");
  return 1;
}

void CQDailyMaintenance::Optimize() {
  Line("Optimizing the database files.");
  // The result is dropped on purpose: Attempt has noted a failure, and the report maps are
  // repaired all the same.
  Attempt("the optimisation", [&] { return commands_.OptimizeDatabases(0); });
}

void CQDailyMaintenance::RepairReportMap() {
  CQReportLogic* reports = system_->GetReportApp()->GetReportLogic();
  const int repaired = Attempt("the report map repair", [&] {
    const int done = reports->FixReportMap(log_.IsOpen() ? &log_ : nullptr, 0);
    // The commit is part of the step, so an error while flushing also counts as a failed repair.
    if (done) system_->FlushAllDatabases();
    return done;
  });
  // A repair that stopped halfway stores nothing more.
  if (!repaired) system_->CloseAllDatabases();
}

int CQDailyMaintenance::Attempt(const char* what,
                                const std::function<int()>& step) {
  int done = 0;
  // The code for a step that answers 0 without raising anything; the text then stays empty.
  int code = kErrPeriodicTask;
  CQString text;
  try {
    done = step();
  } catch (const CQException&) {
    // A CQException is caught for its type alone; its code and message are read from g_Error.
    code = g_Error.GetCode();
    text = g_Error.GetMessage();
  } catch (CQFileException* e) {
    code = kErrFileOpen;
    // The path is copied before the exception object that holds it is deleted.
    text = e->GetPath();
    delete e;
  }
  Line(done ? "OK" : "ERROR");
  if (!done) NoteFailure(code, what, text.GetString());
  return done;
}

void CQDailyMaintenance::Line(const char* text) {
  // Lets the steps log without asking whether the file could be opened.
  if (!log_.IsOpen()) return;
  log_.WriteString(text);
  log_.WriteString("\r\n");
}

void CQDailyMaintenance::CloseLog() {
  // Also runs from the destructor, where an escaping exception would end the program, so an error
  // in closing is dropped.
  try {
    log_.Close();
  } catch (CQFileException* e) {
    delete e;
  }
}

int CQDailyMaintenance::Refuse(const char* reason) {
  g_Error.SetMessage(reason);
  // Answering 0 lets a step end with `return Refuse(...)`.
  return 0;
}

void CQDailyMaintenance::NoteFailure(int code, const char* what,
                                     const char* text) {
  // Marks the run as failed while Run still answers 1.
  system_->SetConsoleFailed();
  CQString line;
  line.Format("%s failed (%s) %s", what, log_path_.GetString(), text);
  system_->PrintFailure(code, line.GetString());
}
