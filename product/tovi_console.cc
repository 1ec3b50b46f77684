// CQToviSystem: the console words of the main program and the keys of
// "set" (product/tovi_system.h).
#include <cstdio>
#include <cstdlib>

#include "apps/project/project_app_base.h"
#include "apps/project/project_logic.h"
#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "apps/schedule/schedule_app_base.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "base/stdio_file.h"
#include "db/btree_interfaces.h"
#include "framework/console_commands.h"
#include "product/tovi_system.h"

namespace {

// The database commands of the framework, keeping what the check found.
class CQConsoleDatabaseCommands : public CQDatabaseCommands {
 public:
  using CQDatabaseCommands::CQDatabaseCommands;

  // 1 once a check found every database sound (or repaired).
  int IsSound() const { return sound_; }

  // Overrides the framework's check to keep its answer. RunDatabaseCommand takes the outcome of
  // "check" from IsSound(), not from RunCheckCommand.
  int CheckAllDatabases(CQStdioFile* report) override {
    // Cleared first, so that a check that ends in an exception leaves "not sound" rather than an
    // earlier answer.
    sound_ = 0;
    sound_ = CQDatabaseCommands::CheckAllDatabases(report);
    return sound_;
  }

 private:
  // Starts at 0: a run in which the check was never reached counts as failed.
  int sound_ = 0;
};

// One console run: the system, the arguments, the output.
class CQConsoleRun {
 public:
  // Keeps the pointers it is given without copying, so the system and argv must outlive the run.
  CQConsoleRun(CQToviSystem* system, int argc, char** argv)
      : system_(system), argc_(argc), argv_(argv) {}

  // Argument `n` after the program name (1 is the word), or null.
  const char* Arg(int n) const { return n < argc_ ? argv_[n] : nullptr; }
  // The same, kErrBadValue (405) when it is missing.
  const char* RequireArg(int n) const {
    const char* arg = Arg(n);
    if (arg == nullptr) ThrowError(kErrBadValue);
    return arg;
  }
  // Argument `n` read as a decimal number (0 when missing or not one).
  long Number(int n) const {
    const char* arg = Arg(n);
    // atol reads leading digits: "12abc" gives 12, "abc" gives 0.
    return arg != nullptr ? atol(arg) : 0;
  }
  // A missing id raises kErrBadValue, but text without digits passes as 0. Whether the id exists
  // is for the caller to find out, as RequireUser does.
  DWORD RequireId(int n) const {
    return static_cast<DWORD>(atol(RequireArg(n)));
  }
  // Argument `n` as eight digits YYYYMMDD; unset (-1) otherwise.
  CQDate Date(int n) const {
    CQDate date;
    ParseYmdText(&date, Arg(n));
    return date;
  }
  // `file` opened as the log of argument 2 (null without one); kErrFileOpen
  // (3) with the path when it cannot be.
  CQStdioFile* OpenLog(CQStdioFile& file) const {
    const char* path = Arg(2);
    if (path == nullptr) return nullptr;
    // modeCreate makes the file but not the folders above it, so these come first.
    MakeDirectories(path, 1);
    // An existing log is emptied, and other processes cannot write to it while it is open.
    if (!file.Open(path, CQFile::modeCreate | CQFile::modeWrite |
                             CQFile::shareDenyWrite | CQFile::typeText)) {
      ThrowError(kErrFileOpen, path);
    }
    // The result points at the caller's own object, so `file` has to live as long as the log is
    // used.
    return &file;
  }
  // A command with the log of argument 2: 401 when it answers 0.
  template <typename Command>
  void WithLog(Command command) const {
    // `file` is declared here so that it outlives the command. Without argument 2 it stays
    // unopened and the command gets a null log.
    CQStdioFile file;
    CQStdioFile* log = OpenLog(file);
    int done = command(log);
    // Closed before the answer is judged, so that the log is complete on disk even when the
    // command failed and the error is raised.
    file.Close();
    if (!done) ThrowError(kErrRecordUnavailable);
  }
  // Called after the work is done: a command that raises an error never reaches it, so "OK" in the
  // output means success.
  void Ok() const { system_->GetController().Write("OK\r\n"); }

  CQToviSystem* system() const { return system_; }
  // This and the next three need no null check on the application, since the Get...App methods
  // raise kErrNoObject for one that is not registered.
  CQReportLogic* report() const {
    return system_->GetReportApp()->GetReportLogic();
  }
  CQScheduleLogic* schedule() const {
    return system_->GetScheduleApp()->GetScheduleLogic();
  }
  CQProjectLogic* project() const {
    return system_->GetProjectApp()->GetProjectLogic();
  }
  CQSystemLogic* site() const {
    return system_->GetSystemApp()->GetSystemLogic();
  }

 private:
  CQToviSystem* system_;
  int argc_;
  char** argv_;
};

// ---- set ----

// One key of "set": how the value (null when absent) is stored.
struct CQSetKey {
  const char* key;
  // A plain function pointer, so the lambdas of the table cannot capture anything; what they need
  // comes in through `run`.
  void (*store)(const CQConsoleRun& run, const char* value);
};

// Absent and non-numeric values both become 0. Keys for which absent means something else test for
// null themselves, as "_rireki" does.
long NumberOf(const char* value) { return value != nullptr ? atol(value) : 0; }

// Searched from the top by RunSet, ignoring case. Text keys hand a null value on to their setter
// unchanged; number keys go through NumberOf, so "set _custom" without a value stores 0.
const CQSetKey kSetKeys[] = {
    {"_custom",
     [](const CQConsoleRun& run, const char* value) {
       run.site()->SetCustomNo(static_cast<int>(NumberOf(value)));
     }},
    {"_pname", [](const CQConsoleRun& run,
                  const char* value) { run.site()->SetProductName(value); }},
    {"_kouji", [](const CQConsoleRun& run,
                  const char* value) { run.site()->SetProjectName(value); }},
    {"_kouji_item",
     [](const CQConsoleRun& run, const char* value) {
       run.site()->SetProjectItemName(value);
     }},
    {"_kousyu", [](const CQConsoleRun& run,
                   const char* value) { run.report()->SetTypeName(value); }},
    {"_benefit",
     [](const CQConsoleRun& run, const char* value) {
       run.report()->SetBenefitName(value);
     }},
    {"_title", [](const CQConsoleRun& run,
                  const char* value) { run.site()->SetTitleName(value); }},
    {"_cloud",
     [](const CQConsoleRun& run, const char* value) {
       run.site()->SetCloud(static_cast<int>(NumberOf(value)));
     }},
    {"_rireki",
     [](const CQConsoleRun& run, const char* value) {
       // Absent and 0 differ here: "set _rireki" removes the setting, "set _rireki 0" stores 0.
       if (value == nullptr) {
         run.report()->ClearChopDetail();
       } else {
         run.report()->SetChopDetail(static_cast<DWORD>(NumberOf(value)));
       }
     }},
    {"_rp_maxhour",
     [](const CQConsoleRun& run, const char* value) {
       // Without a value the setting goes to 23, not 0: "set _rp_maxhour" stores 23, "set
       // _rp_maxhour 20" stores 20.
       run.report()->SetMaxHour(
           static_cast<DWORD>(value != nullptr ? NumberOf(value) : 23));
     }},
    {"_rp_endhour",
     [](const CQConsoleRun& run, const char* value) {
       // As with "_rireki", no value clears the setting, while 0 is stored as a value.
       if (value == nullptr) {
         run.report()->ClearEndHour();
       } else {
         run.report()->SetEndHour(static_cast<DWORD>(NumberOf(value)));
       }
     }},
    {"_rp_prjreq",
     [](const CQConsoleRun& run, const char* value) {
       run.report()->SetPrjRequired(static_cast<int>(NumberOf(value)));
     }},
    {"_rp_prjcode",
     [](const CQConsoleRun& run, const char* value) {
       run.report()->SetPrjCode(static_cast<int>(NumberOf(value)));
     }},
    {"_rp_csvtime",
     [](const CQConsoleRun& run, const char* value) {
       run.report()->SetCSVTime(static_cast<int>(NumberOf(value)));
     }},
    {"_rp_csvcnt",
     [](const CQConsoleRun& run, const char* value) {
       run.report()->SetCSVContent(static_cast<int>(NumberOf(value)));
     }},
    {"_rp_print",
     [](const CQConsoleRun& run, const char* value) {
       run.report()->SetPrintStyle(value);
     }},
    {"_rp_mode", [](const CQConsoleRun& run,
                    const char* value) { run.report()->SetMode(value); }},
    {"_program", [](const CQConsoleRun& run,
                    const char* value) { run.site()->SetProgramName(value); }},
};

// For "set _rp_maxhour 20" argument 1 is the word, 2 the key and 3 the value. A missing key raises
// kErrBadValue without text, an unknown one raises it with the key as text.
void RunSet(const CQConsoleRun& run) {
  const char* key = run.RequireArg(2);
  for (const CQSetKey& entry : kSetKeys) {
    if (CompareNoCaseSjis(key, entry.key) != 0) continue;
    entry.store(run, run.Arg(3));
    run.Ok();
    return;
  }
  ThrowError(kErrBadValue, key);
}

// ---- Words ----

// A user id argument that names an existing user; kErrUserMissing (306)
// (text: the argument) otherwise.
DWORD RequireUser(const CQConsoleRun& run, int n) {
  DWORD uid = run.RequireId(n);
  // The error carries the argument as typed, not the parsed number: for "abc" the id looked up is
  // 0, but the message shows "abc".
  if (!run.schedule()->UserExists(uid, 0))
    ThrowError(kErrUserMissing, run.Arg(n));
  return uid;
}

// "report" and "dump": the output file of argument 2, the range of
// arguments 3 and 4, the user of argument 5.
void RunExport(const CQConsoleRun& run) {
  const char* path = run.RequireArg(2);
  // Missing or unreadable dates are passed on unset and a missing user as 0, so the arguments
  // after the path may be left out.
  run.report()->ExportReportsToFile(path, run.Date(3), run.Date(4),
                                    static_cast<DWORD>(run.Number(5)));
  run.Ok();
}

void RunDump(const CQConsoleRun& run) {
  // Unlike "report", the path is not required here; without argument 2 the logic receives null.
  run.report()->DumpReportsToFile(run.Arg(2), run.Date(3), run.Date(4),
                                  static_cast<DWORD>(run.Number(5)));
  run.Ok();
}

// Deletes a project given its id. The map is keyed by another value, so the key is first looked up
// from the id, and the entry is then removed by key and id together.
void RunDeleteProject(const CQConsoleRun& run) {
  DWORD pid = run.RequireId(2);
  // Set before the project logic is used, so that rights asked through IsAdmin are granted for the
  // rest of this run.
  run.system()->SetConsoleAdmin();
  CQProjectLogic* logic = run.project();
  CQIFDBMap* map = logic->ToDBMap(logic->GetProjectList(1));
  if (map == nullptr) ThrowError(kErrRecordUnavailable);
  const CQValue* found = map->FindKeyOf(pid);
  if (found == nullptr) ThrowError(kErrRecordUnavailable);
  // A copy, because `found` is a pointer handed out by the map and the key is still needed while
  // the map is being changed.
  CQValue key(*found);
  // Taken before the deletion, to be reported after it.
  CQString code(key.GetString());
  if (!map->DeleteEntry(key, pid)) ThrowError(kErrRecordUnavailable);
  CQString answer;
  // Two lines instead of the plain Ok(): for a project with the key "A1" the output is "OK" and
  // then "A1".
  answer.Format("OK\r\n%s\r\n", code.GetString());
  run.system()->GetController().Write(answer.GetString());
}

// The framework's database commands; a failure they only print fails the
// run.
void RunDatabaseCommand(const CQConsoleRun& run, const char* word) {
  CQConsoleDatabaseCommands commands(run.system());
  int done = 0;
  if (CompareNoCaseSjis(word, "check") == 0) {
    commands.RunCheckCommand();
    done = commands.IsSound();
    // GetHead gives the first busy database, so one name is printed even when several were busy. A
    // null head means that none was.
    if (const char* busy = commands.GetBusyDatabases().GetHead()) {
      // Not damage, but not checked either: the run fails, naming it.
      run.system()->PrintFailure(kErrDBBusy, busy);
      // Overrides a sound result: the databases that could be checked may all be good, yet the run
      // must not count as a full check.
      done = 0;
    }
  } else if (CompareNoCaseSjis(word, "backup") == 0) {
    done = commands.RunBackupCommand();
  } else {
    done = commands.RunOptimizeCommand();
  }
  // Marks the run as failed without raising an error. PrintFailure alone does not do this, so a
  // busy database needs this step too.
  if (!done) run.system()->SetConsoleFailed();
}

// One word of the table: its name and its command.
struct CQConsoleWord {
  const char* word;
  void (*run)(const CQConsoleRun& run);
};

// Words are compared without regard to case and the first match runs. Most entries write their own
// "OK"; "task" and the three database words write none here.
const CQConsoleWord kConsoleWords[] = {
    {"task", [](const CQConsoleRun& run) { run.system()->RunPeriodicTask(); }},
    {"set", RunSet},
    {"import",
     [](const CQConsoleRun& run) {
       // A missing path reaches ImportFile as empty text, never as null.
       run.project()->ImportFile(run.Arg(2) != nullptr ? run.Arg(2) : "");
       run.Ok();
     }},
    {"report", RunExport},
    {"dump", RunDump},
    {"debug_rp",
     [](const CQConsoleRun& run) {
       // WithLog turns an answer of 0 into kErrRecordUnavailable, so the Ok() below is reached
       // only when the command succeeded.
       run.WithLog(
           [&](CQStdioFile* log) { return run.report()->DebugReports(log); });
       run.Ok();
     }},
    {"fix_rpmap",
     [](const CQConsoleRun& run) {
       run.WithLog([&](CQStdioFile* log) {
         return run.report()->FixReportMap(log, 0);
       });
       run.Ok();
     }},
    {"reset_rpmap",
     [](const CQConsoleRun& run) {
       run.WithLog(
           [&](CQStdioFile* log) { return run.report()->ResetReportMap(log); });
       run.Ok();
     }},
    {"check_rprel",
     [](const CQConsoleRun& run) {
       run.WithLog([&](CQStdioFile* log) {
         return run.report()->CheckReportRelation(log);
       });
       run.Ok();
     }},
    {"fix_rprel",
     [](const CQConsoleRun& run) {
       // RequireUser runs before the repair, so an unknown user stops the command with nothing
       // changed.
       run.report()->FixReportRelation(RequireUser(run, 2));
       run.Ok();
     }},
    {"fix_rpprj",
     [](const CQConsoleRun& run) {
       run.report()->FixReportProject(nullptr);
       run.Ok();
     }},
    {"del_rp",
     [](const CQConsoleRun& run) {
       // The id is read before the administrator right is taken, so a call without one fails
       // first.
       DWORD rid = run.RequireId(2);
       run.system()->SetConsoleAdmin();
       run.report()->DeleteReport(rid);
       run.Ok();
     }},
    {"resume_rp",
     [](const CQConsoleRun& run) {
       run.report()->ResumeReport(RequireUser(run, 2));
       run.Ok();
     }},
    {"fix_scmap",
     [](const CQConsoleRun& run) {
       run.WithLog([&](CQStdioFile* log) {
         return run.schedule()->FixScheduleMap(log);
       });
       run.Ok();
     }},
    {"fix_screl",
     [](const CQConsoleRun& run) {
       DWORD uid = RequireUser(run, 2);
       // This repair takes no log, so its answer is tested here in place of WithLog, with the same
       // error for 0.
       if (!run.schedule()->FixScheduleRelation(uid)) {
         ThrowError(kErrRecordUnavailable);
       }
       run.Ok();
     }},
    {"del_prj", RunDeleteProject},
    {"check",
     [](const CQConsoleRun& run) { RunDatabaseCommand(run, "check"); }},
    {"backup",
     [](const CQConsoleRun& run) { RunDatabaseCommand(run, "backup"); }},
    {"optimize",
     [](const CQConsoleRun& run) { RunDatabaseCommand(run, "optimize"); }},
};

}  // namespace

// Looks the word up in the table and runs its command. A run without a word, or with one the table
// does not know, goes on to the base class.
void CQToviSystem::RunConsoleCommand(int argc, char** argv) {
  const char* word = GetConsoleCommand();
  if (word != nullptr) {
    CQConsoleRun run(this, argc, argv);
    for (const CQConsoleWord& entry : kConsoleWords) {
      if (CompareNoCaseSjis(word, entry.word) != 0) continue;
      entry.run(run);
      return;
    }
  }
  CQToviBaseSystem::RunConsoleCommand(argc, argv);
}

void CQToviSystem::WriteErrorLog() {
  // Set before the log is written, so that the run stays marked as failed even if the logging
  // itself fails.
  console_failed_ = 1;
  CQToviBaseSystem::WriteErrorLog();
  CQString text(g_Error.GetMessage());
  PrintFailure(g_Error.GetCode(), text.GetString());
}

void CQToviSystem::PrintFailure(int code, const char* text) {
  const char* word = GetConsoleCommand();
  // Flushes the normal output first, so that text already written appears ahead of the error when
  // both streams share a terminal or file.
  fflush(GetController().GetOutputStream());
  // Null is replaced by empty text because printing a null with %s is undefined.
  fprintf(stderr, "tovi %s: error %d: %s\n", word != nullptr ? word : "", code,
          text != nullptr ? text : "");
  fflush(stderr);
}

// True once a console command has taken the right; otherwise the usual check of the base class
// decides.
int CQToviSystem::IsAdmin() {
  return console_admin_ || CQToviBaseSystem::IsAdmin();
}
