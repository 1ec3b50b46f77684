// The report form and the actions on a stored report: writing, drafts,
// changes, deletion, comments, the member editor and the read marks.
#include <new>

#include "apps/report/report_cgi_app.h"
#include "apps/report/report_logic.h"
#include "base/dword_array.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "framework/cgi_arg.h"
#include "framework/system.h"

namespace {

// A new item appended to the list (kErrNoMemory (1) when it cannot be made).
template <typename T>
T* Append(CQPtrList<T>& list) {
  T* item = new (std::nothrow) T();
  if (item == nullptr) ThrowError(kErrNoMemory);
  // The list has not taken the item when AddTail fails, so it is deleted here before the error is
  // thrown.
  if (list.AddTail(item) == nullptr) {
    delete item;
    ThrowError(kErrNoMemory);
  }
  return item;
}

// "<name><suffix>".
CQString Suffixed(const char* name, const CQString& suffix) {
  CQString out;
  out.Format("%s%s", name, suffix.GetString());
  return out;
}

}  // namespace

// ---- The form ----

void CQReportCGIApp::ParseWorkArgs(CQReportData& data) {
  CQDWordArray rows;
  // "works" lists the row numbers present in the form, and their order becomes the order of the
  // rows. For number 2 the suffix is "_w2" and the fields read are "wid_w2", "subject_w2" and so
  // on.
  GetArgDWordList("works", rows, 0);
  for (int i = 0; i < rows.GetCount(); ++i) {
    CQReportWorkData* row = Append(data.Works);
    CQString suffix;
    suffix.Format("%s%d", "_w", static_cast<int>(rows.GetAt(i)));
    // Points into suffix, which must therefore stay alive and unchanged while s is in use.
    const char* s = suffix.GetString();
    row->WID = GetArgDWord(Suffixed("wid", suffix).GetString(), 0, 0);
    row->SID = GetArgDWord(Suffixed("sid", suffix).GetString(), 0, 0);
    row->StartTime = ArgTime("start_hour", "start_minute", s);
    row->EndTime = ArgTime("end_hour", "end_minute", s);
    row->Subject = ArgText(Suffixed("subject", suffix).GetString());
    row->Content = ArgText(Suffixed("content", suffix).GetString());
    row->PID = GetArgDWord(Suffixed("pid", suffix).GetString(), 0, 0);
    // Members belong to a project, so a row with PID 0 ends here and any project text or members
    // sent for it are ignored.
    if (row->PID == 0) continue;
    row->Project = ArgText(Suffixed("project", suffix).GetString());
    ParseMemberArgs(*row, suffix);
  }
}

void CQReportCGIApp::ParseMemberArgs(CQReportWorkData& row,
                                     const CQString& suffix) {
  CQDWordArray members;
  GetArgDWordList(Suffixed("members", suffix).GetString(), members, 0);
  for (int i = 0; i < members.GetCount(); ++i) {
    CQReportWorkMemberData* member = Append(row.Members);
    CQString line;
    // Row and member numbers are combined: member 3 of row 2 gives "_w2_m3", and its user is read
    // from "uid_w2_m3". ParseWorkArgs builds the same "_w2" part, so the two must change together
    // with the form.
    line.Format("%s%s%d", suffix.GetString(), "_m",
                static_cast<int>(members.GetAt(i)));
    member->MID = GetArgDWord(Suffixed("mid", line).GetString(), 0, 0);
    member->UID = GetArgDWord(Suffixed("uid", line).GetString(), 0, 0);
    member->Time = ArgTime("hour", "minute", line.GetString());
    member->Form = ArgText(Suffixed("form", line).GetString());
    member->Type = ArgText(Suffixed("type", line).GetString());
    member->Benefit = ArgText(Suffixed("benefit", line).GetString());
  }
}

void CQReportCGIApp::ParseRecipientArgs(CQReportData& data) {
  CQDWordArray uids;
  GetArgDWordList("uid", uids, 0);
  for (int i = 0; i < uids.GetCount(); ++i) {
    // Just the id is filled in, in the order sent; a repeated id gives a repeated recipient.
    Append(data.Recipients)->UID = uids.GetAt(i);
  }
}

void CQReportCGIApp::ParseFileArgs(CQReportData& data) {
  CQCGIArgList& args = GetSystem()->GetRequestArgs();
  for (CQPosition pos = args.GetHeadPosition(); pos != nullptr;) {
    CQCGIArg* arg = args.GetNext(pos);
    CQFileData* upload = arg->GetFileData();
    // Arguments without a file, and uploads under another name, are passed over. The name is
    // compared without regard to case, and several "file" arguments each add an attachment.
    if (upload == nullptr || CompareNoCaseSjis(arg->GetName(), "file") != 0) {
      continue;
    }
    // A file of exactly the limit is accepted. A larger one ends the whole request before anything
    // is stored, as the callers parse the files ahead of saving.
    if (upload->GetSize() > kMaxAttachmentSize) {
      ThrowError(kErrAttachmentTooLarge, upload->GetFileName());
    }
    CQReportFileData* file = Append(data.Files);
    // The contents stay with the request's argument; the pointer is good for as long as that
    // argument list exists.
    file->Upload = upload;
    file->Name = upload->GetFileName();
    file->MIME = upload->GetContentType();
    file->Size = static_cast<DWORD>(upload->GetSize());
  }
}

// ---- Writing and changing ----

int CQReportCGIApp::WriteReport() {
  if (!IsPostRequest()) return 1;
  CQReportLogic* logic = GetReportLogic();
  CQReportData data;
  data.DID = GetArgDWord("did", 0, 0);
  data.Content = ArgText("content");
  GetArgYmd("year", "month", "day", data.Date, 1);
  ParseWorkArgs(data);
  ParseRecipientArgs(data);
  ParseFileArgs(data);
  CQDWordArray deleted;
  GetArgDWordList("delete", deleted, 0);
  CQString extra;
  // The presence of "draft" decides, not its value, so "draft=0" also saves a draft. No notice is
  // sent for one.
  if (GetArg("draft", 0) != nullptr) {
    logic->SaveDraft(data, deleted);
    // A draft is found again by its date, not by a rid, so the redirect carries for example
    // "&year=2024&month=3&day=5", the arguments ViewSrcReport reads.
    extra.Format("&%s=%d&%s=%d&%s=%d", "year", data.Date.year, "month",
                 data.Date.month, "day", data.Date.day);
    return RedirectWith(extra.GetString());
  }
  DWORD rid = logic->WriteReport(data, deleted);
  int code = logic->NotifyReport(CQReportLogic::kNoticeWritten, data, nullptr);
  extra.Format("&%s=%u", "rid", rid);
  return RedirectWithNotice(extra, code);
}

int CQReportCGIApp::ModifyReport() {
  if (!IsPostRequest()) return 1;
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  CQReportData data;
  data.RID = GetArgDWord("rid", 0, 0);
  data.Content = ArgText("content");
  GetArgYmd("year", "month", "day", data.Date, 1);
  ParseWorkArgs(data);
  ParseRecipientArgs(data);
  // The recipients as they stood before the change hear of it.
  CQDWordArray before;
  logic->GetRecipientIDs(data.RID, before, 1);
  ParseFileArgs(data);
  CQDWordArray deleted, added;
  GetArgDWordList("delete", deleted, 0);
  // The old recipients must be collected by now, or one removed by this change would get no
  // notice. The call also fills added, which the second notice goes to.
  logic->ModifyReport(data, deleted, added);
  // The notices need the report as stored, also for one who may change it
  // but not read it: a refused read here would undo the change.
  LoadStoredReport(data);
  // CUID is known just from the stored report loaded above, as the form arguments do not set it.
  // The creator is told unless making the change in person.
  if (data.CUID != uid) before.Add(data.CUID);
  int code = logic->NotifyReport(CQReportLogic::kNoticeModified, data, &before);
  int added_code =
      logic->NotifyReport(CQReportLogic::kNoticeAdded, data, &added);
  CQString extra;
  // One code fits in the redirect, and the first nonzero one wins: 0 and 5 give 5, while 3 and 5
  // give 3.
  return RedirectWithNotice(extra, code != 0 ? code : added_code);
}

// Fills data by the id in data.RID, which the caller must have set, going through FindReportById
// instead of ReadReport.
void CQReportCGIApp::LoadStoredReport(CQReportData& data) {
  CQReportLogic* logic = GetReportLogic();
  CQObject* report = logic->FindReportById(data.RID, 1);
  if (report == nullptr) ThrowError(kErrRecordMissing);
  logic->LoadReportData(report, data);
}

int CQReportCGIApp::DeleteReport() {
  if (!IsPostRequest()) return 1;
  GetReportLogic()->DeleteReport(GetArgDWord("rid", 0, 0));
  return RedirectWith(nullptr);
}

int CQReportCGIApp::SetComment() {
  if (!IsPostRequest()) return 1;
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  CQReportData data;
  data.RID = GetArgDWord("rid", 0, 0);
  logic->ReadReport(data, 1, 0, 1);
  CQReportRecipientData* recipient = data.FindRecipient(uid);
  // A comment is kept on the recipient's entry, so a user who is not a recipient has no place for
  // one.
  if (recipient == nullptr) ThrowError(kErrReportCommentRefused);
  // Noted before the new text overwrites the old. Emptying an existing comment is accepted, but
  // sending nothing where there was nothing is an error.
  int was_empty = recipient->Comment.IsEmpty();
  CQString name;
  // The field name carries the report id, "comment42" for report 42.
  name.Format("%s%u", "comment", data.RID);
  // The new text is also put into data, because the notice below is built from data.
  recipient->Comment = ArgText(name.GetString());
  if (was_empty && recipient->Comment.IsEmpty()) ThrowError(kErrBadValue);
  logic->SetComment(data.RID, recipient->Comment.GetString());
  int code = logic->NotifyReport(CQReportLogic::kNoticeComment, data, nullptr);
  CQString extra;
  return RedirectWithNotice(extra, code);
}

// ---- The member editor ----

int CQReportCGIApp::ModifyWorkMember() {
  if (!IsPostRequest()) return 1;
  CQReportExportData data;
  data.RID = GetArgDWord("rid", 1, 0);
  data.WID = GetArgDWord("wid", 1, 0);
  data.MID = GetArgDWord("mid", 1, 0);
  data.UID = GetArgDWord("uid", 1, 0);
  data.PID = GetArgDWord("pid", 1, 0);
  // One member line is edited at a time, so these names have no row or member suffix as in the
  // report form.
  data.Subject = ArgText("subject");
  data.Project = ArgText("project");
  data.Form = ArgText("form");
  data.Type = ArgText("type");
  data.Benefit = ArgText("benefit");
  data.Time = ArgTime("hour", "minute", "");
  data.StartTime = ArgTime("start_hour", "start_minute", "");
  data.EndTime = ArgTime("end_hour", "end_minute", "");
  GetReportLogic()->ModifyWorkMember(data);
  return RedirectWith(nullptr);
}

// The member is addressed by report, row and member id together.
int CQReportCGIApp::DeleteWorkMember() {
  if (!IsPostRequest()) return 1;
  GetReportLogic()->DeleteWorkMember(GetArgDWord("rid", 1, 0),
                                     GetArgDWord("wid", 1, 0),
                                     GetArgDWord("mid", 1, 0));
  return RedirectWith(nullptr);
}

// ---- Marks ----

int CQReportCGIApp::ReadReport() {
  GetReportLogic()->MarkRead(GetArgDWord("rid", 0, 0));
  return 1;
}

// Puts the creator and date of the report into the request's arguments, so that code reading
// "uid", "year", "month" and "day" later finds the report's values. If the report cannot be read,
// the arguments stay as sent and the result is still 1.
int CQReportCGIApp::SetReportCGIArgs() {
  CQReportData data;
  data.RID = GetArgDWord("rid", 0, 0);
  if (GetReportLogic()->ReadReport(data, 0, 0, 1)) {
    SetArgDWord("uid", data.CUID);
    SetArgYmd("year", "month", "day", data.Date);
  }
  return 1;
}
