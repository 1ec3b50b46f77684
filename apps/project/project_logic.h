// CQProjectLogic: the register of projects (construction jobs), the logic
// of the application "Project".
//
// Storage: the database <db dir>/project/project.dbf (unit size 0x40000), which
// the site's setup creates; this logic never creates the file, and a missing
// file raises kErrRecordUnavailable (401) wherever a map or the settings are
// opened. Its root carries:
//   "Config"        (501) "Access" (long; 1: only the users of "UIDs" may
//                   manage projects) and "UIDs" (value array of user ids)
//   "Projects"      (502) unique map Code -> project record; owns them
//   "ActiveIndex"   (504) relation map Code -> project, Status not 1
//   "CompleteIndex" (504) relation map Code -> project, Status 1
// A project record (503) is reached by its object id (the project id) and
// holds "Code", "Name", "Abbr", "Place", "Detail", "Memo" (texts),
// "Status" (long), "MemoUID" (DWORD), "MemoDT" (date-time) and the change
// stamps "CUID", "CDT", "MUID", "MDT".
//
// Invariants: every project is in "Projects" under its code and in exactly
// one of the two indexes under the same code, chosen by its Status; codes
// are unique.
//
// Only records of the project class count as projects: an id that names
// another object of the database (a map, the settings, the root) is
// treated as no project, so an id from a request can never make the logic
// write project fields into them or delete them.
//
// The user's stored project search lives in the personal database: root
// link "Project" (505) and its link "Search" (506), with "Status" (long) as
// the search's own criterion (apps/project/project_search.h).
//
// CSV: the import file is <file dir>/project/project.csv; records are
// Code, Name, Abbr, Status ("完成" complete, anything else not), Place,
// Detail. The export writes seven quoted fields per project (Code, Name,
// Abbr, "完成" or "未成", Place, Detail, Memo) to the response.
//
// Errors: kErrNoMemory (1) while paging; kErrLogin (303) the right is required
// and nobody is logged in; kErrRecordUnavailable (401) the database, a map, the
// settings or a record cannot be opened writable, a map refuses an add, key
// change or delete, a page cannot be made; kErrRecordMissing (403)
// ModifyProject or SetMemo of a missing project; kErrArgMissing (404) an empty
// code; kErrTextTooLong (406) a field over its limit (detail: the field's
// Japanese name) or a memo over 4096 bytes; kErrBadCharacters (407) a code with
// Japanese characters; kErrProjectCodeTaken (1201) a code another project has;
// kErrProjectCsv (1202) a CSV import collected errors; kErrProjectRight (1203)
// the right is required and the user is not among the managers.
#ifndef TOVI_APPS_PROJECT_PROJECT_LOGIC_H_
#define TOVI_APPS_PROJECT_PROJECT_LOGIC_H_

#include "apps/project/project_data.h"
#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"
#include "common/tovi_logic_base.h"
#include "framework/app_csv.h"

class CQDate;
class CQFileData;
class CQObject;

class CQProjectLogic : public CQToviLogicBase, public CQAppCSV {
 public:
  // Field limits in bytes of Shift_JIS text.
  static constexpr int kMaxCodeLength = 13;
  static constexpr int kMaxNameLength = 80;
  static constexpr int kMaxAbbrLength = 16;
  static constexpr int kMaxPlaceLength = 60;
  static constexpr int kMaxDetailLength = 4096;
  static constexpr int kMaxMemoLength = 4096;

  explicit CQProjectLogic(CQSystem* system);
  ~CQProjectLogic() override;

  // ---- Answers to the other logics (project_logic.cc) ----

  // Fills `data` from the project of data.id: true, or false when there is
  // no such project. With `unload` the record's memory image is dropped
  // afterwards.
  int GetProjectData(CQProjectData& data, int writable, int unload) override;
  // The number of all projects (GetProjectCountOf -1).
  int GetProjectCount(int writable) override;
  // Abbreviation, else name, else code; null when the project is missing.
  // The text belongs to the record (valid while the database is open).
  const char* GetProjectShortName(DWORD pid, int writable) override;
  // The code ("" when none); null when the project is missing.
  const char* GetProjectCode(DWORD pid, int writable) override;
  // Releases the database early (CloseDatabase with discard; changes of
  // the run are never dropped).
  void CloseProjectDatabase() override;
  // The link "Search" of the logged-in user's personal "Project" record,
  // made (506) when writable.
  CQObject* GetSearchRecord(int writable) override;

  // ---- CSV engine (project_logic_csv.cc) ----

  // One import record (see ImportProjectFile): 0 stored or skipped, else
  // the error code with the detail in `message`.
  int ImportRecord(CQStringList& fields, CQString& message) override;
  // "<file dir>/project" and "project.csv".
  void GetImportDirectory(CQString& out) override;
  void GetImportFileName(CQString& out) override;
  // 1202.
  int GetImportErrorCode() override;

  // ---- Records and maps (project_logic.cc) ----

  // The root links; null when missing and not created (`create` opens the
  // database writable and makes the link). kErrRecordUnavailable (401) when the
  // database cannot be opened.
  virtual CQObject* GetConfigRecord(int create);
  virtual CQObject* GetProjectList(int create);
  // The project whose code is data.code, or null.
  virtual CQObject* FindProjectByCode(const CQProjectData& data, int writable);
  // The project record of that id, or null (also for an id of an object
  // that is no project).
  virtual CQObject* GetProjectRecord(DWORD pid, int writable);
  virtual CQObject* GetActiveIndex(int create);
  virtual CQObject* GetCompleteIndex(int create);

  // ---- Management right (project_logic.cc) ----

  // True and the listed manager ids when "Access" is 1; false otherwise
  // (also without settings).
  virtual int GetAccessUserIDs(CQDWordArray& out, int writable);
  // Flag 0: "Access" := 0, the list is kept; otherwise "Access" := 1 and "UIDs"
  // := `ids`. kErrRecordUnavailable (401) when the settings cannot be written.
  virtual void SetAccessUserIDs(int restricted, const CQDWordArray& ids);
  // Whether the logged-in user may manage projects: nobody logged in gives
  // 303 when required (else false); with the list in force a user outside
  // it gives 1203 when required (else false).
  virtual int CanAccess(int writable, int required);

  // ---- Changes (project_logic.cc) ----

  // A new project from `data` (its id is ignored); the new id is stored in
  // data.id and returned. Errors kErrProjectCodeTaken (1201), the field errors,
  // kErrRecordUnavailable (401); a refused project makes no record.
  virtual DWORD AddProject(CQProjectData& data, int check_right);
  // Changes the project of data.id to the fields of `data` (Status, code and
  // indexes included). Errors kErrRecordMissing (403),
  // kErrProjectCodeTaken (1201), the field errors, kErrRecordUnavailable (401);
  // a refused change (kErrProjectCodeTaken, field errors) leaves the record
  // untouched.
  virtual void ModifyProject(CQProjectData& data, int check_right);
  // Deletes the project; an unknown id is no error. kErrRecordUnavailable (401)
  // when its entry cannot be deleted.
  virtual void DeleteProject(DWORD pid, int check_right);
  // Deletes the projects created within the period (each bound only when
  // a valid date; a project without a creation time goes only when both
  // bounds are open): of every project, or with `status` 1 of the complete
  // ones. With `keep_with_reports` a project that report work rows refer
  // to stays (asked of the report logic).
  virtual void DeleteProjects(const CQDate& from, const CQDate& to, int status,
                              int keep_with_reports);
  // Writes "Memo", "MemoUID" (the logged-in user, 0 for none) and "MemoDT"
  // (now) without asking for the right. Errors kErrRecordMissing (403),
  // kErrTextTooLong (406).
  virtual void SetMemo(DWORD pid, const char* text);
  // Checks the six fields of `data` (404, 407, 406 with the field's name
  // as detail, in the order Code, Name, Abbr, Place, Detail) and writes
  // "Code", "Name", "Abbr", "Status", "Place", "Detail".
  virtual void CheckAndStoreFields(CQObject* record, const CQProjectData& data);
  // Every field of the record into `data` (absent ones as initialised).
  virtual void ReadProjectData(CQObject* record, CQProjectData& data);
  virtual int ProjectExists(DWORD pid, int writable);
  // Abbreviation, else name, else code.
  virtual const char* GetDataShortName(const CQProjectData& data);
  // Entries of "ActiveIndex" (kind 0), "CompleteIndex" (1) or "Projects"
  // (any other kind); 0 when the map is missing.
  virtual int GetProjectCountOf(int kind, int writable);

  // ---- Listing (project_logic.cc) ----

  // One page of the map: `list` emptied, the previous / next ids and the
  // total zeroed; then the page (see ListProjectPage) and the map's entry
  // count. A missing map leaves everything empty.
  virtual void ListAllProjects(int reverse, int page_size, DWORD anchor,
                               int backward, CQPtrList<CQProjectData>& list,
                               DWORD& prev_id, DWORD& next_id, int& total);
  virtual void ListActiveProjects(int reverse, int page_size, DWORD anchor,
                                  int backward, CQPtrList<CQProjectData>& list,
                                  DWORD& prev_id, DWORD& next_id, int& total);
  virtual void ListCompleteProjects(int reverse, int page_size, DWORD anchor,
                                    int backward,
                                    CQPtrList<CQProjectData>& list,
                                    DWORD& prev_id, DWORD& next_id, int& total);
  // At most `page_size` entries of `map` starting at the anchor project (or,
  // `backward`, ending at it; no anchor: the first entries, or the last ones
  // reversed), in reverse order when asked, appended to `list`; the ids of the
  // entries just before and after the page (0: none).
  // kErrRecordUnavailable (401) when no page can be made, kErrNoMemory (1) when
  // no data can be allocated.
  virtual void ListProjectPage(CQObject* map, int reverse, int page_size,
                               DWORD anchor, int backward,
                               CQPtrList<CQProjectData>& list, DWORD& prev_id,
                               DWORD& next_id);

  // ---- Search (project_logic.cc) ----

  // Whether the keyword is found (on character boundaries) in "Code",
  // "Name" or "Abbr", with `long_fields` also "Place", "Detail" or
  // "Memo"; each field brought into the search form first with
  // `normalize`. An empty keyword matches.
  virtual int MatchSearchText(CQObject* record, const char* keyword,
                              int normalize, int long_fields);
  // The logged-in user's personal "Project" record (505), made when
  // `create`; null when nobody is logged in.
  virtual CQObject* GetPersonalTopRecord(int create);

  // ---- CSV files (project_logic_csv.cc) ----

  // One step of an import: the upload (when given) saved as the import
  // file, then at most 1000 records (or 60 seconds) from record `first`.
  // The number of the last record handled when records remain, else 0 (and the
  // import file is removed). kErrProjectCsv (1202) when records failed (the
  // file stays), 3 when there is no import file.
  virtual int ImportProjectFile(CQFileData* file, int first);
  // Writes the projects of the kind (as GetProjectCountOf) in code order to
  // the response, one CSV line each, flushing after every line.
  virtual void ExportProjects(int kind);

 private:
  // A root link of the project database, made with `type_id` when
  // `create`.
  CQObject* GetRootLink(const char* link, int create, int type_id);
  // "CompleteIndex" for Status 1, else "ActiveIndex" (writable); 401 when
  // missing.
  CQObject* RequireStatusIndex(int status);
  // The field checks of CheckAndStoreFields without the writes.
  void CheckFields(const CQProjectData& data);
  // The common part of the three List operations: the outputs emptied,
  // then, when `map` is not null, its page and its entry count.
  void ListMap(CQObject* map, int reverse, int page_size, DWORD anchor,
               int backward, CQPtrList<CQProjectData>& list, DWORD& prev_id,
               DWORD& next_id, int& total);
  // The CSV line of one project into `out`.
  void FormatExportLine(const CQProjectData& data, CQString& out);
};

#endif  // TOVI_APPS_PROJECT_PROJECT_LOGIC_H_
