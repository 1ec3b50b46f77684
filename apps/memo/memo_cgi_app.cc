/*
 * Answers the memo requests of the templates. DispatchOperation finds the operation's name in a
 * table and runs the matching member, which reads its request arguments and hands the work to the
 * memo logic. The form members carry what the next page needs in the extra text of a redirect,
 * while the views copy memos or settings into view items and write those to the output. The class
 * adds no fields of its own: what passes from one operation to the next travels in the request,
 * the redirect or the memo database.
 */
#include "apps/memo/memo_cgi_app.h"

#include <string.h>

#include "apps/memo/memo_logic.h"
#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/sjis.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

// Text flags of the views: HTML-escaped, the message also with links and
// line-break tags.
constexpr int kText = kFlagScript;
constexpr int kLongText = kFlagScript | kFlagLinks;

// Pairs a name with a lambda that captures nothing, which is what lets it be stored as a plain
// function pointer. The form entries ignore the output, since those members take none. The members
// are virtual, so an override in a derived class is reached through the same entry.
struct CQMemoOperation {
  const char* name;
  int (*call)(CQMemoCGIApp& app, CQString& output);
};

// The operations in the order they are compared.
const CQMemoOperation kMemoOperations[] = {
    {"AddMemo", [](CQMemoCGIApp& a, CQString&) { return a.AddMemo(); }},
    {"ModifyMemo", [](CQMemoCGIApp& a, CQString&) { return a.ModifyMemo(); }},
    {"Operation", [](CQMemoCGIApp& a, CQString&) { return a.Operation(); }},
    {"DeleteMemos", [](CQMemoCGIApp& a, CQString&) { return a.DeleteMemos(); }},
    {"SetForward", [](CQMemoCGIApp& a, CQString&) { return a.SetForward(); }},
    {"ViewToDoCount",
     [](CQMemoCGIApp& a, CQString& o) { return a.ViewToDoCount(o); }},
    {"ViewIndex", [](CQMemoCGIApp& a, CQString& o) { return a.ViewIndex(o); }},
    {"ViewForward",
     [](CQMemoCGIApp& a, CQString& o) { return a.ViewForward(o); }},
    {"ViewForwardSetting",
     [](CQMemoCGIApp& a, CQString& o) { return a.ViewForwardSetting(o); }},
    {"CallAjax", [](CQMemoCGIApp& a, CQString& o) { return a.CallAjax(o); }},
};

// Turns a null text into "", so that callers can compare it or read its first character without a
// null check.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

CQMemoCGIApp::CQMemoCGIApp(CQSystem* system) : CQMemoAppBase(system) {}

CQMemoCGIApp::~CQMemoCGIApp() = default;

// The output is emptied only for a name found in the table; for any other name the base class gets
// it as it came in.
int CQMemoCGIApp::DispatchOperation(const char* name, CQString& output) {
  for (const CQMemoOperation& operation : kMemoOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      output.Empty();
      return operation.call(*this, output);
    }
  }
  return CQMemoAppBase::DispatchOperation(name, output);
}

// ---- Helpers ----

const char* CQMemoCGIApp::ArgText(const char* name) {
  return TextOr(GetArgText(name, 0));
}

// Leaves data.id untouched: a new memo has none yet, and ModifyMemo reads "memoid" itself.
void CQMemoCGIApp::ReadMemoForm(CQMemoData& data) {
  data.uid = GetArgDWord("uid", 0, 0);
  data.etc = GetArgLong("etc", 0, 0);
  data.name = ArgText("name");
  data.callback = GetArgLong("callback", 0, 0);
  data.tel = ArgText("tel");
  data.memo = ArgText("memo");
}

int CQMemoCGIApp::RedirectWith(const char* extra) {
  RedirectToPage(extra, nullptr, nullptr, 0);
  return 0;
}

// ---- Forms ----

int CQMemoCGIApp::AddMemo() {
  if (!IsPostRequest()) return 1;
  CQMemoData data;
  ReadMemoForm(data);
  CQException error;
  // A failed forward comes back in `error` and not as an exception, so the redirect still takes
  // place. With uid 5 and code 7 the extra text is "&uid=5&view=sent&_me=7"; with code 0 it ends
  // after "sent".
  GetMemoLogic()->AddMemo(data, error);
  CQString extra;
  extra.Format("&%s=%d&%s=%s", "uid", static_cast<int>(data.uid), "view",
               "sent");
  if (error.GetCode() != 0) {
    CQString failure;
    failure.Format("&%s=%d", "_me", error.GetCode());
    extra.Append(failure.GetString());
  }
  return RedirectWith(extra.GetString());
}

int CQMemoCGIApp::ModifyMemo() {
  if (!IsPostRequest()) return 1;
  CQMemoData data;
  data.id = GetArgDWord("memoid", 0, 0);
  ReadMemoForm(data);
  GetMemoLogic()->ModifyMemo(data);
  CQString extra;
  extra.Format("&%s=%d", "uid", static_cast<int>(data.uid));
  return RedirectWith(extra.GetString());
}

int CQMemoCGIApp::Operation() {
  if (!IsPostRequest()) return 1;
  CQDWordArray ids;
  GetArgDWordList("memoid", ids, 0);
  CQMemoLogic* logic = GetMemoLogic();
  int action = GetArg("todo", 0) != nullptr     ? 1
               : GetArg("done", 0) != nullptr   ? 2
               : GetArg("delete", 0) != nullptr ? 3
                                                : 0;
  for (int i = 0; action != 0 && i < ids.GetCount(); ++i) {
    DWORD id = ids.GetAt(i);
    if (action == 1) {
      logic->SetToDo(id);
    } else if (action == 2) {
      logic->SetDone(id);
    } else {
      logic->DeleteMemo(id);
    }
  }
  CQString extra, part;
  const char* view = ArgText("view");
  if (view[0] != '\0') {
    part.Format("&%s=%s", "view", view);
    extra.Append(part.GetString());
  }
  // The list page the user came from is named again, so that the redirect can show it: view "done"
  // and headid 12 give "&view=done&headid=12".
  for (const char* name : {"headid", "tailid"}) {
    DWORD id = GetArgDWord(name, 0, 0);
    if (id == 0) continue;
    part.Format("&%s=%d", name, static_cast<int>(id));
    extra.Append(part.GetString());
  }
  return RedirectWith(extra.GetString());
}

int CQMemoCGIApp::DeleteMemos() {
  if (!IsPostRequest()) return 1;
  CQDate date;
  // The default -1 matters: with all three fields absent the date is null, and the logic then
  // deletes every received memo. A date with only the year given is not null and has to pass the
  // logic's validity check.
  date.Set(GetArgLong("year", 0, -1), GetArgLong("month", 0, -1),
           GetArgLong("day", 0, -1));
  GetMemoLogic()->DeleteMemos(date);
  return RedirectWith(nullptr);
}

int CQMemoCGIApp::SetForward() {
  if (!IsPostRequest()) return 1;
  // An absent "forward" stores mode 0, the mobile address, and not mode 3, which turns forwarding
  // off.
  GetMemoLogic()->SetForward(GetArgLong("forward", 0, 0));
  return RedirectWith(nullptr);
}

// ---- Views ----

int CQMemoCGIApp::ViewToDoCount(CQString& output) {
  CQMemoLogic* logic = GetMemoLogic();
  // The count is turned into text before the database is closed, so nothing read from it is needed
  // afterwards.
  output.Format("%d", logic->GetToDoCount());
  logic->CloseMemoDatabase();
  return 1;
}

int CQMemoCGIApp::ViewIndex(CQString& output) {
  CQMemoLogic* logic = GetMemoLogic();
  CQString view(ArgText("view"));
  int done = strcmp(view.GetString(), "done") == 0;
  int sent = strcmp(view.GetString(), "sent") == 0;
  CQPtrList<CQMemoData> list;
  // The list owns the memos the logic appends, so they are freed when it goes out of scope, also
  // when a later call throws.
  list.SetAutoDelete(1);
  if (!done && !sent) {
    logic->ListToDoMemos(list);
  } else {
    DWORD anchor = GetArgDWord("headid", 0, 0);
    int backward = 0;
    // "headid" wins over "tailid", which is read only when the first is 0. With neither, anchor
    // stays 0 and backward 0, which gives the page that starts at the newest memo.
    if (anchor == 0) {
      anchor = GetArgDWord("tailid", 0, 0);
      backward = anchor != 0;
    }
    DWORD prev_id = 0, next_id = 0;
    if (done) {
      logic->ListDoneMemos(kPageSize, anchor, backward, list, prev_id, next_id);
    } else {
      logic->ListSentMemos(kPageSize, anchor, backward, list, prev_id, next_id);
    }
    if (prev_id != 0) SetArgDWord("previd", prev_id);
    if (next_id != 0) SetArgDWord("nextid", next_id);
  }
  CQViewArrayItem array;
  // GetNext hands out the memo and moves `pos` on, which is why the loop has no step of its own.
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    BuildMemoItem(array.AddObject(), *list.GetNext(pos));
  }
  array.Write(output);
  return 1;
}

// A memo stores only the ids of its recipient and writer, so both names are looked up here. A flag
// that is not set gets no property at all instead of a "false".
void CQMemoCGIApp::BuildMemoItem(CQViewObjectItem* object,
                                 const CQMemoData& memo) {
  CQMemoLogic* logic = GetMemoLogic();
  SetDWordProperty(object, "id", memo.id);
  SetDWordProperty(object, "uid", memo.uid);
  SetTextProperty(object, "username", logic->GetAnyUserName(memo.uid, 0),
                  kText);
  if (memo.done) object->SetValue("done", "true");
  if (!memo.forward.IsEmpty()) {
    SetTextProperty(object, "forward", memo.forward.GetString(), kText);
  }
  if (memo.etc) object->SetValue("etc", "true");
  SetTextProperty(object, "name", memo.name.GetString(), kText);
  if (memo.callback) object->SetValue("callback", "true");
  SetTextProperty(object, "tel", memo.tel.GetString(), kText);
  SetTextProperty(object, "memo", memo.memo.GetString(), kLongText);
  SetDWordProperty(object, "CUID", memo.cuid);
  SetTextProperty(object, "CName", logic->GetAnyUserName(memo.cuid, 0), kText);
  if (memo.cdt.IsValid()) {
    CQString text;
    GetSystem()->FormatDateTimeDefault(memo.cdt, text, 0);
    SetTextProperty(object, "CDT", text.GetString(), kText);
  }
}

int CQMemoCGIApp::ViewForward(CQString& output) {
  CQMemoLogic* logic = GetMemoLogic();
  if (logic->IsMailSendable(0)) {
    logic->GetForwardAddresses(GetArgDWord("uid", 0, 0), output);
  } else {
    output.Empty();
  }
  return 1;
}

int CQMemoCGIApp::ViewForwardSetting(CQString& output) {
  CQMemoLogic* logic = GetMemoLogic();
  DWORD uid = logic->GetLoginUserID();
  CQViewObjectItem object;
  SetTextProperty(&object, "mobile_address",
                  logic->GetUserMobileAddress(uid, 0), kText);
  SetLongProperty(&object, "forward", logic->GetForward(uid));
  object.Write(output);
  return 1;
}

int CQMemoCGIApp::CallAjax(CQString& output) {
  output.Empty();
  CQMemoLogic* logic = GetMemoLogic();
  // The output was emptied first, so a request without a login or with another "ope" gets an empty
  // answer.
  if (logic->GetLoginUserID() == 0 ||
      strcmp(ArgText("ope"), "get_forward") != 0) {
    return 0;
  }
  CQString addresses;
  logic->GetForwardAddresses(GetArgDWord("uid", 0, 0), addresses);
  CQViewObjectItem object;
  SetTextProperty(&object, "forward", addresses.GetString(), kText);
  object.Write(output);
  return 0;
}
