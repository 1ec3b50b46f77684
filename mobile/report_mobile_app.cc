// The mobile report pages: dispatch, shared helpers, list lines, the top
// page's block and the download of attachments.
#include "mobile/report_mobile_app.h"

#include <cstring>

#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "common/tovi_user_logic.h"
#include "framework/system.h"
#include "mail/mail_file_info.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"

namespace {

using Handler = int (CQReportMobileApp::*)(CQString&);

// Maps operation names to handlers for DispatchOperation. A handler can be reached from a template
// only through a row here, and it must take the output string and return an int.
const struct {
  const char* name;
  Handler handler;
} kOperations[] = {
    {"ViewTopPageInfo", &CQReportMobileApp::ViewTopPageInfo},
    {"ViewToRead", &CQReportMobileApp::ViewToRead},
    {"ViewUpdateIndex", &CQReportMobileApp::ViewUpdateIndex},
    {"ViewReport", &CQReportMobileApp::ViewReport},
    {"ReadReport", &CQReportMobileApp::ReadReport},
    {"ViewCommentForm", &CQReportMobileApp::ViewCommentForm},
    {"SetComment", &CQReportMobileApp::SetComment},
    {"ViewReportDateForm", &CQReportMobileApp::ViewReportDateForm},
    {"SetReportDate", &CQReportMobileApp::SetReportDate},
    {"ViewPutForm", &CQReportMobileApp::ViewPutForm},
    {"SetReport", &CQReportMobileApp::SetReport},
    {"ViewRecipientForm", &CQReportMobileApp::ViewRecipientForm},
    {"SetRecipient", &CQReportMobileApp::SetRecipient},
    {"ViewBackToPut", &CQReportMobileApp::ViewBackToPut},
    {"SetProject", &CQReportMobileApp::SetProject},
    {"ViewDraftSaved", &CQReportMobileApp::ViewDraftSaved},
    {"ViewModifyForm", &CQReportMobileApp::ViewModifyForm},
    {"ViewDeleteForm", &CQReportMobileApp::ViewDeleteForm},
    {"DeleteReport", &CQReportMobileApp::DeleteReport},
    {"ViewSearchForm", &CQReportMobileApp::ViewSearchForm},
    {"SearchReport", &CQReportMobileApp::SearchReport},
    {"DownloadFile", &CQReportMobileApp::DownloadFile},
};

// Types a browser may show in the page without running anything of the
// file: images other than SVG, PDF and plain text.
int IsPassiveType(const char* type) {
  // Compares a lower-case copy, so that "Image/PNG" counts as an image too.
  CQString lower(type);
  lower.MakeLower();
  const char* text = lower.GetString();
  // SVG can carry scripts, so a type such as "image/svg+xml" is not passive. The two types below
  // must match in full; "text/plain" with a parameter after it does not.
  if (strncmp(text, "image/", 6) == 0) return strstr(text, "svg") == nullptr;
  return strcmp(text, "application/pdf") == 0 ||
         strcmp(text, "text/plain") == 0;
}

}  // namespace

CQReportMobileApp::CQReportMobileApp(CQSystem* system)
    : CQToviMobileAppBase(system), CQReportAppBase(system) {}

CQReportMobileApp::~CQReportMobileApp() = default;

int CQReportMobileApp::DispatchOperation(const char* name, CQString& output) {
  // Emptied before the lookup, so handlers may simply append, and an unknown name leaves an empty
  // text.
  output.Empty();
  for (const auto& operation : kOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      return (this->*operation.handler)(output);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Helpers

CQReportLogic& CQReportMobileApp::Logic() { return *GetReportLogic(); }

// `pairs` is empty or starts with "&", because it is joined straight to the page name: page "v"
// with "&r=12" gives "_d=r&_f=v&r=12" before the session id is added. The result is HTML-escaped
// for use in a link; RedirectTo builds its own plain arguments.
void CQReportMobileApp::PageLink(const char* page, const char* pairs,
                                 CQString& out) {
  CQString query;
  query.Format("%s=%s&%s=%s%s", "_d", "r", "_f", page, pairs);
  GetMobileSystem()->MakeSessionUrl(query.GetString(), out);
  GetMobileSystem()->EscapeText(out, 0);
}

// The session id goes between `pairs` and `tail`, and `tail` is joined without a separator, so it
// must bring its own. Handlers can return the 0 directly: the answer is a redirect, not page text.
int CQReportMobileApp::RedirectTo(const char* page, const char* pairs,
                                  const char* tail) {
  CQString args;
  args.Format("%s&%s=%s%s", pairs, "_ss", GetMobileSystem()->GetSessionID(),
              tail);
  RedirectToPage(args.GetString(), page, "r", 0);
  return 0;
}

// Taken from the system's start time and not from the clock, so that repeated calls agree on the
// day even when midnight passes.
CQDate CQReportMobileApp::Today() {
  CQDateTime now(GetMobileSystem()->GetStartTime());
  CQDate today;
  today.Set(now.year, now.month, now.day);
  return today;
}

// Callers use `data` without a further check, since a report id of 0 and a failed read both end in
// kErrRecordMissing. The id is set first because ReadReport finds the report by it.
void CQReportMobileApp::RequireReport(DWORD rid, CQReportData& data,
                                      int writable) {
  data.RID = rid;
  if (rid == 0 || !Logic().ReadReport(data, writable, 0, 1)) {
    ThrowError(kErrRecordMissing);
  }
}

void CQReportMobileApp::ReleaseReportDatabase() {
  Logic().CloseDatabase(Logic().GetReportFolder(),
                        Logic().GetReportDatabaseName(), 1);
}

// Appends to the output, unlike the function of the same name in the project picker, which
// replaces it.
void CQReportMobileApp::WriteNoData(CQString& output) {
  CQString text;
  text.Format("(%s%s%s)", kJaMatching, kJaData, kJaNone);
  output.Append(text);
  WriteLineBreak(output);
}

// A form with a report id edits a stored report and belongs to "md"; without one it is a new
// report on "pt", the page the top page's offers link to.
const char* CQReportMobileApp::FormPage() {
  return GetFormReportID() != 0 ? "md" : "pt";
}

// Gives the recipients of the stored report, not those of the form, in stored order. `out` is
// emptied first, so it is empty if RequireReport raises.
void CQReportMobileApp::GetStoredRecipientIDs(DWORD rid, CQDWordArray& out) {
  out.RemoveAll();
  CQReportData stored;
  RequireReport(rid, stored, 0);
  for (CQPosition pos = stored.Recipients.GetHeadPosition(); pos != nullptr;) {
    out.Add(stored.Recipients.GetNext(pos)->UID);
  }
}

// ---------------------------------------------------------------------------
// List lines and the top page

void CQReportMobileApp::WriteReportItem(CQString& output,
                                        const CQReportData& data, int append,
                                        int unread) {
  // `append` is dealt with once here; the writes below all add to the output.
  Begin(output, append);
  GetMobileSystem()->WriteEmoji(unread ? kEmojiUnread : kEmojiReport, output,
                                1);
  CQString caption;
  // The name is escaped before the date and brackets are joined, as WriteLink gets the caption as
  // finished HTML.
  EscapeStored(Logic().GetAnyUserName(data.CUID, 0), caption);
  CQString date;
  GetMobileSystem()->FormatDate(data.Date, date, 0);
  caption.AppendChar('(');
  caption.Append(date);
  caption.AppendChar(')');
  CQString pairs;
  pairs.Format("&%s=%u", "r", data.RID);
  CQString url;
  PageLink("v", pairs.GetString(), url);
  WriteLink(output, caption.GetString(), url.GetString(), 1, '\0', nullptr);
}

// For callers that do not know the read state: it is looked up for each line.
void CQReportMobileApp::WriteReportItemMarked(CQString& output,
                                              const CQReportData& data,
                                              int append) {
  WriteReportItem(output, data, append, Logic().IsUnread(data.RID, 0));
}

int CQReportMobileApp::ViewTopPageInfo(CQString& output) {
  CQReportLogic& logic = Logic();
  int count = logic.GetToReadCount();
  WriteToReadLink(output, count);
  DWORD uid = logic.GetLoginUserID();
  // Writes one link to the form for a new report of the given day; 5 March 2000 gives the pairs
  // "&y=2000&m=3&d=5".
  auto offer = [&](const CQDate& date, const char* caption) {
    GetMobileSystem()->WriteEmoji(kEmojiEdit, output, 1);
    CQString pairs;
    pairs.Format("&%s=%d&%s=%d&%s=%d", "y", date.year, "m", date.month, "d",
                 date.day);
    CQString url;
    PageLink("pt", pairs.GetString(), url);
    WriteLink(output, caption, url.GetString(), 1, '\0', nullptr);
    WriteLineBreak(output);
  };
  CQDate today = Today();
  // Records whether the block has any entry, so that the closing rule is drawn only below
  // something. With nothing to read and both reports present it stays 0.
  int written = count > 0;
  if (logic.GetReportIdByDate(uid, today, 0, nullptr, nullptr) == 0) {
    offer(today, kJaSubmitTodaysReport);
    written = 1;
  }
  // PreviousWorkingDay changes its argument, so it gets a copy of today. The report lookup comes
  // second in the condition because it needs the changed date; without an earlier working day
  // nothing is offered.
  CQDate previous(today);
  if (logic.PreviousWorkingDay(previous, 0) &&
      logic.GetReportIdByDate(uid, previous, 0, nullptr, nullptr) == 0) {
    CQString caption;
    GetMobileSystem()->FormatDate(previous, caption, 0);
    caption.Append(kJaSubmitReportOf);
    offer(previous, caption.GetString());
    written = 1;
  }
  if (written) WriteRule(output, nullptr);
  // Comes after the last lookup of the block.
  ReleaseReportDatabase();
  return 1;
}

// ---------------------------------------------------------------------------
// Attachments

int CQReportMobileApp::DownloadFile(CQString& output) {
  CQReportLogic& logic = Logic();
  DWORD uid = logic.RequireLoginUserID();
  CQReportData data;
  CQString folder;
  DWORD rid = GetArgDWord("r", 0, 0);
  // With a report id the file lies in the report database. Without one it belongs to the user's
  // draft for the form's date, which must be set before ReadDraft, and lies in the personal
  // database.
  if (rid > 0) {
    RequireReport(rid, data, 0);
    folder = logic.GetReportDatabaseName();
  } else {
    GetFormDate(data.Date);
    if (!logic.ReadDraft(data)) ThrowError(kErrRecordMissing);
    logic.GetToviUserLogic()->GetPersonalDatabaseName(uid, folder);
  }
  DWORD fid = GetArgDWord("fl", 0, 0);
  const CQReportFileData* file = nullptr;
  for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
    const CQReportFileData* item = data.Files.GetNext(pos);
    // Only files of the report or draft just read can match, and an id of 0 matches none. `file`
    // points into data.Files, so `data` must live until the end of the function.
    if (fid != 0 && item->FID == fid) file = item;
  }
  if (file == nullptr) ThrowError(kErrRecordMissing);
  const char* dot = FindLastCharSjis('.', file->Name.GetString());
  const char* by_extension =
      GetMimeTypeByExtension(dot != nullptr ? dot + 1 : "");
  // The extension decides the type; the stored one is used only when the extension yields the
  // general binary type.
  CQString type(strcmp(by_extension, "application/octet-stream") != 0
                    ? by_extension
                    : file->MIME.GetString());
  CQCGIController& controller = GetMobileSystem()->GetController();
  controller.SetContentType(type.GetString());
  controller.SetCharset("");
  // The stored id names the file; the request's text never does.
  CQString stored;
  stored.Format("%u", file->FID);
  // Sent as an attachment when "_dl" asks for it or when the type is not passive, so "text/html"
  // is never shown in the page. A null name below stands for display in the page.
  int attachment =
      GetArgLong("_dl", 0, 0) != 0 || !IsPassiveType(type.GetString());
  GetMobileSystem()->SetDownloadFile(
      folder.GetString(), stored.GetString(),
      attachment ? file->Name.GetString() : nullptr);
  GetMobileSystem()->SetDownloadTypeName(file->Name.GetString());
  return 0;
}
