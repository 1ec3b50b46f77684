// CQToviBaseSystem: the product layer of the system object that the main
// program and the mobile program share. It turns the web application's
// system (common/cgi_app_system.h) into this product: title, name, version
// and product code, the URLs of the static files, the product's template
// values, the page forms of dates and times, the access area of a page, the
// record factory, typed access to the six applications and the first run of
// a fresh site. It adds no data: all state lives in the framework's members.
//
// Product code ("_a"). A request without one counts as "xk", this product's
// own; any other code (ASCII case ignored) raises kErrProductCode (310)
// before any page work.
//
// Access area ("_d"): "system" (ASCII case ignored) is the administration
// area, any other directory the application area, no directory the public
// area.
//
// Static files. env.ini "PATH" gives the page URL "_pp": "=<url>" is taken as
// it is (without the "="), anything else (also nothing) is followed by
// "/tovi1001". "_img", "_css" and "_js" are "_pp" with "/image", "/css" and
// "/js".
//
// Dates and times of pages (FormatDate, FormatTime; flags of
// framework/system.h and the two below). A date of another year than the
// run's start is shown "YYYY/M/D" (with "(weekday)" for 0x20|0x40) unless
// kFlagWithYear is set; otherwise with 0x20 in Japanese ("M月D日", with
// kFlagWithYear "YYYY年M月D日", with kFlagNumericDate "M/D" or "Y/M/D"),
// without 0x20 "M/D" or, with kFlagWithYear, "YYYY/M/D". Times are "H:MM",
// or "H:MM:SS" without kFlagNoSeconds.
//
// First run. A site is set up once, by the first run (page or console
// command) that finds the first-run mark (<db dir>/setup.txt, see
// common/cgi_app_system.h) unwritten: holding the mark with an exclusive
// lock it creates every database of the site that does not exist yet (the
// logics only open them: system, user/user, project/project,
// report/report, schedule/schedule, memo/memo), runs RunInitialSetup and
// only then writes the mark. A run that meets the lock waits for the other
// (up to 1000 times 10 ms) and goes on with the set-up site. A run that
// fails leaves the mark unwritten: the next run creates what is still
// missing (an existing database is never replaced) and sets up again. Once
// the mark is written a missing database stays missing (the logics answer
// kErrRecordUnavailable (401)) instead of coming back empty.
//
// Errors: kErrNoMemory (1) an allocation; kErrFileOpen (3) the mark cannot be
// opened (text: its path), or is still held after the wait; kErrNoObject (7)
// an application that is not registered; kErrDBCreate (120) a database that
// cannot be created; kErrProductCode (310).
#ifndef TOVI_PRODUCT_TOVI_BASE_SYSTEM_H_
#define TOVI_PRODUCT_TOVI_BASE_SYSTEM_H_

#include "base/qstring.h"
#include "base/stdio_file.h"
#include "common/cgi_app_system.h"

class CQMemoAppBase;
class CQProjectAppBase;
class CQReportAppBase;
class CQScheduleAppBase;
class CQSystemAppBase;
class CQToviUserAppBase;

// Date flags of the product beside those of CQTemplateFlag.
enum CQToviDateFlag {
  kFlagWithYear = 0x80,     // the year always shown
  kFlagNumericDate = 0x100  // a Japanese date in figures and slashes
};

class CQToviBaseSystem : public CQCGIAppSystem {
 public:
  CQToviBaseSystem();
  ~CQToviBaseSystem() override;

  // ---- Product ----

  // "トヴィ".
  const char* GetProductTitle() override;
  // The product code of the request ("xk" once the prologue has read it).
  const char* GetProductCode() override;
  // The site's product name (the "System" logic).
  const char* GetProductName() override;
  // "1.0" and "1.3".
  virtual const char* GetMajorVersion();
  virtual const char* GetMinorVersion();
  // No footer line.
  void GetCopyrightText(CQString& out) override;

  // ---- Request ----

  // "_a", else "xk".
  void ReadProductCode() override;
  // kErrProductCode (310) for a code other than "xk" (ASCII case ignored).
  void VerifyProductCode() override;
  // 2 "system", 1 any other directory, 0 none; returns 0.
  int SetPageArea(const char* directory) override;
  // The first run of a fresh site (above); nothing on a set-up site.
  void PrepareSite() override;
  // The databases the logics only open, created where missing.
  virtual void CreateSiteDatabases();
  // The site's first set-up, run by the first run before any page: the
  // daily backup at 3:00, the last backup now (so that the backup warning
  // waits its ten days). The operation "Initialize" finds the site set up
  // and only redirects. No request value is read: the first visitor of a
  // fresh site sets no password and no site setting.
  void RunInitialSetup() override;

  // ---- Pages ----

  void MakePageUrl(CQValue& value) override;
  void MakeCssUrl(CQValue& value) override;
  void MakeScriptUrl(CQValue& value) override;
  void FormatDate(const CQDate& date, CQString& out, int flags) override;
  void FormatTime(const CQTime& time, CQString& out, int flags) override;
  // A manager whose record factory is CQToviDBObjectCreator.
  CQDBManager* CreateDBManager() override;

  // ---- Applications (kErrNoObject (7) when not registered) ----

  virtual CQReportAppBase* GetReportApp();
  virtual CQScheduleAppBase* GetScheduleApp();
  virtual CQMemoAppBase* GetMemoApp();
  virtual CQProjectAppBase* GetProjectApp();
  virtual CQSystemAppBase* GetSystemApp();
  virtual CQToviUserAppBase* GetToviUserApp();

  // ---- CQIFObject ----

  // The product's values ("_pname", "_pn", "_major_ver", "_minor_ver",
  // "_url", "_h", "_m", "_custom" (no value for 0), "_kouji",
  // "_kouji_item", "_kousyu", "_benefit", "_title", "_rireki",
  // "_rp_maxhour", "_rp_endhour", "_rp_prjreq", "_rp_prjcode",
  // "_rp_csvtime", "_rp_csvcnt" ("true"/"false"), "_rp_print", "_rp_mode",
  // "_mail_log"), else those of CQCGIAppSystem.
  CQValue* GetValue(const char* name) override;

 protected:
  // The page URL "_pp" as text.
  const char* GetPageUrlText();
  // `value` := "<_pp>/<folder>".
  void MakeStaticUrl(const char* folder, CQValue& value);
  // Each answers 1 when `name` is one of its values, with the value (or
  // null for none) in `out`; else 0.
  int FindProductValue(const char* name, CQValue*& out);
  int FindSiteValue(const char* name, CQValue*& out);
  int FindReportValue(const char* name, CQValue*& out);
  // The first-run mark opened and locked (waiting while another run holds
  // it) into `mark`; 1 when it is still unwritten.
  int LockSetupMark(const CQString& path, CQStdioFile& mark);
};

#endif  // TOVI_PRODUCT_TOVI_BASE_SYSTEM_H_
