// The answers to the report pages' script requests: a month calendar, the
// logged-in user's report of a date, the full content of a work row and a
// recipient's comment. Each output is the whole answer.
#include "apps/report/report_cgi_app.h"
#include "apps/report/report_logic.h"
#include "base/jcode.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

constexpr int kText = kFlagScript;
// Script flag plus links: for text the page shows, while a value meant for an edit field goes out
// with kText alone.
constexpr int kDisplayText = kFlagScript | kFlagLinks;

// The refusal of a comment.
int Refuse(CQString& output) {
  CQViewObjectItem object;
  object.SetValue("error", "true");
  object.Write(output);
  return 0;
}

}  // namespace

int CQReportCGIApp::ViewAjaxCalendar(CQString& output) {
  // The id is dropped because only the demand for a login matters here. The calendar is that of
  // the uid argument, with each day's rights judged for the logged-in user.
  GetReportLogic()->RequireLoginUserID();
  CQViewObjectItem object;
  CQViewArrayItem* reports = object.SetArray("reports");
  DWORD uid = GetArgDWord("uid", 1, 0);
  int year = GetArgLong("year", 1, 0);
  int month = GetArgLong("month", 1, 0);
  SetDWordProperty(&object, "uid", uid);
  SetLongProperty(&object, "year", year);
  SetLongProperty(&object, "month", month);
  BuildCalendarDay(reports, uid, year, month);
  object.Write(output);
  return 0;
}

int CQReportCGIApp::ViewAjaxReport(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  CQDate date;
  date.Set(GetArgLong("year", 1, 0), GetArgLong("month", 1, 0),
           GetArgLong("day", 1, 0));
  CQViewObjectItem object;
  SetLongProperty(&object, "year", date.year);
  SetLongProperty(&object, "month", date.month);
  SetLongProperty(&object, "day", date.day);
  SetLongProperty(&object, "wday", date.GetDayOfWeek());
  // Only the id is wanted, hence the null outputs; 0 means the date has no report.
  DWORD rid = logic->GetReportIdByDate(uid, date, 0, nullptr, nullptr);
  if (rid != 0) {
    SetDWordProperty(&object, "rid", rid);
  } else if (GetArgLong("draft", 0, 0) != 0 && logic->HasDraft(date)) {
    object.SetValue("draft", "true");
  }
  object.Write(output);
  return 0;
}

int CQReportCGIApp::ViewAjaxWorkContent(CQString& output) {
  DWORD wid = GetArgDWord("wid", 1, 0);
  CQString content;
  CQViewObjectItem object;
  // A missing row and one whose report may not be read give the same answer, an object without wid
  // and content.
  if (GetReportLogic()->GetWorkContent(wid, content, 0)) {
    SetDWordProperty(&object, "wid", wid);
    SetTextProperty(&object, "content", content.GetString(), kDisplayText);
  }
  object.Write(output);
  return 0;
}

int CQReportCGIApp::SetAjaxComment(CQString& output) {
  if (!IsPostRequest()) return Refuse(output);
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  CQReportData data;
  data.RID = GetArgDWord("rid", 0, 0);
  // Opened for writing and kept loaded because SetComment changes this report next. A missing read
  // right raises inside ReadReport, so 0 here means there is no such report.
  if (!logic->ReadReport(data, 1, 0, 1)) ThrowError(kErrRecordMissing);
  CQReportRecipientData* recipient = data.FindRecipient(uid);
  if (recipient == nullptr) return Refuse(output);
  CQString comment(ArgText("comment"));
  // An empty text may clear a stored comment, but empty on empty is refused before it can take a
  // change number or send a notice.
  if (recipient->Comment.IsEmpty() && comment.IsEmpty()) {
    return Refuse(output);
  }
  ConvertUtf8ToSjis(comment);
  // Folding to LF first keeps existing CR LF pairs from being doubled: "a\r\nb\nc" becomes
  // "a\nb\nc", then "a\r\nb\r\nc".
  comment.Replace("\r\n", "\n");
  comment.Replace("\n", "\r\n");
  logic->SetComment(data.RID, comment.GetString());
  // The data was loaded before the change, so the new text is copied in for the notice composed
  // from it.
  recipient->Comment = comment;
  CQViewObjectItem object;
  // Must follow SetComment, as sending commits the run's changes and closes the databases. A
  // failure code only sets the flag; the comment stays stored.
  if (logic->NotifyReport(CQReportLogic::kNoticeComment, data, nullptr) != 0) {
    object.SetValue("_me", "true");
  }
  // The comment gave the report a new change number, so it is marked read afterwards or it would
  // turn unread for its own commenter.
  logic->MarkRead(data.RID);
  SetDWordProperty(&object, "rid", data.RID);
  SetTextProperty(&object, "comment", comment.GetString(), kDisplayText);
  SetTextProperty(&object, "comment_value", comment.GetString(), kText);
  CQString now;
  GetSystem()->FormatDateTime(
      CQDateTime(GetSystem()->GetStartTime()), now,
      kFlagNoSeconds | kFlagJapaneseDate | kFlagWeekday);
  SetTextProperty(&object, "CDT", now.GetString(), kText);
  object.Write(output);
  return 0;
}
