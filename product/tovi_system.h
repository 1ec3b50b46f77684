// CQToviSystem: the system object of the main program "tovi" (one global
// object, product/program/tovi_main.cc). Over the shared product layer it
// registers the main program's six applications, answers the machine
// answer commands of the page "api", adds the CSV error lists of the
// product's imports to the error page and runs the product's console
// words. The first run of a site is the shared layer's
// (product/tovi_base_system.h).
//
// Applications, in this order: "User" (CQToviUserCGIApp), "Report"
// (CQReportCGIApp), "Schedule" (CQScheduleCGIApp), "Memo" (CQMemoCGIApp),
// "Project" (CQProjectCGIApp), "System" (CQSystemCGIApp).
//
// The page "api" (after the gate, common/cgi_app_system.h), commands with
// ASCII case ignored:
//   "import"  the CSV text of "data" (no length limit) imported as projects
//   "report"  nothing (the report application must be registered)
// A command that raises answers "error <code>" and, for kErrProjectCsv
// (1202), one line "(<record>) <code>[ <text>]" per refused record; any
// other code has the error text on the next line when there is one. A
// failed command stores nothing: the request's databases are closed
// without a commit and its queued file operations dropped.
//
// Console words (product/tovi_console.cc; words and set keys with ASCII
// case ignored; "arg N" is the N-th argument after the program name, a
// number reads like atol, a date is eight digits YYYYMMDD (anything else:
// unset), a log file is created or emptied, its directories made
// (kErrFileOpen (3) with the path when it cannot be), and closed before
// the answer is tested):
//   task                         RunPeriodicTask; prints nothing
//   set KEY [VALUE]              one site or report setting (table in
//                                tovi_console.cc); "OK"
//   import PATH                  the project CSV file; "OK"
//   report FILE [FROM [TO [UID]]]  the report work rows as CSV; "OK"
//   dump [FILE [FROM [TO [UID]]]]  the report texts (no file: printed); "OK"
//   debug_rp [LOG], fix_rpmap [LOG], reset_rpmap [LOG], check_rprel [LOG],
//   fix_scmap [LOG]              the report and schedule map commands;
//                                kErrRecordUnavailable (401) when they answer
//                                failure; "OK"
//   fix_rprel UID, resume_rp UID, fix_screl UID
//                                a user's report indexes, reports from the
//                                backup, schedule indexes; kErrUserMissing
//                                (306) for an id that is no user, 401 when
//                                fix_screl answers failure; "OK"
//   fix_rpprj                    every report's project rows; "OK"
//   del_rp RID                   deletes the report as the administrator;
//                                "OK"
//   del_prj PID                  takes the project out of the project list
//                                (401 when it is not there); "OK" and the
//                                project's code
//   check, backup, optimize      the framework's database commands; the run
//                                fails when they report a broken database,
//                                a failed backup or optimisation, and when
//                                the check found a database busy (held by a
//                                request all the while it waited: not
//                                checked, so not known sound; error 117 with
//                                its path on standard error)
// Every other word goes to the framework (maint_on, maint_off; unknown
// words do nothing). A missing required argument, a missing or unknown set
// key: kErrBadValue (405).
//
// Exit status: a console run answers GetExitCode 1 when it failed (the
// framework printed "ERROR" and wrote the error log; this class adds the
// code and text on standard error) or a database command reported a
// failure; 0 otherwise, and always 0 for a CGI request.
//
// Periodic task (product/tovi_periodic_task.cc), started once a minute by
// cron or a systemd timer (deploy/):
//   1. task.txt in the data file directory gets the run's minute
//      ("Y/M/D H:MM"); IsTaskAlive is true while it is at most 300 s old.
//   2. The run locks task_last.txt (CQTaskMinutes): a run that meets the
//      lock ends at once; otherwise it works every minute since the last
//      worked one (at most an hour back), each as if the run had started in
//      it, and marks each done right after its work:
//      - a minute divisible by 5: the schedule's delivery and reminder mails
//        due then, sent over one SMTP connection (nothing when no mail
//        server is set); a user whose mail cannot be composed, and a
//        message that the server refuses, are left out and the others go;
//      - the minute of the daily backup time (any minute): RunDailyMaintenance
//        (kErrPeriodicTask (1041) when it answers 0), the last backup time
//        stamped (and committed), every user's to-read list refreshed.
//      What a step stores is committed when it succeeds and dropped when it
//      fails. Each failure is printed on standard error when it happens;
//      the work goes on, and the last failure is raised at the end.
// RunDailyMaintenance: product/daily_maintenance.h (backup.txt, maintenance
// states 2, 3 and 5).
//
// Test clock: in the console word "task" the environment variable
// TOVI_TASK_NOW ("YYYY/MM/DD HH:MM", the system's local time) stands for
// the time the run started (kErrBadValue (405) when it does not read).
//
// Errors: kErrNoMemory (1) an application cannot be allocated; kErrNoObject
// (7) a missing application, "import" without "data"; kErrProjectCsv (1202)
// refused project records; the logics' errors.
#ifndef TOVI_PRODUCT_TOVI_SYSTEM_H_
#define TOVI_PRODUCT_TOVI_SYSTEM_H_

#include "base/ptr_list.h"
#include "product/tovi_base_system.h"

class CQMailComposer;
class CQToviLogicBase;
class CQViewObjectItem;

class CQToviSystem : public CQToviBaseSystem {
 public:
  CQToviSystem();
  ~CQToviSystem() override;

  // ---- Applications ----

  // The six applications above, appended to the application list.
  void RegisterApplications() override;
  virtual CQToviUserAppBase* CreateToviUserApp();
  virtual CQReportAppBase* CreateReportApp();
  virtual CQScheduleAppBase* CreateScheduleApp();
  virtual CQMemoAppBase* CreateMemoApp();
  virtual CQProjectAppBase* CreateProjectApp();
  virtual CQSystemAppBase* CreateSystemApp();
  // The user logic's logged-in user := `uid`, without a password test.
  virtual void SetLoginUserID(DWORD uid);

  // ---- Pages ----

  // "<_pp>/image".
  void MakeImageUrl(CQValue& value) override;
  // "common".
  void GetDefaultPageDirectory(CQString& out) override;
  // kErrAnniversaryCsv (1023), kErrScheduleCsv (1103), kErrProjectCsv (1202):
  // the CSV error list of the "System", "Schedule" or "Project" logic; any
  // other code (or a logic without a CSV import) as CQCGIAppSystem.
  void AddErrorDetails(CQViewObjectItem* object) override;

  // ---- The page "api" ----

  // The command (above): 1 done; 0 unknown, or failed with the answer
  // written into `output`.
  int RunApiCommand(const char* command, CQString& output) override;
  virtual void RunApiImport();
  virtual void RunApiReport();
  // kErrProjectCsv (1202): "error 1202" and the project logic's error list;
  // any other code as CQCGIAppSystem.
  void FormatApiError(CQString& output, int code, const char* message) override;

  // ---- Console (tovi_console.cc) ----

  void RunConsoleCommand(int argc, char** argv) override;
  // The framework's "ERROR" and error log line, the code and text on
  // standard error; the run counts as failed.
  void WriteErrorLog() override;
  // The administrator flag of a console word that acts as the
  // administrator, else the gate's test.
  int IsAdmin() override;
  void SetConsoleAdmin() { console_admin_ = 1; }
  // A console command that reported its failure without raising.
  void SetConsoleFailed() { console_failed_ = 1; }
  // The exit status of the run (above).
  int GetExitCode() const { return console_failed_; }
  // "tovi <word>: error <code>: <text>" and a line end on standard error.
  virtual void PrintFailure(int code, const char* text);

  // ---- Periodic task (tovi_periodic_task.cc) ----

  virtual void RunPeriodicTask();
  // <file dir>/task.txt, <file dir>/task_last.txt, <file dir>/backup.txt.
  virtual void GetTaskFilePath(CQString& out);
  virtual void GetTaskStatePath(CQString& out);
  virtual void GetBackupLogPath(CQString& out);
  virtual int IsTaskAlive();
  // CQDailyMaintenance::Run: 1 when the backup was made; 0 with the reason
  // in g_Error's message.
  virtual int RunDailyMaintenance();

 protected:
  // The work of one minute (the run's start time set to it); failures are
  // printed and kept in `code` and `text` (the last one wins).
  virtual void RunTaskMinute(int& code, CQString& text);
  // TOVI_TASK_NOW, when set, becomes the run's start time.
  virtual void ReadTestClock();
  // task.txt := the run's minute (nothing when it cannot be opened).
  virtual void WriteTaskStamp();
  // The delivery and reminder mails of the minute.
  virtual void SendScheduleMails();
  // The maintenance of the backup minute, when this is it.
  virtual void RunBackupTime();
  // Sends every message over one connection: a message that fails is
  // printed and the next goes (a new connection after a broken one); a
  // server that cannot be reached or refuses the login stops the list.
  // kErrSendMail (1016) with the first failure's reply at the end.
  virtual void SendTaskMails(CQToviLogicBase* logic,
                             CQPtrList<CQMailComposer>& mails);

 private:
  int console_admin_ = 0;
  int console_failed_ = 0;
};

#endif  // TOVI_PRODUCT_TOVI_SYSTEM_H_
