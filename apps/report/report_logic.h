// CQReportLogic: the daily reports, the logic of the application "Report".
//
// Storage: the database <db dir>/report/report.dbf (unit size 0x40000), which
// the site's setup creates; this logic opens it, writable or read-only as each
// operation asks, and never creates the file: while it is missing every
// operation that needs it raises kErrRecordUnavailable (401). Its root carries
//   "Config"      (451) the settings (report_logic_config.cc) and
//                 "UpdateNo", the store's change counter; below it
//                 "Forms", "Types", "Benefits" (452, string arrays) and
//                 "Rests" (4, id list of plain records (2) with "RestStart"
//                 and "RestEnd")
//   "Reports"     (453) date map Date -> report (454), several per date;
//                 owns the reports. A report's object id is its RID; it
//                 holds "Date", "Content", "UpdateNo", "UpdateUID",
//                 "UpdateDT", "LastOperation", the change stamps and the
//                 links "Recipients" (455 of 456), "Works" (457 of work
//                 rows 458, each with "Members" 459 of 460) and "Files"
//                 (469 of 470)
//   "Users"       (461) unique map UID -> report user (462, "UID") with
//                 "Reports" (463, relation map Date -> the user's report)
//                 and "UpdateIndex" (464, relation map UpdateNo -> report)
//   "Projects"    (465) unique map PID -> report project (466, "PID") with
//                 "Works" (467, relation map report Date -> work rows)
//   "Deleted"     (468) table UpdateNo of a deletion -> RID
//   "ExportArgs"  (4) id list of saved export conditions
// Each user's personal database holds the link "Report" (471) with the
// per-user state, the stored search "Search" (474) among it.
//
// Invariants: a report is in "Reports" under its Date and in its author's
// (its "CUID") "Reports" under the same Date, so a user has one report per
// date; it stands under its newest UpdateNo in the "UpdateIndex" of its
// author and of every recipient. UpdateNo values come from the counter in
// "Config", start at 1 and only grow.
//
// Lookups by id answer only records of the asked kind (a report, a work
// row, a file): an id from a request that names another object of the
// database (a map, the settings) is no report.
//
// Errors: kErrNoMemory (1); kErrRecordUnavailable (401) the database file is
// missing, a top-level link or "Config" cannot be had for writing, a new report
// user or project is refused by its map; kErrDBAttach (103) a rest record
// cannot be added to its list; kErrArgMissing (404) the work forms would be
// left empty; kErrBadValue (405) an invalid rest period; kErrTextTooLong (406)
// a default content or a choice over its limit; kErrTooManyWorkForms (1306)
// more than ten work forms.
#ifndef TOVI_APPS_REPORT_REPORT_LOGIC_H_
#define TOVI_APPS_REPORT_REPORT_LOGIC_H_

#include "apps/report/report_data.h"
#include "base/date.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"
#include "common/tovi_logic_base.h"

class CQObject;

class CQReportLogic : public CQToviLogicBase {
 public:
  // Limits of the settings, in bytes of Shift_JIS text.
  static constexpr int kMaxDefaultContent = 4096;
  static constexpr int kMaxFormLength = 8;
  static constexpr int kMaxTypeLength = 16;
  static constexpr int kMaxBenefitLength = 10;
  static constexpr int kMaxForms = 10;
  static constexpr DWORD kDefaultChopDetail = 400;
  static constexpr DWORD kDefaultMaxHour = 23;

  explicit CQReportLogic(CQSystem* system);
  ~CQReportLogic() override;

  // ---- Settings (report_logic_config.cc) ----
  // Getters read "Config" read-only and answer the default when the record
  // or the field is absent; setters open it for writing (401 when it
  // cannot be had). A flag is the long 1, removed when cleared; a text
  // setter with an empty text removes the field.

  // The text a new report starts with; at most 4096 bytes (406).
  virtual void GetDefaultContent(CQString& out);
  virtual void SetDefaultContent(const char* text);
  // "Access" (0: every user reads every report; else bit 2 the author's
  // superiors and bit 4 the members of the author's groups read too) and
  // "AccessModify" (1: only the author modifies; else its superiors too).
  virtual int GetAccess();
  virtual int GetAccessModify();
  virtual void SetAccess(int access, int access_modify);
  // The choices of the member fields. Setters replace the array, skipping
  // empty strings: Forms at most 8 bytes each (406), at most ten (1306)
  // and at least one (404); Types 16 and Benefits 10 bytes each (406), any
  // count. An error leaves the array as far as it got.
  virtual void GetForms(CQStringList& out);
  virtual void SetForms(const CQStringList& list);
  virtual void GetTypes(CQStringList& out);
  virtual void SetTypes(const CQStringList& list);
  virtual void GetBenefits(CQStringList& out);
  virtual void SetBenefits(const CQStringList& list);
  // The rest periods: each record of "Rests" with both times; without
  // "Rests", the single period "RestStart"/"RestEnd" of older stores'
  // "Config". `out` is emptied first.
  virtual void GetRests(CQPtrList<CQReportRestData>& out);
  // Replaces the rest periods; each time must pass IsValidWorkTime and the
  // start come strictly before the end (kErrBadValue (405)); a null item raises
  // kErrRecordUnavailable (401).
  virtual void SetRests(const CQPtrList<CQReportRestData>& list);
  // The word for the member field Type ("工種", or "種別" on a site whose
  // customisation number is 2) and for Benefit ("手当").
  virtual const char* GetTypeName();
  virtual void SetTypeName(const char* text);
  virtual const char* GetBenefitName();
  virtual void SetBenefitName(const char* text);
  // Switch for the report form's use of schedule entries.
  virtual int IsScheduleMemo();
  virtual void SetScheduleMemo(int flag);
  // "s": the author counts as a member of a work row without members in
  // the CSV export.
  virtual const char* GetMode();
  virtual void SetMode(const char* text);
  // Length at which work content is cut in lists (400).
  virtual DWORD GetChopDetail();
  virtual void SetChopDetail(DWORD length);
  virtual void ClearChopDetail();
  // The highest hour of a time of day: 23 unless "MaxHour" holds more;
  // SetMaxHour with 23 or less removes the field.
  virtual DWORD GetMaxHour();
  virtual void SetMaxHour(DWORD hour);
  // The larger of GetMaxHour and "EndHour".
  virtual DWORD GetEndHour();
  virtual void SetEndHour(DWORD hour);
  virtual void ClearEndHour();
  // Flags offered to the templates and the CSV export.
  virtual int IsPrjRequired();
  virtual void SetPrjRequired(int flag);
  virtual int IsPrjCode();
  virtual void SetPrjCode(int flag);
  virtual int IsCSVTime();
  virtual void SetCSVTime(int flag);
  virtual int IsCSVContent();
  virtual void SetCSVContent(int flag);
  virtual const char* GetPrintStyle();
  virtual void SetPrintStyle(const char* text);
  // 0 <= hour <= GetEndHour, minute and second 0-59.
  virtual int IsValidWorkTime(const CQTime& time);
  // The change counter: 0 when absent or without "Config".
  virtual DWORD GetUpdateNo(int writable);
  // Stores the counter plus 1 and answers it (the first is 1).
  virtual DWORD IncrementUpdateNo();

  // ---- Rights and reading (report_logic_read.cc) ----
  // The viewer is the logged-in user; user look-ups are read-only.

  // Read right: the author ("CUID"), a recipient, everybody when "Access" is 0,
  // the author's superiors (any level) with bit 2, the members of the author's
  // groups with bit 4. 1, or 0 (with `raise`: kErrReportReadRefused (1302), or
  // kErrLogin (303) when nobody is logged in).
  virtual int CheckReadRight(CQObject* report, int raise);
  // CheckReadRight on the report of that RID; no report: 0, or 403 with
  // `raise`.
  virtual int CheckReadRightById(DWORD rid, int writable, int raise);
  // Whether the viewer may modify the author's reports: the author, or
  // with "AccessModify" other than 1 the author's superiors.
  virtual int CanModify(DWORD author);
  // The RID of the user's report of that date, 0 when none (the outputs
  // are then untouched); `may_read` gets CheckReadRight (no raise) and
  // `has_comment` whether the viewer is a recipient with a comment.
  virtual DWORD GetReportIdByDate(DWORD uid, const CQDate& date, int writable,
                                  int* may_read, int* has_comment);
  // Loads the report of `data.RID` after CheckReadRight(raise): 1, or 0
  // when there is none or it may not be read (without `raise`). With
  // `unload` the record is dropped from memory afterwards.
  virtual int ReadReport(CQReportData& data, int writable, int unload,
                         int raise);
  // The fields, files, work rows and recipients of a report or draft
  // record (the lists emptied first; DID untouched; Upload stays null).
  virtual void LoadReportData(CQObject* record, CQReportData& data);
  // A work row with its members (the member list emptied first).
  virtual void LoadWorkData(CQObject* row, CQReportWorkData& item);
  // LoadWorkData, then the row's "RID", "UID" and, when stored, "Date".
  virtual void LoadWorkDataWithDate(CQObject* row,
                                    CQReportProjectWorkData& item);

  // ---- Per-user state (report_logic_personal.cc) ----
  // A user id of 0 stands for the logged-in user. The personal record
  // "Report" (471) holds "UpdateNo", the first change number its to-read
  // tables have not taken in, and the tables "UpdateReportIDs" (472, RID ->
  // change number), "ToRead" (476, change number -> RID; the inverse of
  // the former, both change together), "ReadIDs" (475, RID -> the report's
  // UpdateNo when last read) and "DefaultRecipientIDs" (473).

  // The personal record, made when missing; null when nobody is meant.
  virtual CQObject* GetReportPersonal(DWORD uid);
  // Its tables, made when missing and writable.
  virtual CQObject* GetUpdateReportIDsOf(CQObject* personal);
  virtual CQObject* GetToReadOf(CQObject* personal);
  virtual CQObject* GetReadIDsOf(CQObject* personal);
  virtual CQObject* GetUpdateReportIDs(DWORD uid);
  virtual CQObject* GetToRead(DWORD uid);
  virtual CQObject* GetReadIDs(DWORD uid);
  // Takes into the to-read tables the reports deleted and changed since
  // the personal "UpdateNo" (all of them before the first refresh): a
  // deleted report leaves them, a changed one stands under its newest
  // number only. The personal "UpdateNo" becomes the store's counter + 1.
  // Reads the store without writing it. 401 when a table cannot be had.
  virtual void RefreshToRead(DWORD uid);
  // RefreshToRead, then the number of reports still to be read.
  virtual int GetToReadCount();
  // RefreshToRead; the report leaves the to-read tables and its current
  // UpdateNo is kept in "ReadIDs".
  virtual void MarkRead(DWORD rid);
  // Unread: never read; or, without `first_read_only`, changed since the
  // last read (a report gone since counts as read).
  virtual int IsUnread(DWORD rid, int first_read_only);
  // "DefaultRecipientIDs", made only with `create`.
  virtual CQObject* GetDefaultRecipientIDs(int create, DWORD uid);
  // The stored recipients that are still users, in order: 1; 0 when none
  // are stored. `out` is emptied first.
  virtual int GetDefaultRecipients(CQDWordArray& out, DWORD uid);
  // The UIDs of the items become the defaults.
  virtual void SetDefaultRecipients(
      const CQPtrList<CQReportRecipientData>& list, DWORD uid);

  // ---- Answers to the other logics (report_logic.cc) ----

  // Whether the report project of `pid` has at least one work row; with
  // `unload` its map of rows is dropped from memory afterwards.
  int HasProjectWorks(DWORD pid, int writable, int unload) override;
  // The logged-in user's stored report search: "Search" (474) under the
  // personal "Report" (471), both made when writable; null when they are
  // missing and not made.
  CQObject* GetSearchRecord(int writable) override;

  // ---- Names and lookups (report_logic.cc) ----
  // "writable" opens the database for writing and lets missing links be
  // made; a lookup that finds nothing answers null.

  virtual const char* GetReportFolder();        // "report"
  virtual const char* GetReportDatabaseName();  // "report"
  virtual CQObject* GetReportConfig(int writable);
  // Config's arrays and rest list; null without Config.
  virtual CQObject* GetFormsList(int writable);
  virtual CQObject* GetTypesList(int writable);
  virtual CQObject* GetBenefitsList(int writable);
  virtual CQObject* GetRestsList(int writable);
  virtual CQObject* GetReports(int writable);
  virtual CQObject* GetDeletedReports(int writable);
  virtual CQObject* GetReportUsers(int writable);
  virtual CQObject* GetReportProjects(int writable);
  virtual CQObject* GetExportArgs(int writable);
  // The report user (project) of that id; with `create` a missing one is
  // made and entered (401 when the map refuses it).
  virtual CQObject* GetReportUser(DWORD uid, int create);
  virtual CQObject* GetReportProject(DWORD pid, int create);
  // A report user's "Reports" and "UpdateIndex", made when missing and the
  // database is writable.
  virtual CQObject* GetUserReports(CQObject* report_user);
  virtual CQObject* GetUserUpdateIndex(CQObject* report_user);
  virtual CQObject* GetUserReportsById(DWORD uid, int create);
  virtual CQObject* GetUserUpdateIndexById(DWORD uid, int create);
  // A report project's "Works".
  virtual CQObject* GetProjectWorks(CQObject* report_project);
  virtual CQObject* GetProjectWorksById(DWORD pid, int create);
  // The user's report of that date.
  virtual CQObject* FindUserReportByDate(DWORD uid, const CQDate& date,
                                         int writable);
  // The report, work row or file record of that id.
  virtual CQObject* FindReportById(DWORD rid, int writable);
  virtual CQObject* FindWorkById(DWORD wid, int writable);
  virtual CQObject* FindFileById(DWORD fid, int writable);
  // A report's or draft's "Files", made only with `create`.
  virtual CQObject* GetFiles(CQObject* record, int create);
  virtual CQObject* FindFile(CQObject* record, DWORD fid);
  // "Recipients", "Works", "Members" of a record, made when missing and
  // the database is writable.
  virtual CQObject* GetRecipients(CQObject* record);
  virtual CQObject* GetWorks(CQObject* record);
  virtual CQObject* GetMembers(CQObject* work);
  virtual CQObject* FindRecipient(CQObject* report, DWORD uid);
  // The first record of an id list whose "UID" is `uid`.
  virtual CQObject* FindRecipientInList(CQObject* list, DWORD uid);
  virtual CQObject* FindMemberInList(CQObject* list, DWORD uid);
  virtual CQObject* FindWork(CQObject* report, DWORD wid);
  virtual CQObject* FindMember(CQObject* work, DWORD uid);

 protected:
  // A root link of the report database (401 when the file is missing).
  CQObject* GetRootLink(const char* link, int writable, int type_id);
  // The root of the report database; 401 when the file is missing.
  CQObject* OpenReportDatabase(int writable);
  // The stored object of that id when it is a T.
  template <typename T>
  CQObject* FindRecordById(DWORD id, int writable);
  // A Config array, made when writable; 401 when it cannot be had.
  CQObject* RequireConfigList(const char* link);
  // Replaces a Config array with the non-empty strings (406 over `limit`).
  int ReplaceChoices(const char* link, const CQStringList& list, int limit,
                     int max_count);
  // "Config" for writing; 401 when it cannot be had.
  CQObject* RequireConfig();
  // Reading and writing single fields of "Config".
  const char* GetConfigText(const char* name);
  void SetConfigText(const char* name, const char* text);
  int GetConfigFlag(const char* name);
  void SetConfigFlag(const char* name, int flag);
  DWORD GetConfigDWord(const char* name, DWORD def);

 private:
  CQString folder_;
};

#endif  // TOVI_APPS_REPORT_REPORT_LOGIC_H_
