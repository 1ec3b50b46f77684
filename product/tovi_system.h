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
// Console words (ASCII case ignored): "import <path>" imports the project
// CSV file and prints "OK"; every other word goes to CQSystem (maint_on,
// maint_off, check, backup, optimize).
//
// Errors: kErrNoMemory (1) an application cannot be allocated; kErrNoObject
// (7) a missing application, "import" without "data"; kErrProjectCsv (1202)
// refused project records; the logics' errors.
#ifndef TOVI_PRODUCT_TOVI_SYSTEM_H_
#define TOVI_PRODUCT_TOVI_SYSTEM_H_

#include "product/tovi_base_system.h"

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

  // ---- Console ----

  void RunConsoleCommand(int argc, char** argv) override;
};

#endif  // TOVI_PRODUCT_TOVI_SYSTEM_H_
