// CQProjectCGIApp: the project pages. Templates reach the application
// "Project" by name to add, change and delete projects, to list and search
// them, to import and export them as CSV and to set who may manage them.
//
// Operations (names compared without regard to ASCII case):
//   write  "AddProject", "ModifyProject", "DeleteProject", "DeleteProjects",
//          "SetMemo", "SetAccess": only on a POST request (any other
//          method: nothing, 1); after the logic's work a redirect to the
//          return page, 0. "DeleteProjects" and "SetAccess" are the
//          administrator's: they ask the system's CheckAdminRight
//          (kErrAdminRight (313)).
//   import "ImportProject": one step of the stepwise CSV import; it runs on
//          the redirect (a GET) that continues an import as well.
//   view   "ViewExistProjectIDs", "ViewIndex", "ViewProject",
//          "ViewProjectTag", "IsSearchResult", "ViewSearchResult",
//          "ViewOptions", "ViewAccess", "IsAccess": the view (or "true" /
//          "false") in the output, 1.
//   file   "OutputProject": a CSV download written to the response, 0.
// Any other name goes to the base class.
//
// Text flags of the project views (framework/system.h): every text is
// HTML-escaped and escaped for a quoted script string (kFlagScript); the
// tag form writes detail and memo also with links and line breaks
// (kFlagLinks).
//
// Errors: kErrRecordMissing (403) "ViewProject" of a missing project;
// kErrNoObject (7) "OutputProject" without "_dl"; the logic's errors pass
// through.
#ifndef TOVI_APPS_PROJECT_PROJECT_CGI_APP_H_
#define TOVI_APPS_PROJECT_PROJECT_CGI_APP_H_

#include "apps/project/project_app_base.h"
#include "apps/project/project_data.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"

class CQCSVError;
class CQViewArrayItem;
class CQViewObjectItem;

class CQProjectCGIApp : public CQProjectAppBase {
 public:
  // Projects a page of "ViewIndex" and "ViewSearchResult" shows.
  static constexpr int kPageSize = 20;

  explicit CQProjectCGIApp(CQSystem* system);
  ~CQProjectCGIApp() override;

  int DispatchOperation(const char* name, CQString& output) override;
  // A nonzero "line" is put back into the request as a number (so the
  // error page can offer to go on), then the base's error list.
  void ViewCSVErrors(const CQPtrList<CQCSVError>& errors,
                     CQViewObjectItem* view) override;

  // ---- Write operations ----

  // "code", "name", "abbr", "place", "detail", "status"; redirect with
  // "&pid=<new id>".
  virtual int AddProject();
  // "pid" and the fields of AddProject; redirect with "&pid=<id>".
  virtual int ModifyProject();
  // "pid".
  virtual int DeleteProject();
  // "year", "month", "day", "end_year", "end_month", "end_day" (-1 when
  // missing), "status", "report" (0): deletion by creation period; a
  // nonzero "report" keeps the projects that reports refer to.
  virtual int DeleteProjects();
  // "pid", "memo".
  virtual int SetMemo();
  // "access" and every "uids".
  virtual int SetAccess();
  // One import step from record "line" + 1 (+ 1 more when "item" is
  // nonzero: the first line holds the column names), with the upload
  // "file" when there is one. While records remain: a redirect to the
  // current page with "&line=<record counter>&_nn=1"; at the end: a
  // redirect to the return page. 0.
  virtual int ImportProject();

  // ---- View operations ----

  // The array of the "pid" values (request order) that name projects.
  virtual int ViewExistProjectIDs(CQString& output);
  // A page of 20 projects: anchor "headid" (page starts there) or
  // "tailid" (page ends there), "rev", "view" (0 not complete, 1
  // complete, other all). { "projects", "total", "previd", "nextid" },
  // each id only when nonzero.
  virtual int ViewIndex(CQString& output);
  // The project of "pid" (kErrRecordMissing (403) when missing).
  virtual int ViewProject(CQString& output, int tag);
  // The properties of one project into `object` (see the header comment
  // for the text flags): id, code, name, abbr, status, place, detail,
  // memo (tag form: memo_value), the memo writer and time, the creator
  // and creation time, and the modifier and modification time only when
  // the modification time differs from the creation time.
  virtual void WriteProjectView(const CQProjectData& data,
                                CQViewObjectItem* object, int tag);
  // "true" when the stored result page ("suid", "sno", "page") exists.
  virtual int IsSearchResult(CQString& output);
  // The search page: "text" (keywords, all must match), "status", "rev",
  // "sno", "page", "headid", "tailid"; stored per user when logged in.
  // { "projects", "sno", "page", "text", "urltext", "previd", "nextid"
  // (0 when none), "words", "status", "rev" ("true" only when reversed) }.
  virtual int ViewSearchResult(CQString& output);
  // The first "rows" (100) not complete projects for option lists:
  // { "previd", "nextid", "projects": [ { "id", "code", "text" } ] }; the
  // project database is released afterwards.
  virtual int ViewOptions(CQString& output);
  // { "access": "true", "uids": [...] } while the manager list is in
  // force, else {}.
  virtual int ViewAccess(CQString& output);
  // "IsAccess": "true" or "false" (read-only, not required).
  virtual int IsAccess(CQString& output);

  // ---- Download ----

  // "_dl" (the file name; kErrNoObject (7) when empty), "item" (column names
  // "name1".."name<item>" as a header line), "status" (0 not complete, 1
  // complete, other all). 0.
  virtual int OutputProject();

 private:
  // The text of an argument, "" when missing.
  const char* ArgText(const char* name);
  // The project form fields into `data`.
  void ReadProjectForm(CQProjectData& data);
  // RedirectToPage to the return page with `extra`; 0.
  int RedirectWith(const char* extra);
  // The array `name` of `object` with one project view (tag form) each.
  void WriteProjectList(const CQPtrList<CQProjectData>& list,
                        CQViewObjectItem* object);
  // "previd" and "nextid", each only when nonzero.
  void WriteNeighbours(DWORD prev_id, DWORD next_id, CQViewObjectItem* object);
  // The name of the user (deleted users included) as `name`, with the id
  // as `id_name`, when the id is set.
  void WriteUser(CQViewObjectItem* object, const char* id_name,
                 const char* name, DWORD uid, int flags);
  // The date-time as formatted by the system (flags 112) when valid.
  void WriteDateTime(CQViewObjectItem* object, const char* name,
                     const CQDateTime& value, int flags);
};

#endif  // TOVI_APPS_PROJECT_PROJECT_CGI_APP_H_
