/*
 * Writes the list of open phone memos and the page of a single memo as mobile HTML, and marks a
 * memo as done. The dispatcher passes the handler's return value straight on. The list links to
 * the memo page by id, and that page carries the id in a hidden field, which SetDone reads back
 * from the POST.
 */
#include "mobile/memo_mobile_app.h"

#include "apps/memo/memo_data.h"
#include "apps/memo/memo_logic.h"
#include "base/exception.h"
#include "base/ptr_list.h"
#include "base/sjis.h"
#include "framework/system.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"

namespace {

constexpr int kTextFlags = kFlagLinks | kFlagNoMailLinks | kFlagNoUrlLinks;

}  // namespace

CQMemoMobileApp::CQMemoMobileApp(CQSystem* system)
    : CQToviMobileAppBase(system), CQMemoAppBase(system) {}

CQMemoMobileApp::~CQMemoMobileApp() = default;

int CQMemoMobileApp::DispatchOperation(const char* name, CQString& output) {
  auto is = [name](const char* operation) {
    return CompareNoCaseSjis(name, operation) == 0;
  };
  // Emptied before the name is compared, so an unknown operation leaves no old text and ViewToDo
  // and ViewMemo can simply append.
  output.Empty();
  if (is("ViewToDo")) return ViewToDo(output);
  if (is("ViewMemo")) return ViewMemo(output);
  if (is("SetDone")) return SetDone();
  return 1;
}

int CQMemoMobileApp::ViewToDo(CQString& output) {
  CQToviMobileSystem* system = GetMobileSystem();
  CQPtrList<CQMemoData> memos;
  GetMemoLogic()->ListToDoMemos(memos);
  if (memos.IsEmpty()) {
    output.Format("(%s%s%s)", kJaMatching, kJaData, kJaNone);
    WriteLineBreak(output);
    return 1;
  }
  CQString query;
  CQString url;
  CQString caption;
  for (CQPosition pos = memos.GetHeadPosition(); pos != nullptr;) {
    CQMemoData* memo = memos.GetNext(pos);
    query.Format("%s=%s&%s=%s&%s=%u", "_d", "m", "_f", "v", "memoid", memo->id);
    system->MakeSessionUrl(query.GetString(), url);
    // The URL is escaped only once it is complete, because WriteLink puts it into the href as it
    // stands.
    system->EscapeText(url, 0);
    caption = memo->name;
    // Escaping works in place, so it is done on a copy and the memo keeps its raw name.
    system->EscapeText(caption, kTextFlags);
    WriteLink(output, caption.GetString(), url.GetString(), 1, '\0', nullptr);
    WriteLineBreak(output);
  }
  return 1;
}

int CQMemoMobileApp::ViewMemo(CQString& output) {
  CQToviMobileSystem* system = GetMobileSystem();
  CQMemoLogic* logic = GetMemoLogic();
  DWORD id = GetArgDWord("memoid", 0, 0);
  CQObject* record = logic->FindMemoById(id, 0);
  if (record == nullptr) ThrowError(kErrRecordMissing);
  CQMemoData memo;
  logic->LoadMemoData(record, memo);
  DWORD viewer = logic->GetLoginUserID();
  // Viewer 0 is refused first; otherwise it would match a memo whose uid or cuid is 0.
  if (viewer == 0 || (viewer != memo.uid && viewer != memo.cuid)) {
    ThrowError(kErrMemoNotParty);
  }
  CQString text;
  for (const CQString* field : {&memo.name, &memo.tel, &memo.memo}) {
    text = *field;
    system->EscapeText(text, kTextFlags);
    output.Append(text);
    WriteLineBreak(output);
  }
  if (memo.cdt.IsValid()) {
    system->FormatDateTimeDefault(memo.cdt, text, 0);
    output.Append(text);
    WriteLineBreak(output);
  }
  if (viewer == memo.uid && !memo.done) {
    text.Format("%u", memo.id);
    // The names "memoid" and "done" go out with the form; SetDone looks up only "memoid".
    WriteHidden(output, "memoid", text.GetString(), 1);
    WriteSubmit(output, "done", "OK", 1);
  }
  return 1;
}

int CQMemoMobileApp::SetDone() {
  if (!IsPostRequest()) return 1;
  GetMemoLogic()->SetDone(GetArgDWord("memoid", 1, 0));
  CQToviMobileSystem* system = GetMobileSystem();
  CQString url;
  system->MakeSessionUrl("_d=m&_f=i", url);
  system->Redirect(url.GetString());
  return 0;
}
