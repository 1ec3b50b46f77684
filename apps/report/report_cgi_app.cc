// The report page class: its operation table, the shared helpers and the
// administrator's settings pages.
#include "apps/report/report_cgi_app.h"

#include <new>
#include <tuple>

#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "base/ptr_list.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

// Text flags of the views: the script form and the display form.
constexpr int kText = kFlagScript;
constexpr int kDisplayText = kFlagScript | kFlagLinks;

// Access bits of the settings: superiors and the author's groups read.
constexpr int kAccessSuperiors = 2;
constexpr int kAccessGroups = 4;

// One row of the table: an operation name and the call behind it. The lambdas capture nothing, so
// they convert to plain function pointers; each takes the output, even if unused, to share one
// signature.
struct CQReportOperation {
  const char* name;
  int (*call)(CQReportCGIApp& app, CQString& output);
};

// The operations in the order they are compared.
const CQReportOperation kReportOperations[] = {
    {"SetDefault", [](CQReportCGIApp& a, CQString&) { return a.SetDefault(); }},
    {"GetDefaultContent",
     [](CQReportCGIApp& a, CQString& o) { return a.GetDefaultContent(o, 0); }},
    {"GetDefaultContentTag",
     [](CQReportCGIApp& a, CQString& o) { return a.GetDefaultContent(o, 1); }},
    {"SetAccess", [](CQReportCGIApp& a, CQString&) { return a.SetAccess(); }},
    {"ViewAccess",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewAccess(o); }},
    {"SetItems", [](CQReportCGIApp& a, CQString&) { return a.SetItems(); }},
    {"SetRests", [](CQReportCGIApp& a, CQString&) { return a.SetRests(); }},
    {"ViewForms",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewForms(o); }},
    {"ViewTypes",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewTypes(o); }},
    {"ViewBenefits",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewBenefits(o); }},
    {"ViewRests",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewRests(o); }},
    {"IsScheduleMemo",
     [](CQReportCGIApp& a, CQString& o) {
       o = a.GetReportLogic()->IsScheduleMemo() ? "true" : "false";
       return 1;
     }},
    {"WriteReport",
     [](CQReportCGIApp& a, CQString&) { return a.WriteReport(); }},
    {"ModifyReport",
     [](CQReportCGIApp& a, CQString&) { return a.ModifyReport(); }},
    {"DeleteReport",
     [](CQReportCGIApp& a, CQString&) { return a.DeleteReport(); }},
    {"SetComment", [](CQReportCGIApp& a, CQString&) { return a.SetComment(); }},
    {"ModifyWorkMember",
     [](CQReportCGIApp& a, CQString&) { return a.ModifyWorkMember(); }},
    {"DeleteWorkMember",
     [](CQReportCGIApp& a, CQString&) { return a.DeleteWorkMember(); }},
    {"ReadReport", [](CQReportCGIApp& a, CQString&) { return a.ReadReport(); }},
    {"SetReportCGIArgs",
     [](CQReportCGIApp& a, CQString&) { return a.SetReportCGIArgs(); }},
    {"ViewReport",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewReport(o, 0, 0); }},
    {"ViewReportEdit",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewReport(o, 0, 1); }},
    {"ViewReportTag",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewReport(o, 1, 0); }},
    {"ViewSrcReport",
     [](CQReportCGIApp& a, CQString& o) { return a.ViewSrcReport(o); }},
    {"DownloadFile",
     [](CQReportCGIApp& a, CQString&) { return a.DownloadFile(); }},
    {"OutputWorksAPI", [](CQReportCGIApp&, CQString&) { return 0; }},
};

}  // namespace

CQReportCGIApp::CQReportCGIApp(CQSystem* system) : CQReportAppBase(system) {}

CQReportCGIApp::~CQReportCGIApp() = default;

// Tries the table above first, then the list pages, the total pages and last the base class, so an
// earlier name hides an equal one further on.
int CQReportCGIApp::DispatchOperation(const char* name, CQString& output) {
  for (const CQReportOperation& operation : kReportOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      // Emptied here because the form actions are not given the output and would leave old text in
      // it.
      output.Empty();
      return operation.call(*this, output);
    }
  }
  // The two helpers return whether they know the name and put the operation's result in `answer`.
  // The two are kept apart because 0 is a valid answer, as for "OutputWorks".
  int answer = 1;
  if (DispatchListOperation(name, output, answer)) return answer;
  if (DispatchTotalOperation(name, output, answer)) return answer;
  return CQReportAppBase::DispatchOperation(name, output);
}

// ---- Helpers ----

const char* CQReportCGIApp::ArgText(const char* name) {
  const char* text = GetArgText(name, 0);
  return text != nullptr ? text : "";
}

int CQReportCGIApp::RedirectWith(const char* extra) {
  RedirectToPage(extra, nullptr, nullptr, 0);
  return 0;
}

// Changes the caller's `extra`. With "&rid=12" and code 303 the redirect carries
// "&rid=12&_me=303"; with code 0 it stays "&rid=12".
int CQReportCGIApp::RedirectWithNotice(CQString& extra, int code) {
  if (code != 0) {
    CQString failure;
    failure.Format("&%s=%d", "_me", code);
    extra.Append(failure);
  }
  return RedirectWith(extra.GetString());
}

CQTime CQReportCGIApp::ArgTime(const char* hour, const char* minute,
                               const char* suffix) {
  CQString hour_name, minute_name;
  hour_name.Format("%s%s", hour, suffix);
  minute_name.Format("%s%s", minute, suffix);
  CQTime time;
  time.hour = GetArgLong(hour_name.GetString(), 0, -1);
  if (time.hour != -1) time.second = 0;
  // With an hour given, a missing minute means the full hour: 9 alone gives 9:00:00. Without an
  // hour the default is -1, so a wholly missing time stays unset instead of turning into midnight.
  time.minute =
      GetArgLong(minute_name.GetString(), 0, time.hour == -1 ? -1 : 0);
  return time;
}

void CQReportCGIApp::SetTimeProperties(CQViewObjectItem* object,
                                       const char* hour_name,
                                       const char* minute_name,
                                       const CQTime& time) {
  // An invalid time sets neither property, so the view lacks both instead of showing -1. A valid
  // 9:05 gives the number 9 and the text "05".
  if (!GetReportLogic()->IsValidWorkTime(time)) return;
  SetLongProperty(object, hour_name, time.hour);
  CQString minute;
  minute.Format("%02d", time.minute);
  SetTextProperty(object, minute_name, minute.GetString(), kText);
}

void CQReportCGIApp::FormatDateTime(const CQDateTime& value, CQString& out) {
  out.Empty();
  if (value.IsValid()) GetSystem()->FormatDateTimeDefault(value, out, 0);
}

// Built from the run's start time, not from the clock at the call, so repeated calls give the same
// day even when midnight passes between them.
CQDate CQReportCGIApp::Today() {
  CQDateTime now(GetSystem()->GetStartTime());
  CQDate today;
  today.Set(now.year, now.month, now.day);
  return today;
}

// ---- Settings ----

int CQReportCGIApp::SetDefault() {
  // Tested before the right, so that merely showing the form raises no right error here.
  if (!IsPostRequest()) return 1;
  // The check reports a missing right by raising an error, which stops the operation before either
  // setting is written.
  GetSystem()->CheckAdminRight();
  SetDefaultContentArg();
  SetScheduleMemoArg();
  return RedirectWith(nullptr);
}

// A missing "content" is passed on as empty text, so it does not leave the old default in place.
void CQReportCGIApp::SetDefaultContentArg() {
  GetReportLogic()->SetDefaultContent(ArgText("content"));
}

// A missing "memo" reads as 0 and turns the switch off.
void CQReportCGIApp::SetScheduleMemoArg() {
  GetReportLogic()->SetScheduleMemo(GetArgLong("memo", 0, 0));
}

int CQReportCGIApp::GetDefaultContent(CQString& output, int display) {
  CQString content;
  GetReportLogic()->GetDefaultContent(content);
  EscapeViewText(output, content.GetString(), display ? kDisplayText : kText);
  return 1;
}

int CQReportCGIApp::SetAccess() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  int access = GetArgLong("access", 0, 0);
  // The two extra arguments count only when "access" is not 0, since 0 means open to all and an
  // added bit would lose that. Access 1 with both set gives 1 | 2 | 4 = 7; bits already in the
  // argument are kept.
  if (access != 0) {
    if (GetArgLong("superior", 0, 0) != 0) access |= kAccessSuperiors;
    if (GetArgLong("group", 0, 0) != 0) access |= kAccessGroups;
  }
  GetReportLogic()->SetAccess(access, GetArgLong("modify", 0, 0));
  return RedirectWith(nullptr);
}

int CQReportCGIApp::ViewAccess(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  int access = logic->GetAccess();
  CQViewObjectItem object;
  // Access 0 has no bits to test and needs its own key. A value of 7 gives "superior" and "group",
  // while 1 gives none of the three keys.
  if (access == 0) {
    object.SetValue("all", "true");
  } else {
    if (access & kAccessSuperiors) object.SetValue("superior", "true");
    if (access & kAccessGroups) object.SetValue("group", "true");
  }
  SetLongProperty(&object, "modify", logic->GetAccessModify());
  object.Write(output);
  return 1;
}

// Sets the three lists one after another. An error raised by a later one leaves the whole request
// uncommitted, so the earlier lists are not kept either.
int CQReportCGIApp::SetItems() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQReportLogic* logic = GetReportLogic();
  CQStringList lines;
  // `lines` serves all three lists, so each must be handed to the logic before the next split.
  SplitText(GetArgText("forms", 0), "\r\n", lines);
  logic->SetForms(lines);
  SplitText(GetArgText("types", 0), "\r\n", lines);
  logic->SetTypes(lines);
  SplitText(GetArgText("benefits", 0), "\r\n", lines);
  logic->SetBenefits(lines);
  return RedirectWith(nullptr);
}

int CQReportCGIApp::SetRests() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQPtrList<CQReportRestData> rests;
  // Rows are numbered from 0: a count of 2 reads "start_hour0" up to "end_minute1". A count of 0,
  // also from a missing argument, hands SetRests an empty list.
  int count = GetArgLong("rests", 0, 0);
  for (int i = 0; i < count; ++i) {
    CQString row;
    row.Format("%d", i);
    CQReportRestData* rest = new (std::nothrow) CQReportRestData();
    if (rest == nullptr) ThrowError(kErrNoMemory);
    rests.AddTail(rest);
    // Runs the same reading for the start and the end; the pointer in each tuple makes the
    // assignments below land in `rest` itself.
    for (auto [time, hour, minute] :
         {std::tuple{&rest->RestStart, "start_hour", "start_minute"},
          std::tuple{&rest->RestEnd, "end_hour", "end_minute"}}) {
      CQString hour_name, minute_name;
      hour_name.Format("%s%s", hour, row.GetString());
      minute_name.Format("%s%s", minute, row.GetString());
      // The 1 makes the argument required, so a row with a gap refuses the form instead of
      // becoming a period from 0:00.
      time->hour = GetArgLong(hour_name.GetString(), 1, 0);
      time->minute = GetArgLong(minute_name.GetString(), 1, 0);
      time->second = 0;
    }
  }
  GetReportLogic()->SetRests(rests);
  return RedirectWith(nullptr);
}

// Shared by the three views below, which differ only in the getter they pass as a member pointer.
int CQReportCGIApp::ViewTexts(CQString& output,
                              void (CQReportLogic::*get)(CQStringList&)) {
  CQStringList texts;
  (GetReportLogic()->*get)(texts);
  CQViewArrayItem array;
  // GetNext returns the current entry and moves `pos` on, so the loop header has no step of its
  // own.
  for (CQPosition pos = texts.GetHeadPosition(); pos != nullptr;) {
    AddTextItem(&array, texts.GetNext(pos)->GetString(), kText);
  }
  array.Write(output);
  return 1;
}

int CQReportCGIApp::ViewForms(CQString& output) {
  return ViewTexts(output, &CQReportLogic::GetForms);
}

int CQReportCGIApp::ViewTypes(CQString& output) {
  return ViewTexts(output, &CQReportLogic::GetTypes);
}

int CQReportCGIApp::ViewBenefits(CQString& output) {
  return ViewTexts(output, &CQReportLogic::GetBenefits);
}

// Writes the times as stored, without the validity test of SetTimeProperties, so each object
// carries all four keys.
int CQReportCGIApp::ViewRests(CQString& output) {
  CQPtrList<CQReportRestData> rests;
  GetReportLogic()->GetRests(rests);
  CQViewArrayItem array;
  for (CQPosition pos = rests.GetHeadPosition(); pos != nullptr;) {
    CQReportRestData* rest = rests.GetNext(pos);
    CQViewObjectItem* object = array.AddObject();
    CQString minute;
    SetLongProperty(object, "start_hour", rest->RestStart.hour);
    minute.Format("%02d", rest->RestStart.minute);
    SetTextProperty(object, "start_minute", minute.GetString(), kText);
    SetLongProperty(object, "end_hour", rest->RestEnd.hour);
    minute.Format("%02d", rest->RestEnd.minute);
    SetTextProperty(object, "end_minute", minute.GetString(), kText);
  }
  array.Write(output);
  return 1;
}
