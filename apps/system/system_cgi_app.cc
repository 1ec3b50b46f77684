// The administration application: its base, the dispatcher, and the
// write operations of links, anniversaries and holidays.
#include "apps/system/system_cgi_app.h"

#include "apps/system/system_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/value_collection.h"
#include "db/stored_list.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

// One operation name of the dispatcher and its call.
struct CQSystemOperation {
  // The method's own name, made by the macros below, so renaming a method also renames the
  // operation that templates call.
  const char* name;
  int (*call)(CQSystemCGIApp& app, CQString& output);
};

// Wraps the method in a captureless lambda, which converts to the plain function pointer of call.
// The write form drops the output, as those methods take none; the call stays virtual, so an
// override in a derived class is used.
#define TOVI_WRITE_OP(name)                                       \
  {                                                               \
#name, [](CQSystemCGIApp & a, CQString&) { return a.name(); } \
  }
#define TOVI_VIEW_OP(name)                                            \
  {                                                                   \
#name, [](CQSystemCGIApp & a, CQString & o) { return a.name(o); } \
  }

// Searched from the top by DispatchOperation; an operation absent from this table is not reached
// by name unless handled there or in the base.
const CQSystemOperation kSystemOperations[] = {
    TOVI_WRITE_OP(AddLink),
    TOVI_WRITE_OP(ModifyLink),
    TOVI_WRITE_OP(DeleteLink),
    TOVI_WRITE_OP(DeleteAllLinks),
    TOVI_WRITE_OP(SetLinkOrder),
    TOVI_VIEW_OP(ViewLink),
    TOVI_VIEW_OP(ViewLinks),
    TOVI_WRITE_OP(PutAnniversary),
    TOVI_WRITE_OP(ModifyAnniversary),
    TOVI_WRITE_OP(DeleteAnniversary),
    TOVI_WRITE_OP(ImportAnniversary),
    TOVI_WRITE_OP(DeleteAllAnniversary),
    TOVI_WRITE_OP(SetHoliday),
    TOVI_VIEW_OP(GetAnniversaryName),
    TOVI_VIEW_OP(ViewAnniversaries),
    TOVI_VIEW_OP(ViewWeekAnniversaries),
    TOVI_VIEW_OP(ViewThisMonthAnniversaries),
    TOVI_VIEW_OP(ViewNextMonthAnniversaries),
    TOVI_VIEW_OP(ViewHolidaySetting),
    TOVI_VIEW_OP(ViewThisMonthHolidays),
    TOVI_VIEW_OP(ViewNextMonthHolidays),
    TOVI_VIEW_OP(ViewMonthCalendar),
    TOVI_VIEW_OP(ViewScheduleMonthCalendar),
    TOVI_VIEW_OP(ViewScheduleEndMonthCalendar),
    TOVI_WRITE_OP(SetSMTPServer),
    TOVI_WRITE_OP(DisableSMTPServer),
    TOVI_VIEW_OP(ViewSMTPServer),
    TOVI_WRITE_OP(SetMailLog),
    TOVI_VIEW_OP(ViewMailLog),
    TOVI_VIEW_OP(CallAjax),
};

#undef TOVI_WRITE_OP
#undef TOVI_VIEW_OP

}  // namespace

// ---- CQSystemAppBase ----

CQSystemAppBase::CQSystemAppBase(CQSystem* system) : CQCGIAppBase(system) {
  SetMaxTextLength(kMaxTextLength);
  // GetSystemLogic casts to this class without a check, so the logic made here must remain a
  // CQSystemLogic or derive from it.
  MakeLogic<CQSystemLogic>();
}

CQSystemAppBase::~CQSystemAppBase() = default;

CQSystemLogic* CQSystemAppBase::GetSystemLogic() {
  return static_cast<CQSystemLogic*>(GetLogic());
}

// ---- CQSystemCGIApp ----

CQSystemCGIApp::CQSystemCGIApp(CQSystem* system) : CQSystemAppBase(system) {}

CQSystemCGIApp::~CQSystemCGIApp() = default;

// Tries the table, then the one operation without a method here, then the base, and passes on the
// result of the call made.
int CQSystemCGIApp::DispatchOperation(const char* name, CQString& output) {
  for (const CQSystemOperation& operation : kSystemOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      // Write operations have no access to output, so it is cleared for them here; a name left to
      // the base gets output untouched.
      output.Empty();
      return operation.call(*this, output);
    }
  }
  if (CompareNoCaseSjis(name, "IsMailSendable") == 0) {
    output = GetSystemLogic()->IsMailSendable(0) ? "true" : "false";
    return 1;
  }
  return CQSystemAppBase::DispatchOperation(name, output);
}

const char* CQSystemCGIApp::ArgText(const char* name, int required) {
  const char* text = GetArgText(name, required);
  // Only a missing required argument throws; a missing optional one becomes "", so callers need no
  // null test.
  if (text == nullptr && required) ThrowError(kErrArgMissing);
  return text != nullptr ? text : "";
}

// The 0 lets a write operation end with the redirect in its return statement.
int CQSystemCGIApp::RedirectWith(const char* extra) {
  RedirectToPage(extra, nullptr, nullptr, 0);
  return 0;
}

// Taken from the start time, not the clock, so a run that crosses midnight keeps one date
// throughout.
void CQSystemCGIApp::GetToday(CQDate& out) {
  CQDateTime now(GetSystem()->GetStartTime());
  out.Set(now.year, now.month, now.day);
}

int CQSystemCGIApp::ViewFlags() { return kFlagScript; }

// ---- Links ----

int CQSystemCGIApp::AddLink() {
  // Tested before the right, so a GET of the page does nothing and returns 1 instead of failing
  // for a user who is no administrator. The other write operations keep this order.
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  // Both texts are fetched before the logic is called, so a missing one throws before the list
  // changes.
  const char* name = ArgText("name", 1);
  const char* url = ArgText("url", 1);
  CQSystemLogic* logic = GetSystemLogic();
  CQObject* record = logic->AddLink(name, url);
  CQString extra;
  extra.Format("&%s=%d", "lid", static_cast<int>(logic->GetObjectID(record)));
  return RedirectWith(extra.GetString());
}

int CQSystemCGIApp::ModifyLink() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  const char* name = ArgText("name", 1);
  const char* url = ArgText("url", 1);
  // Not required: a missing lid reaches the logic as 0.
  DWORD lid = GetArgDWord("lid", 0, 0);
  GetSystemLogic()->ModifyLink(lid, name, url);
  CQString extra;
  extra.Format("&%s=%d", "lid", static_cast<int>(lid));
  return RedirectWith(extra.GetString());
}

int CQSystemCGIApp::DeleteLink() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  GetSystemLogic()->DeleteLink(GetArgDWord("lid", 0, 0));
  return RedirectWith(nullptr);
}

int CQSystemCGIApp::DeleteAllLinks() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  GetSystemLogic()->DeleteAllLinks();
  return RedirectWith(nullptr);
}

int CQSystemCGIApp::SetLinkOrder() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQDWordArray ids;
  GetArgDWordList("lid", ids, 0);
  CQValues order;
  // Copies the ids in request order into the generic values that ReorderLinks takes; duplicates
  // and an empty list are passed on as they are.
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQValue id;
    id.SetDWord(ids.GetAt(i));
    order.Add(id);
  }
  GetSystemLogic()->ReorderLinks(order);
  return RedirectWith(nullptr);
}

// Shared by ViewLink and ViewLinks, so both give a link the same properties.
void CQSystemCGIApp::WriteLinkView(CQObject* record, CQViewObjectItem* view) {
  CQSystemLogic* logic = GetSystemLogic();
  SetDWordProperty(view, "id", logic->GetObjectID(record));
  SetTextProperty(view, "name", logic->GetStringProperty(record, "Name"),
                  ViewFlags());
  SetTextProperty(view, "url", logic->GetStringProperty(record, "URL"),
                  ViewFlags());
}

int CQSystemCGIApp::ViewLink(CQString& output) {
  CQObject* record =
      GetSystemLogic()->FindLinkRecord(GetArgDWord("lid", 0, 0), 0);
  if (record == nullptr) ThrowError(kErrRecordMissing);
  CQViewObjectItem view;
  WriteLinkView(record, &view);
  view.Write(output);
  return 1;
}

int CQSystemCGIApp::ViewLinks(CQString& output) {
  CQSystemLogic* logic = GetSystemLogic();
  CQViewArrayItem view;
  // Without a stored list the view stays an empty array, not an error.
  CQObject* list = logic->GetLinkList(0);
  if (list != nullptr) {
    CQIFDBList* links = logic->ToDBList(list);
    for (int i = 0; i < links->GetCount(); ++i) {
      CQObject* record = links->GetAt(i);
      // The object is added only for a present record, so a gap in the list leaves no empty entry.
      if (record != nullptr) WriteLinkView(record, view.AddObject());
    }
  }
  view.Write(output);
  return 1;
}

// ---- Anniversaries and holidays ----

int CQSystemCGIApp::PutAnniversary() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  const char* name = ArgText("name", 1);
  int year = GetArgLong("year", 0, 0);
  int month = GetArgLong("month", 0, 0);
  int day = GetArgLong("day", 0, 0);
  CQDate date;
  date.Set(year, month, day);
  GetSystemLogic()->PutAnniversary(date, name);
  CQString extra;
  // Echoes the posted numbers: 3 May 2024 gives "&year=2024&month=5&day=3".
  extra.Format("&%s=%d&%s=%d&%s=%d", "year", year, "month", month, "day", day);
  return RedirectWith(extra.GetString());
}

int CQSystemCGIApp::ModifyAnniversary() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  const char* name = ArgText("name", 1);
  CQDate old_date;
  old_date.Set(GetArgLong("src_year", 0, 0), GetArgLong("src_month", 0, 0),
               GetArgLong("src_day", 0, 0));
  int year = GetArgLong("year", 0, 0);
  int month = GetArgLong("month", 0, 0);
  int day = GetArgLong("day", 0, 0);
  CQDate new_date;
  new_date.Set(year, month, day);
  GetSystemLogic()->ModifyAnniversary(old_date, new_date, name);
  CQString extra;
  extra.Format("&%s=%d&%s=%d&%s=%d", "year", year, "month", month, "day", day);
  return RedirectWith(extra.GetString());
}

int CQSystemCGIApp::DeleteAnniversary() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  int year = GetArgLong("year", 0, 0);
  int month = GetArgLong("month", 0, 0);
  CQDate date;
  date.Set(year, month, GetArgLong("day", 0, 0));
  GetSystemLogic()->DeleteAnniversary(date);
  CQString extra;
  extra.Format("&%s=%d&%s=%d", "year", year, "month", month);
  return RedirectWith(extra.GetString());
}

int CQSystemCGIApp::ImportAnniversary() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQFileData* file = GetUploadedFile("file");
  // Refuses before the logic sees a null file.
  if (file == nullptr) ThrowError(kErrNoUpload);
  GetSystemLogic()->ImportAnniversaryFile(file);
  return RedirectWith(nullptr);
}

int CQSystemCGIApp::DeleteAllAnniversary() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQDate from;
  // Tests for presence, not value, because an absent year leaves from as constructed, an open
  // start, while a month alone names no day and is refused. With year 2023 and no month the range
  // starts on 1 January 2023.
  if (GetArg("year", 0) != nullptr) {
    from.Set(GetArgLong("year", 0, 0), GetArgLong("month", 0, 1), 1);
  } else if (GetArg("month", 0) != nullptr) {
    ThrowError(kErrBadValue);
  }
  CQDate to;
  if (GetArg("endyear", 0) != nullptr) {
    to.Set(GetArgLong("endyear", 0, 0), GetArgLong("endmonth", 0, 12), 1);
    // Set to day 1 first, since the last day depends on the month: endyear 2024 with endmonth 2
    // ends on 29 February 2024.
    to.day = to.GetDaysInMonth();
  } else if (GetArg("endmonth", 0) != nullptr) {
    ThrowError(kErrBadValue);
  }
  GetSystemLogic()->DeleteAnniversaryRange(from, to);
  return RedirectWith(nullptr);
}

int CQSystemCGIApp::SetHoliday() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  // A flag missing from the form counts as 0, so a day left out is passed on as no holiday.
  GetSystemLogic()->SetHolidays(
      GetArgLong("sunday", 0, 0), GetArgLong("monday", 0, 0),
      GetArgLong("tuesday", 0, 0), GetArgLong("wednesday", 0, 0),
      GetArgLong("thursday", 0, 0), GetArgLong("friday", 0, 0),
      GetArgLong("saturday", 0, 0), GetArgLong("anniversary", 0, 0));
  return RedirectWith(nullptr);
}
