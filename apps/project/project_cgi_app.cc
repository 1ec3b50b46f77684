/*
 * Turns page requests for projects into calls on the project logic and writes the answers as view
 * items, redirects or a CSV download. DispatchOperation looks the requested name up in a table and
 * runs the matching method, which reads its own arguments from the request. Changing operations
 * call the logic and then redirect with result 0, while views build a tree of items, write it to
 * the output and return 1. The views that show whole projects share WriteProjectView, so a
 * property added there appears in the index, the search page and the single project alike.
 */
#include "apps/project/project_cgi_app.h"

#include "apps/project/project_logic.h"
#include "apps/project/project_search.h"
#include "base/date.h"
#include "base/dword_array.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "db/search.h"
#include "framework/app_csv.h"
#include "framework/cgi_controller.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

// Text flags of the views.
constexpr int kTagText = kFlagScript;  // HTML-escaped
// Used for detail and memo only, the two texts that may carry links and line breaks in the tag
// form.
constexpr int kTagLongText = kFlagScript | kFlagLinks;
// Stored texts are always HTML-escaped: the plain form only leaves out the
// links and line breaks.
constexpr int kPlainText = kFlagScript;
constexpr int kUrlText = kFlagRaw | kFlagScript | kFlagUrl;
// The date-time format of the views.
constexpr int kDateTimeFlags = 112;

// One table row. The lambdas capture nothing, so they convert to plain function pointers, and they
// call virtual methods through the reference, so an override in a derived class still takes
// effect.
struct CQProjectOperation {
  const char* name;
  int (*call)(CQProjectCGIApp& app, CQString& output);
};

// The operations in the order they are compared.
const CQProjectOperation kProjectOperations[] = {
    {"AddProject",
     [](CQProjectCGIApp& a, CQString&) { return a.AddProject(); }},
    {"ModifyProject",
     [](CQProjectCGIApp& a, CQString&) { return a.ModifyProject(); }},
    {"DeleteProject",
     [](CQProjectCGIApp& a, CQString&) { return a.DeleteProject(); }},
    {"DeleteProjects",
     [](CQProjectCGIApp& a, CQString&) { return a.DeleteProjects(); }},
    {"SetMemo", [](CQProjectCGIApp& a, CQString&) { return a.SetMemo(); }},
    {"SetAccess", [](CQProjectCGIApp& a, CQString&) { return a.SetAccess(); }},
    {"ImportProject",
     [](CQProjectCGIApp& a, CQString&) { return a.ImportProject(); }},
    {"ViewExistProjectIDs",
     [](CQProjectCGIApp& a, CQString& o) { return a.ViewExistProjectIDs(o); }},
    {"ViewIndex",
     [](CQProjectCGIApp& a, CQString& o) { return a.ViewIndex(o); }},
    {"ViewProject",
     [](CQProjectCGIApp& a, CQString& o) { return a.ViewProject(o, 0); }},
    {"ViewProjectTag",
     [](CQProjectCGIApp& a, CQString& o) { return a.ViewProject(o, 1); }},
    {"IsSearchResult",
     [](CQProjectCGIApp& a, CQString& o) { return a.IsSearchResult(o); }},
    {"ViewSearchResult",
     [](CQProjectCGIApp& a, CQString& o) { return a.ViewSearchResult(o); }},
    {"ViewOptions",
     [](CQProjectCGIApp& a, CQString& o) { return a.ViewOptions(o); }},
    {"ViewAccess",
     [](CQProjectCGIApp& a, CQString& o) { return a.ViewAccess(o); }},
    {"IsAccess", [](CQProjectCGIApp& a, CQString& o) { return a.IsAccess(o); }},
    {"OutputProject",
     [](CQProjectCGIApp& a, CQString&) { return a.OutputProject(); }},
};

const char* TrueFalse(int flag) { return flag ? "true" : "false"; }

}  // namespace

CQProjectCGIApp::CQProjectCGIApp(CQSystem* system) : CQProjectAppBase(system) {}

CQProjectCGIApp::~CQProjectCGIApp() = default;

// The first matching row wins. The output is emptied before the call, so an operation that writes
// no view, such as a redirect or a refused non-POST request, leaves no earlier text behind. An
// unknown name reaches the base class with the output untouched.
int CQProjectCGIApp::DispatchOperation(const char* name, CQString& output) {
  for (const CQProjectOperation& operation : kProjectOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      output.Empty();
      return operation.call(*this, output);
    }
  }
  return CQProjectAppBase::DispatchOperation(name, output);
}

void CQProjectCGIApp::ViewCSVErrors(const CQPtrList<CQCSVError>& errors,
                                    CQViewObjectItem* view) {
  int line = GetArgLong("line", 0, 0);
  // Zero means that no import position was sent, and then the request is left as it is. The value
  // must be put back before the base builds the error list.
  if (line != 0) SetArgLong("line", line);
  CQProjectAppBase::ViewCSVErrors(errors, view);
}

// ---- Helpers ----

const char* CQProjectCGIApp::ArgText(const char* name) {
  // Callers use the result without a null test, as OutputProject does with file_name[0], so a
  // missing argument has to come back as an empty string.
  const char* text = GetArgText(name, 0);
  return text != nullptr ? text : "";
}

// The id is not read here, because a new project has none yet; ModifyProject sets it itself. A
// field missing from the request arrives as empty text or status 0, not as a mark for "unchanged",
// so an edit form should send them all.
void CQProjectCGIApp::ReadProjectForm(CQProjectData& data) {
  data.code = ArgText("code");
  data.name = ArgText("name");
  data.abbr = ArgText("abbr");
  data.place = ArgText("place");
  data.detail = ArgText("detail");
  data.status = GetArgLong("status", 0, 0);
}

// The constant 0 lets a write operation end with a single return statement. The extra text is a
// query part that begins with "&", or null when there is nothing to add.
int CQProjectCGIApp::RedirectWith(const char* extra) {
  RedirectToPage(extra, nullptr, nullptr, 0);
  return 0;
}

void CQProjectCGIApp::WriteProjectList(const CQPtrList<CQProjectData>& list,
                                       CQViewObjectItem* object) {
  CQViewArrayItem* array = object->SetArray("projects");
  // GetNext returns the current entry and moves pos on, which is why the loop header has no step
  // of its own.
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    WriteProjectView(*list.GetNext(pos), array->AddObject(), 1);
  }
}

// An id of 0 means there is no neighbour. Leaving the property out lets a template test for its
// presence.
void CQProjectCGIApp::WriteNeighbours(DWORD prev_id, DWORD next_id,
                                      CQViewObjectItem* object) {
  if (prev_id != 0) SetDWordProperty(object, "previd", prev_id);
  if (next_id != 0) SetDWordProperty(object, "nextid", next_id);
}

// Without a user id neither property is written. When an id is set but no name is found, the id
// still appears alone.
void CQProjectCGIApp::WriteUser(CQViewObjectItem* object, const char* id_name,
                                const char* name, DWORD uid, int flags) {
  if (uid == 0) return;
  SetDWordProperty(object, id_name, uid);
  const char* user = GetProjectLogic()->GetAnyUserName(uid, 0);
  if (user != nullptr) SetTextProperty(object, name, user, flags);
}

void CQProjectCGIApp::WriteDateTime(CQViewObjectItem* object, const char* name,
                                    const CQDateTime& value, int flags) {
  // An unset time leaves the property out altogether, so a project without a memo time has no
  // "memo_dt".
  if (!value.IsValid()) return;
  CQString text;
  GetSystem()->FormatDateTimeDefault(value, text, kDateTimeFlags);
  SetTextProperty(object, name, text.GetString(), flags);
}

// ---- Write operations ----

int CQProjectCGIApp::AddProject() {
  if (!IsPostRequest()) return 1;
  CQProjectData data;
  ReadProjectForm(data);
  DWORD pid = GetProjectLogic()->AddProject(data, 1);
  CQString extra;
  // A new project with id 57 adds "&pid=57", so the page reached by the redirect can show it.
  extra.Format("&%s=%d", "pid", static_cast<int>(pid));
  return RedirectWith(extra.GetString());
}

int CQProjectCGIApp::ModifyProject() {
  if (!IsPostRequest()) return 1;
  CQProjectData data;
  // The id comes from "pid" and is used twice: to tell the logic which project to change, and
  // again in the redirect.
  data.id = GetArgDWord("pid", 0, 0);
  ReadProjectForm(data);
  GetProjectLogic()->ModifyProject(data, 1);
  CQString extra;
  extra.Format("&%s=%d", "pid", static_cast<int>(data.id));
  return RedirectWith(extra.GetString());
}

int CQProjectCGIApp::DeleteProject() {
  if (!IsPostRequest()) return 1;
  GetProjectLogic()->DeleteProject(GetArgDWord("pid", 0, 0), 1);
  return RedirectWith(nullptr);
}

int CQProjectCGIApp::DeleteProjects() {
  if (!IsPostRequest()) return 1;
  // Must stay ahead of the logic call: a user without the right gets the error before anything is
  // deleted.
  GetSystem()->CheckAdminRight();
  CQDate from, to;
  // A missing part becomes -1, which no real year, month or day can equal, so it stays distinct
  // from a value that was sent.
  from.Set(GetArgLong("year", 0, -1), GetArgLong("month", 0, -1),
           GetArgLong("day", 0, -1));
  to.Set(GetArgLong("end_year", 0, -1), GetArgLong("end_month", 0, -1),
         GetArgLong("end_day", 0, -1));
  GetProjectLogic()->DeleteProjects(from, to, GetArgLong("status", 0, 0),
                                    GetArgLong("report", 0, 0) != 0);
  return RedirectWith(nullptr);
}

int CQProjectCGIApp::SetMemo() {
  if (!IsPostRequest()) return 1;
  // A missing "memo" is passed on as empty text.
  GetProjectLogic()->SetMemo(GetArgDWord("pid", 0, 0), ArgText("memo"));
  return RedirectWith(nullptr);
}

int CQProjectCGIApp::SetAccess() {
  if (!IsPostRequest()) return 1;
  // The right is checked before the manager list is read or changed.
  GetSystem()->CheckAdminRight();
  CQDWordArray ids;
  GetArgDWordList("uids", ids, 0);
  GetProjectLogic()->SetAccessUserIDs(GetArgLong("access", 0, 0), ids);
  return RedirectWith(nullptr);
}

// There is no POST test here, because the redirect that continues an import arrives as a GET. With
// no "line" the first record is 1, or 2 when "item" is nonzero and the column names are skipped.
// If a step returns 50, the redirect carries "line=50" and, without "item", the next step begins
// at record 51.
int CQProjectCGIApp::ImportProject() {
  int first = GetArgLong("line", 0, 0) + 1;
  if (GetArgLong("item", 0, 0) != 0) ++first;
  int next =
      GetProjectLogic()->ImportProjectFile(GetUploadedFile("file"), first);
  // Zero means that no records remain, so the import ends on the return page. Any other value is
  // the counter for the next step, which goes back to the current page by its name.
  if (next == 0) return RedirectWith(nullptr);
  CQString extra;
  extra.Format("&%s=%d&%s=1", "line", next, "_nn");
  RedirectToPage(extra.GetString(), GetSystem()->GetPageName(), nullptr, 0);
  return 0;
}

// ---- View operations ----

int CQProjectCGIApp::ViewExistProjectIDs(CQString& output) {
  CQDWordArray ids;
  GetArgDWordList("pid", ids, 0);
  CQViewArrayItem array;
  // Ids that name no project are dropped and the rest keep their order. With no match the output
  // is an empty array.
  for (int i = 0; i < ids.GetCount(); ++i) {
    if (GetProjectLogic()->ProjectExists(ids.GetAt(i), 0)) {
      AddDWordItem(&array, ids.GetAt(i));
    }
  }
  array.Write(output);
  return 1;
}

int CQProjectCGIApp::ViewIndex(CQString& output) {
  DWORD anchor = 0;
  int backward = 0;
  // The test is for presence, not value, so "headid" wins when both arguments are sent and
  // "tailid" is then ignored. With neither, the anchor stays 0 and the direction forward.
  if (GetArg("headid", 0) != nullptr) {
    anchor = GetArgDWord("headid", 0, 0);
  } else if (GetArg("tailid", 0) != nullptr) {
    anchor = GetArgDWord("tailid", 0, 0);
    backward = 1;
  }
  int reverse = GetArgLong("rev", 0, 0);
  // The default is -1 because 0 already selects the projects that are not complete; a missing
  // "view" must fall through to the full list.
  int view = GetArgLong("view", 0, -1);
  CQPtrList<CQProjectData> list;
  DWORD prev_id = 0, next_id = 0;
  int total = 0;
  CQProjectLogic* logic = GetProjectLogic();
  if (view == 0) {
    logic->ListActiveProjects(reverse, kPageSize, anchor, backward, list,
                              prev_id, next_id, total);
  } else if (view == 1) {
    logic->ListCompleteProjects(reverse, kPageSize, anchor, backward, list,
                                prev_id, next_id, total);
  } else {
    logic->ListAllProjects(reverse, kPageSize, anchor, backward, list, prev_id,
                           next_id, total);
  }
  CQViewObjectItem object;
  WriteProjectList(list, &object);
  SetLongProperty(&object, "total", total);
  WriteNeighbours(prev_id, next_id, &object);
  object.Write(output);
  return 1;
}

int CQProjectCGIApp::ViewProject(CQString& output, int tag) {
  CQProjectData data;
  data.id = GetArgDWord("pid", 0, 0);
  // Only the id is filled in beforehand; the logic completes the rest of the record or reports
  // that it found none.
  if (!GetProjectLogic()->GetProjectData(data, 0, 0)) {
    ThrowError(kErrRecordMissing);
  }
  CQViewObjectItem object;
  WriteProjectView(data, &object, tag);
  object.Write(output);
  return 1;
}

// The caller supplies the object, so the same code fills a lone view and an entry of a list.
void CQProjectCGIApp::WriteProjectView(const CQProjectData& data,
                                       CQViewObjectItem* object, int tag) {
  int text = tag ? kTagText : kPlainText;
  int long_text = tag ? kTagLongText : kPlainText;
  SetDWordProperty(object, "id", data.id);
  SetTextProperty(object, "code", data.code.GetString(), text);
  SetTextProperty(object, "name", data.name.GetString(), text);
  SetTextProperty(object, "abbr", data.abbr.GetString(), text);
  SetLongProperty(object, "status", data.status);
  SetTextProperty(object, "place", data.place.GetString(), text);
  SetTextProperty(object, "detail", data.detail.GetString(), long_text);
  SetTextProperty(object, "memo", data.memo.GetString(), long_text);
  // In the tag form "memo" has links and line breaks worked in, so the memo is given a second time
  // without them. The plain form needs no such copy.
  if (tag) SetTextProperty(object, "memo_value", data.memo.GetString(), text);
  WriteUser(object, "memo_uid", "memo_user", data.memo_uid, text);
  WriteDateTime(object, "memo_dt", data.memo_dt, text);
  WriteUser(object, "CUID", "CName", data.cuid, text);
  WriteDateTime(object, "CDT", data.cdt, text);
  // Equal times mean the project was not modified after its creation, so the modifier is left out.
  // This return skips everything below it; a property meant for every project has to be written
  // above.
  if (data.mdt.Compare(data.cdt) == 0) return;
  WriteUser(object, "MUID", "MName", data.muid, text);
  WriteDateTime(object, "MDT", data.mdt, text);
}

int CQProjectCGIApp::IsSearchResult(CQString& output) {
  int found = GetProjectLogic()->FindSearchResult(GetArgDWord("suid", 0, 0),
                                                  GetArgDWord("sno", 0, 0),
                                                  GetArgLong("page", 0, 0), 0);
  output = TrueFalse(found);
  return 1;
}

int CQProjectCGIApp::ViewSearchResult(CQString& output) {
  CQProjectLogic* logic = GetProjectLogic();
  // All settings must be made before the search is run below; the results, serial, page and
  // neighbours are read from this object afterwards.
  CQProjectSearch search(logic);
  search.SetNormalize(1);
  search.SetReverse(GetArgLong("rev", 0, 0));
  search.SetPageSize(kPageSize);
  // Here too -1 stands for a missing status, since 0 is a status of its own.
  search.SetStatus(GetArgLong("status", 0, -1));
  search.SetSerial(GetArgDWord("sno", 0, 0));
  search.SetPageNumber(GetArgLong("page", 0, 0));
  search.SetHeadID(GetArgDWord("headid", 0, 0));
  search.SetTailID(GetArgDWord("tailid", 0, 0));
  const char* text = ArgText("text");
  search.SetCondition(text, "", kSearchContains, 0);
  // Stored results belong to a user, so only a logged-in user's search goes through ExecuteSearch
  // with "suid"; anyone else gets a plain run.
  if (logic->GetLoginUserID() != 0) {
    logic->ExecuteSearch(&search, GetArgDWord("suid", 0, 0));
  } else {
    logic->RunSearch(&search);
  }
  CQViewObjectItem object;
  CQViewArrayItem* projects = object.SetArray("projects");
  const CQDWordArray& ids = search.GetResultIDs();
  // The search yields ids only, so each project is read again here. One that can no longer be read
  // is skipped, and the page may then show fewer than 20 entries.
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQProjectData data;
    data.id = ids.GetAt(i);
    if (logic->GetProjectData(data, 0, 0)) {
      WriteProjectView(data, projects->AddObject(), 1);
    }
  }
  SetDWordProperty(&object, "sno", search.GetSerial());
  SetLongProperty(&object, "page", search.GetPageNumber());
  // The same criteria text is written twice with different flags, once as page text and once for
  // use in a URL.
  SetTextProperty(&object, "text", search.GetCriteriaText(), kTagText);
  SetTextProperty(&object, "urltext", search.GetCriteriaText(), kUrlText);
  // Unlike the index, this view writes both ids even when they are 0, so a template must test the
  // value and not the presence.
  SetDWordProperty(&object, "previd", search.GetPrevID());
  SetDWordProperty(&object, "nextid", search.GetNextID());
  CQViewArrayItem* words = object.SetArray("words");
  CQStringList& keywords = search.GetKeywords();
  for (CQPosition pos = keywords.GetHeadPosition(); pos != nullptr;) {
    AddTextItem(words, keywords.GetNext(pos)->GetString(), kTagText);
  }
  SetLongProperty(&object, "status", search.GetStatus());
  if (search.GetReverse()) object.SetValue("rev", "true");
  object.Write(output);
  return 1;
}

int CQProjectCGIApp::ViewOptions(CQString& output) {
  CQProjectLogic* logic = GetProjectLogic();
  CQPtrList<CQProjectData> list;
  DWORD prev_id = 0, next_id = 0;
  int total = 0;
  // Anchor 0 and a forward direction take the list from its start; "rows" limits its length, 100
  // when missing.
  logic->ListActiveProjects(0, GetArgLong("rows", 0, 100), 0, 0, list, prev_id,
                            next_id, total);
  CQViewObjectItem object;
  WriteNeighbours(prev_id, next_id, &object);
  CQViewArrayItem* projects = object.SetArray("projects");
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    const CQProjectData* data = list.GetNext(pos);
    CQViewObjectItem* item = projects->AddObject();
    SetDWordProperty(item, "id", data->id);
    SetTextProperty(item, "code", data->code.GetString(), kTagText);
    SetTextProperty(item, "text", logic->GetDataShortName(*data), kTagText);
  }
  // Comes after the loop because GetDataShortName still goes through the logic for each entry.
  logic->CloseProjectDatabase();
  object.Write(output);
  return 1;
}

int CQProjectCGIApp::ViewAccess(CQString& output) {
  CQDWordArray ids;
  CQViewObjectItem object;
  // When the logic reports no list in force, nothing is added and the output is an empty object.
  if (GetProjectLogic()->GetAccessUserIDs(ids, 0)) {
    object.SetValue("access", "true");
    CQViewArrayItem* uids = object.SetArray("uids");
    for (int i = 0; i < ids.GetCount(); ++i) AddDWordItem(uids, ids.GetAt(i));
  }
  object.Write(output);
  return 1;
}

int CQProjectCGIApp::IsAccess(CQString& output) {
  output = TrueFalse(GetProjectLogic()->CanAccess(0, 0));
  return 1;
}

// ---- Download ----

int CQProjectCGIApp::OutputProject() {
  const char* file_name = ArgText("_dl");
  // Checked before the response is touched, so the error is raised with no download name or
  // content type set.
  if (file_name[0] == '\0') ThrowError(kErrNoObject);
  CQCGIController& controller = GetSystem()->GetController();
  controller.SetDownloadName(file_name);
  controller.SetContentType("text/csv");
  CQString header;
  int items = GetArgLong("item", 0, 0);
  // Column arguments count from 1. With "item" 2, "name1" Code and "name2" Place, the header
  // becomes "Code","Place" followed by a line end; with "item" 0 it stays empty.
  for (int i = 1; i <= items; ++i) {
    CQString name;
    name.Format("%s%d", "name", i);
    if (i > 1) header.Append(",");
    header.Append("\"");
    header.Append(ArgText(name.GetString()));
    header.Append("\"");
  }
  if (items > 0) header.Append("\r\n");
  // The header line has to go out before the export, which adds the project records after it. The
  // name and content type are set earlier still, as they belong ahead of the body.
  controller.WriteResponse(header.GetString());
  GetProjectLogic()->ExportProjects(GetArgLong("status", 0, 0));
  return 0;
}
