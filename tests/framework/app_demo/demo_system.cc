/*
 * Registers two small applications with a system and runs their named operations, which read typed
 * request arguments and answer with a written view or a redirect. Saving and viewing a note share
 * one linked "Note" object in the "notes" database, so both sides must use the same property names
 * and types. The value returned by a dispatch decides what happens to the surrounding page: 1 lets
 * it go on, 0 ends it because a redirect has taken its place.
 */
#include "tests/framework/app_demo/demo_system.h"

#include "base/date.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "framework/logic_base.h"
#include "framework/view_item.h"

namespace {

constexpr int kRecord = 2;
constexpr int kValues = 3;

// Zero from the comparison means equal, and case is ignored, so "save" in a page also runs "Save".
int Is(const char* name, const char* operation) {
  return CompareNoCaseSjis(name, operation) == 0;
}

}  // namespace

// ---- System ----

void CQDemoSystem::RegisterApplications() {
  GetAppList().AddTail(new CQNotesApp(this));
  GetAppList().AddTail(new CQEchoApp(this));
}

// Null stands for an absent argument, which lets GetReturnDirectory tell when to fall back.
const char* CQDemoSystem::ArgText(const char* name) {
  CQValue* value = GetRequestArg(name);
  return value != nullptr ? value->GetString() : nullptr;
}

const char* CQDemoSystem::GetReturnPage() { return ArgText("_rf"); }

const char* CQDemoSystem::GetReturnDirectory() {
  // A form sent with _d=notes&_rf=show and no "_rd" therefore returns to _d=notes&_f=show.
  const char* directory = ArgText("_rd");
  return directory != nullptr ? directory : ArgText("_d");
}

const char* CQDemoSystem::GetReturnArgs() { return ArgText("_ra"); }

// ---- Notes ----

CQNotesApp::CQNotesApp(CQSystem* system) : CQCGIAppBase(system) {
  MakeLogic<CQLogicBase>();
}

int CQNotesApp::DispatchOperation(const char* name, CQString& output) {
  // Cleared first, so an unknown operation or a refused GET puts nothing into the page.
  output.Empty();
  if (Is(name, "Save")) return Save();
  if (Is(name, "View")) View(output);
  return 1;
}

int CQNotesApp::Save() {
  // This comes before any argument is read, so a GET without a title raises no error.
  if (!IsPostRequest()) return 1;
  CQLogicBase* logic = GetLogic();
  // The 1 makes the title required. All arguments are read before the note is opened, so a refused
  // one stores nothing.
  const char* title = GetArgText("title", 1);
  int count = GetArgLong("count", 0, 0);
  DWORD id = GetArgDWord("id", 0, 0);
  INT64 big = GetArgInt64("big", 0, 0);
  CQDate date;
  GetArgYmd("y", "m", "d", date, 0);
  CQStringList tags;
  GetArgTextList("tag", tags, 0);

  CQObject* note = logic->OpenLinked(nullptr, "notes", "Note", 1, kRecord, 1,
                                     kLogicUnitSize);
  logic->SetStringProperty(note, "Title", title);
  logic->SetLongProperty(note, "Count", count);
  logic->SetDWordProperty(note, "Id", id);
  logic->SetInt64Property(note, "Big", big);
  logic->SetDateProperty(note, "Date", date);
  logic->SetStringList(logic->GetLinked(note, "Tags", kValues), tags, 1);
  // With three nulls the target comes from the system's GetReturnPage, GetReturnDirectory and
  // GetReturnArgs.
  RedirectToPage(nullptr, nullptr, nullptr, 0);
  return 0;
}

void CQNotesApp::View(CQString& output) {
  CQLogicBase* logic = GetLogic();
  CQViewObjectItem view;
  CQObject* root = logic->OpenDatabase(nullptr, "notes", 0, 0, kLogicUnitSize);
  CQObject* note = nullptr;
  if (root != nullptr) note = logic->FindOrCreateLinked(root, "Note", 0, -1);
  // With nothing stored the view gets no members and is written as "{  }".
  if (note != nullptr) {
    SetTextProperty(&view, "title", logic->GetStringProperty(note, "Title"),
                    kFlagScript);
    SetLongProperty(&view, "count", logic->GetLongProperty(note, "Count", 0));
    SetDWordProperty(&view, "id", logic->GetDWordProperty(note, "Id", 0));
    // The final 1 groups the digits: 9876543210 becomes 9,876,543,210.
    SetInt64Property(&view, "big", logic->GetInt64Property(note, "Big", 0), 1);
    SetFormattedProperty(&view, "date", logic->GetProperty(note, "Date"), 0);
    CQStringList tags;
    logic->GetStringList(logic->GetLinked(note, "Tags", -1), tags);
    CQViewArrayItem* list = view.SetArray("tags");
    CQViewObjectItem* nested = view.SetObject("nested");
    CQViewArrayItem* rows = nested->SetArray("rows");
    int n = 0;
    for (CQPosition pos = tags.GetHeadPosition(); pos != nullptr;) {
      const char* tag = tags.GetNext(pos)->GetString();
      AddTextItem(list, tag, kFlagScript);
      CQViewObjectItem* row = rows->AddObject();
      // Rows count from 1.
      SetLongProperty(row, "n", ++n);
      SetTextProperty(row, "tag", tag, kFlagScript);
    }
    nested->SetArray("empty");
  }
  view.Write(output);
}

// ---- Echo ----

CQEchoApp::CQEchoApp(CQSystem* system) : CQCGIAppBase(system) {
  MakeLogic<CQLogicBase>();
}

int CQEchoApp::DispatchOperation(const char* name, CQString& output) {
  output.Empty();
  if (Is(name, "Home")) {
    if (!IsPostRequest()) return 1;
    RedirectToIndex(nullptr);
    return 0;
  }
  if (!Is(name, "Args")) return 1;
  CQViewObjectItem view;
  // The last argument is the default for a missing value; "12abc" reads as 12.
  SetLongProperty(&view, "n", GetArgLong("n", 0, -1));
  SetDWordProperty(&view, "dw", GetArgDWord("dw", 0, 7));
  SetInt64Property(&view, "big", GetArgInt64("big", 0, 0), 1);
  SetTextProperty(&view, "text", GetArgText("text", 0), kFlagScript);
  CQDate date;
  GetArgYmd("y", "m", "d", date, 0);
  CQViewArrayItem* ymd = view.SetArray("ymd");
  AddLongItem(ymd, date.year);
  AddLongItem(ymd, date.month);
  AddLongItem(ymd, date.day);
  CQDWordArray ids;
  // An entry that is no number stays in the list as 0: 3, x, 7 gives 3, 0, 7.
  GetArgDWordList("id", ids, 0);
  CQViewArrayItem* list = view.SetArray("ids");
  for (int i = 0; i < ids.GetCount(); ++i) AddDWordItem(list, ids.GetAt(i));
  view.Write(output);
  return 1;
}
