// One report as view values, what the report form starts with, and the
// download of an attachment.
#include <cctype>
#include <cstring>
#include <new>

#include "apps/report/report_cgi_app.h"
#include "apps/report/report_logic.h"
#include "base/dword_array.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "framework/cgi_controller.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

constexpr int kText = kFlagScript;
// Names, types and dates are written with kText in both modes; free text such as contents,
// subjects and comments switches to kDisplayText when the caller sets display.
constexpr int kDisplayText = kFlagScript | kFlagLinks;

// Types a browser shows without running anything of the file.
const char* const kInlineTypes[] = {
    "image/png", "image/jpeg",      "image/gif",  "image/webp",
    "image/bmp", "application/pdf", "text/plain",
};

// The media type without parameters and blanks, in lower case.
CQString BareType(const char* mime) {
  CQString type;
  // Copying stops at the first semicolon, so "Text/Plain; charset=x" becomes "text/plain". A null
  // pointer is read as an empty text and gives an empty type.
  for (const char* p = mime != nullptr ? mime : ""; *p != '\0' && *p != ';';
       ++p) {
    if (*p != ' ' && *p != '\t') {
      // The cast to BYTE keeps bytes from 0x80 up non-negative; tolower is undefined for a
      // negative char other than EOF.
      type.AppendChar(static_cast<char>(tolower(static_cast<BYTE>(*p))));
    }
  }
  return type;
}

}  // namespace

// The bare type must equal an entry in full, so "image/svg+xml" or an empty type gives 0.
// DownloadFile then sends such a file under its name instead of showing it.
int CQReportCGIApp::IsInlineType(const char* mime) {
  CQString type = BareType(mime);
  for (const char* inline_type : kInlineTypes) {
    if (strcmp(type.GetString(), inline_type) == 0) return 1;
  }
  return 0;
}

// ---- One report ----

int CQReportCGIApp::ViewReport(CQString& output, int display, int edit) {
  CQReportData data;
  data.RID = GetArgDWord("rid", 0, 0);
  if (!GetReportLogic()->ReadReport(data, 0, 0, 1)) {
    ThrowError(kErrRecordMissing);
  }
  // For editing, the project labels are rebuilt from the register; otherwise the stored labels are
  // shown. This has to come before BuildReportItem, which copies row.Project into the view values.
  if (edit) RefreshProjectTexts(data);
  CQViewObjectItem object;
  BuildReportItem(data, &object, 1, display);
  object.Write(output);
  return 1;
}

// Starts the form from the first source that yields something: the report named by rid, a saved
// draft, or the default content and recipients. An unreadable rid is no error here, it just leads
// on to the draft.
int CQReportCGIApp::ViewSrcReport(CQString& output) {
  CQReportLogic* logic = GetReportLogic();
  DWORD uid = logic->RequireLoginUserID();
  CQReportData data;
  data.RID = GetArgDWord("rid", 0, 0);
  CQDate today = Today();
  if (data.RID != 0 && logic->ReadReport(data, 0, 0, 1)) {
    // A copy of the report for a new one: today's, without its
    // attachments, and with no id that the form could take for its own.
    data.RID = 0;
    data.Date = today;
    data.Files.DeleteAll();
  } else {
    // A failed read leaves the requested id in data, and BuildReportItem would hand it to the form
    // as "rid".
    data.RID = 0;
    data.Date = today;
    int year = GetArgLong("year", 0, 0);
    if (year > 0) data.Date.year = year;
    int month = GetArgLong("month", 0, 0);
    if (month >= 1 && month <= 12) data.Date.month = month;
    int day = GetArgLong("day", 0, 0);
    // The day is checked against the year and month set just above, so those must come first. With
    // month=4, a day=31 is ignored and the day stays as it was.
    if (day >= 1 && day <= data.Date.GetDaysInMonth()) data.Date.day = day;
    // Called once the date is complete, as in DownloadFile. When a draft is found, its content and
    // recipients stand and none of the defaults below are added.
    if (!logic->ReadDraft(data)) {
      logic->GetDefaultContent(data.Content);
      CQDWordArray ids;
      // The superior is a fallback for a user without default recipients. An id of 0 means there
      // is none, and the form then starts with no recipient.
      if (!logic->GetDefaultRecipients(ids, uid)) {
        DWORD superior = logic->GetSuperiorID(uid, 0);
        if (superior != 0) ids.Add(superior);
      }
      for (int i = 0; i < ids.GetCount(); ++i) {
        CQReportRecipientData* recipient =
            new (std::nothrow) CQReportRecipientData();
        // The nothrow form of new returns null on failure, which is turned into the application's
        // own error here instead of std::bad_alloc.
        if (recipient == nullptr) ThrowError(kErrNoMemory);
        data.Recipients.AddTail(recipient);
        recipient->UID = ids.GetAt(i);
        recipient->User = logic->GetAnyUserName(recipient->UID, 0);
      }
    }
  }
  // Copies, drafts and new reports all pass through here, so an old project label is replaced
  // before the form shows it.
  RefreshProjectTexts(data);
  CQViewObjectItem object;
  BuildReportItem(data, &object, 1, 0);
  object.Write(output);
  return 1;
}

// Rewrites row->Project in place for each row whose project is still known. Rows with PID 0 or an
// unknown project keep the text they came with, so an old report does not lose its label.
void CQReportCGIApp::RefreshProjectTexts(CQReportData& data) {
  CQReportLogic* logic = GetReportLogic();
  int with_code = logic->IsPrjCode();
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    CQReportWorkData* row = data.Works.GetNext(pos);
    if (row->PID == 0) continue;
    const char* code = logic->GetProjectCode(row->PID, 0);
    if (code == nullptr) continue;  // gone from the register
    // The abbreviation, else the name; the code only when it is both.
    const char* name = logic->GetProjectShortName(row->PID, 0);
    CQString text;
    if (with_code) text.Format("%s ", code);
    // With codes on, code "A1" and name "Alpha" give "A1 Alpha"; a name that is also "A1" is not
    // repeated. With codes off the text is still empty at this point, so the name "A1" is used
    // even though it equals the code.
    if (name != nullptr && (strcmp(name, code) != 0 || text.IsEmpty())) {
      text.Append(name);
    }
    row->Project = text;
  }
}

// ---- Download ----

int CQReportCGIApp::DownloadFile() {
  CQReportLogic* logic = GetReportLogic();
  logic->RequireLoginUserID();
  CQReportData data;
  data.RID = GetArgDWord("rid", 0, 0);
  CQString folder;
  // A nonzero rid means a stored report; otherwise the attachment belongs to the draft of the date
  // in the arguments. Neither read is checked here: the search through data.Files decides whether
  // there is something to send.
  if (data.RID != 0) {
    logic->ReadReport(data, 0, 0, 1);
    // GetReportFolder takes no id, so it is asked right after the report was read through the same
    // logic object.
    folder = logic->GetReportFolder();
  } else {
    data.Date.Set(GetArgLong("year", 0, 0), GetArgLong("month", 0, 0),
                  GetArgLong("day", 0, 0));
    logic->ReadDraft(data);
    logic->GetFileFolder(1, folder);
  }
  // Tested apart from the number, since a DWORD result cannot tell an absent argument from an id
  // of 0.
  if (GetArg("fid", 0) == nullptr) ThrowError(kErrRecordMissing);
  DWORD fid = GetArgDWord("fid", 0, 0);
  CQReportFileData* file = nullptr;
  for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
    CQReportFileData* item = data.Files.GetNext(pos);
    // The id must be among the files of the report or draft just read; a number from the request
    // alone is not enough to reach the folder.
    if (item->FID == fid) file = item;
  }
  if (file == nullptr) ThrowError(kErrRecordMissing);

  CQSystem* system = GetSystem();
  system->SetNoAdditions(1);
  // The character set of an uploaded text is not known.
  system->GetController().SetCharset("");
  // Showing in the browser needs both a zero "_dl" and a listed type: an image/png with _dl=1 is
  // still sent as a download.
  int shown =
      GetArgLong("_dl", 0, 0) == 0 && IsInlineType(file->MIME.GetString());
  CQString stored, name;
  // On disk a file is named by its id in decimal, so fid 12 is looked up as "12" in the folder.
  // The uploaded name is used just for what the browser is told.
  stored.Format("%u", fid);
  // An attachment always carries a name, also when the browser sent none.
  name = file->Name.IsEmpty() ? stored : file->Name;
  system->SetDownloadFile(folder.GetString(), stored.GetString(),
                          shown ? nullptr : name.GetString());
  system->SetDownloadTypeName(name.GetString());
  return 0;
}

// ---- View values ----

void CQReportCGIApp::BuildReportItem(CQReportData& data,
                                     CQViewObjectItem* object, int full,
                                     int display) {
  CQReportLogic* logic = GetReportLogic();
  int flags = display ? kDisplayText : kText;
  CQString text;
  SetDWordProperty(object, "rid", data.RID);
  // "did" is left out when it is 0, whereas "rid" is written even as 0, which is how a new report
  // reaches the form.
  if (data.DID != 0) SetDWordProperty(object, "did", data.DID);
  SetLongProperty(object, "year", data.Date.year);
  SetLongProperty(object, "month", data.Date.month);
  SetLongProperty(object, "day", data.Date.day);
  SetLongProperty(object, "wday", data.Date.GetDayOfWeek());
  SetDWordProperty(object, "CUID", data.CUID);
  SetTextProperty(object, "CName", logic->GetAnyUserName(data.CUID, 0), kText);
  // One text buffer serves all the dates below, so each must be set as a property before the next
  // is formatted.
  FormatDateTime(data.CDT, text);
  SetTextProperty(object, "CDT", text.GetString(), kText);
  SetDWordProperty(object, "update_uid", data.UpdateUID);
  SetTextProperty(object, "update_user",
                  logic->GetAnyUserName(data.UpdateUID, 0), kText);
  FormatDateTime(data.UpdateDT, text);
  SetTextProperty(object, "update_dt", text.GetString(), kText);
  SetLongProperty(object, "last_operation", data.LastOperation);
  // The short form ends here: no content, no "modify" mark and no lists.
  if (!full) return;

  SetTextProperty(object, "content", data.Content.GetString(), flags);
  // A change is reported when it is later than the creation. Equal times, as for a report created
  // and changed at 09:00, leave out MUID, MName and MDT.
  if (data.MDT.IsValid() && data.MDT.Compare(data.CDT) > 0) {
    SetDWordProperty(object, "MUID", data.MUID);
    SetTextProperty(object, "MName", logic->GetAnyUserName(data.MUID, 0),
                    kText);
    FormatDateTime(data.MDT, text);
    SetTextProperty(object, "MDT", text.GetString(), kText);
  }
  // The property is absent, not "false", for a user who may not change the report.
  if (logic->CanModify(data.CUID)) object->SetValue("modify", "true");
  // The array is set before the loop, so a report without rows still has an empty "works"; the
  // same goes for recipients and files.
  CQViewArrayItem* works = object->SetArray("works");
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    BuildWorkItem(*data.Works.GetNext(pos), works->AddObject(), display);
  }
  CQViewArrayItem* recipients = object->SetArray("recipients");
  for (CQPosition pos = data.Recipients.GetHeadPosition(); pos != nullptr;) {
    CQReportRecipientData* recipient = data.Recipients.GetNext(pos);
    CQViewObjectItem* item = recipients->AddObject();
    SetDWordProperty(item, "uid", recipient->UID);
    SetTextProperty(item, "user", recipient->User.GetString(), kText);
    SetTextProperty(item, "comment", recipient->Comment.GetString(), flags);
    // On display "comment" is written with the link flag, so the same text is given once more
    // without it.
    if (display) {
      SetTextProperty(item, "comment_value", recipient->Comment.GetString(),
                      kText);
    }
    FormatDateTime(recipient->CDT, text);
    SetTextProperty(item, "CDT", text.GetString(), kText);
  }
  CQViewArrayItem* files = object->SetArray("files");
  for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
    CQReportFileData* file = data.Files.GetNext(pos);
    CQViewObjectItem* item = files->AddObject();
    // This is the id that DownloadFile expects back as "fid".
    SetDWordProperty(item, "fid", file->FID);
    SetTextProperty(item, "name", file->Name.GetString(), kText);
    SetTextProperty(item, "mime", file->MIME.GetString(), kText);
  }
}

void CQReportCGIApp::BuildWorkItem(CQReportWorkData& row,
                                   CQViewObjectItem* object, int display) {
  int flags = display ? kDisplayText : kText;
  SetDWordProperty(object, "wid", row.WID);
  SetDWordProperty(object, "sid", row.SID);
  SetTimeProperties(object, "start_hour", "start_minute", row.StartTime);
  SetTimeProperties(object, "end_hour", "end_minute", row.EndTime);
  SetTextProperty(object, "subject", row.Subject.GetString(), flags);
  SetTextProperty(object, "content", row.Content.GetString(), flags);
  // A row without a project has neither "pid" nor "project", but its "members" array is still
  // written.
  if (row.PID != 0) {
    SetDWordProperty(object, "pid", row.PID);
    SetTextProperty(object, "project", row.Project.GetString(), flags);
  }
  CQViewArrayItem* members = object->SetArray("members");
  for (CQPosition pos = row.Members.GetHeadPosition(); pos != nullptr;) {
    CQReportWorkMemberData* member = row.Members.GetNext(pos);
    CQViewObjectItem* item = members->AddObject();
    SetDWordProperty(item, "mid", member->MID);
    SetDWordProperty(item, "uid", member->UID);
    SetTextProperty(item, "user", member->User.GetString(), kText);
    SetTimeProperties(item, "hour", "minute", member->Time);
    SetTextProperty(item, "form", member->Form.GetString(), kText);
    SetTextProperty(item, "type", member->Type.GetString(), kText);
    SetTextProperty(item, "benefit", member->Benefit.GetString(), kText);
  }
}
