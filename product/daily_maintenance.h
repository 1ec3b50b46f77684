// CQDailyMaintenance: the periodic task's maintenance of the backup time,
// one object per run (CQToviSystem::RunDailyMaintenance).
//
// Run commits and closes every database and carries out the queued file
// operations, then:
//   1. Disk: with the disk checks on (no "DISK" in env.ini) and the free
//      space of the run's start known, less of it than three times the
//      size of the database directory gives maintenance state 5 and 0.
//   2. Maintenance state 2 while the rest works; backup.txt in the data
//      file directory rewritten as its log, each line ending in CR LF (a
//      log that cannot be opened leaves the lines out, not the work): the
//      run's minute ("Y/M/D H:MM").
//   3. "Checking the database files.", the check's own report, then "OK";
//      a database that stays broken: "ERROR", state 3 is left and 0; one
//      that a request held all the while the check waited (busy, see
//      CQDatabaseCommands): "BUSY", the state removed and 0, nothing
//      repaired (the day's backup is not made).
//   4. "Backupping the database files.", the copy into the backup directory
//      ("<db>/back"), "OK"; a failed copy: "ERROR", the state removed, 0.
//   5. "Optimizing the database files.", "OK" or "ERROR".
//   6. The report maps repaired (CQReportLogic::FixReportMap without the
//      project maps), its own lines, then "OK" (committed) or "ERROR"
//      (what it stored since its last commit dropped).
//   7. The state removed; 1.
// A failed optimisation or repair leaves the answer 1 (the day is backed
// up) but is printed as a failure and fails the run. When 0 is answered,
// g_Error's message tells why. An error raised in steps 3 and 4 writes
// "ERROR", removes the state and passes on.
#ifndef TOVI_PRODUCT_DAILY_MAINTENANCE_H_
#define TOVI_PRODUCT_DAILY_MAINTENANCE_H_

#include <functional>

#include "base/qstring.h"
#include "base/stdio_file.h"
#include "framework/console_commands.h"

class CQToviSystem;

class CQDailyMaintenance {
 public:
  explicit CQDailyMaintenance(CQToviSystem* system);
  CQDailyMaintenance(const CQDailyMaintenance&) = delete;
  CQDailyMaintenance& operator=(const CQDailyMaintenance&) = delete;
  // Closes the log.
  virtual ~CQDailyMaintenance();

  // The steps above: 1 when the backup was made.
  virtual int Run();

 protected:
  // Step 1: 1 when the disk has room for the backup.
  virtual int HasRoom();
  // Steps 3 and 4: 1 when both succeeded.
  virtual int Check();
  virtual int Backup();
  // Steps 5 and 6.
  virtual void Optimize();
  virtual void RepairReportMap();
  // Runs `step` (1 done), catching what it raises; logs "OK" or "ERROR"
  // and notes a failure. Answers the step's result (0 after an error).
  int Attempt(const char* what, const std::function<int()>& step);
  // A line of the log (nothing while it is not open).
  void Line(const char* text);
  void CloseLog();
  // g_Error's message := `reason`; 0.
  int Refuse(const char* reason);
  // The step failed without making the day fail.
  void NoteFailure(int code, const char* what, const char* text);

 private:
  CQToviSystem* system_;
  CQDatabaseCommands commands_;
  CQStdioFile log_;
  CQString log_path_;
};

#endif  // TOVI_PRODUCT_DAILY_MAINTENANCE_H_
