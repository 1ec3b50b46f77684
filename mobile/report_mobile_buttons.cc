// The buttons of the mobile report form, the recipient choice and the
// project choice of a work row.
#include <cstdlib>
#include <cstring>

#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "framework/cgi_arg.h"
#include "framework/system.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"
#include "mobile/report_mobile_app.h"

namespace {

// Whether `name` is `prefix` (ASCII case ignored) followed by at least one
// more character; the rest into `rest`.
int HasButtonPrefix(const char* name, const char* prefix, const char*& rest) {
  size_t length = strlen(prefix);
  // The name must be longer than the prefix, so a bare "px" is no match. With the prefix "w_x",
  // the name "w_x3" matches and leaves "3" in `rest`, which points into `name` and lives only as
  // long as it.
  if (strlen(name) <= length) return 0;
  CQString head(name);
  head = head.Left(static_cast<int>(length));
  if (CompareNoCaseSjis(head.GetString(), prefix) != 0) return 0;
  rest = name + length;
  return 1;
}

int Is(const char* name, const char* button) {
  return CompareNoCaseSjis(name, button) == 0;
}

}  // namespace

// Walks the request's arguments in order and acts on the first button found. Submit, draft,
// recipient and project buttons redirect from inside the loop; the others edit `data`, leave the
// loop and share the rewrite of the rows at the end. Without a button the posted form is stored
// and shown again.
int CQReportMobileApp::SetReport(CQString& output) {
  if (!IsPostRequest()) return 1;
  CQReportLogic& logic = Logic();
  DWORD uid = logic.RequireLoginUserID();
  CheckFormOwner();
  CQReportData data;
  ReadPostedForm(data);
  // The ids come from the session state that CheckFormOwner has just checked, not from the posted
  // fields.
  data.RID = GetFormReportID();
  int modify = data.RID != 0;
  if (modify) {
    data.CUID = GetFormAuthorID();
  } else {
    data.DID = GetFormDraftID();
  }
  CQString anchor;
  CQCGIArgList& args = GetMobileSystem()->GetRequestArgs();
  for (CQPosition pos = args.GetHeadPosition(); pos != nullptr;) {
    const char* name = args.GetNext(pos)->GetName();
    const char* rest = nullptr;
    if (Is(name, "ox") || (!modify && Is(name, "sx"))) {
      // Saved before the two checks because they end in an error; the handset can then return to
      // the form with what was typed.
      StoreForm(data);
      GetMobileSystem()->SaveSession();
      CheckFormEmoji(data);
      CheckFormWorkTimes(data);
      GetFormDate(data.Date);
      LoadFormRecipients(data);
      if (Is(name, "sx")) {
        CQDWordArray none;
        logic.SaveDraft(data, none);
        CQString pairs;
        pairs.Format("&%s=%d&%s=%d&%s=%d", "y", data.Date.year, "m",
                     data.Date.month, "d", data.Date.day);
        return RedirectTo("sv", "", pairs.GetString());
      }
      CQDWordArray removed;
      GetFormDeletedFileIDs(removed);
      const char* page = "v";
      int code = 0;
      if (modify) {
        // Must be read before ModifyReport, since the notice needs the recipients as they stood
        // before the change.
        CQDWordArray previous;
        GetStoredRecipientIDs(data.RID, previous);
        // When someone other than the author makes the change, the author is notified too, once
        // even if already a recipient.
        if (data.CUID != uid && previous.Find(data.CUID) < 0) {
          previous.Add(data.CUID);
        }
        CQDWordArray added;
        logic.ModifyReport(data, removed, added);
        code =
            logic.NotifyReport(CQReportLogic::kNoticeModified, data, &previous);
        int added_code =
            added.IsEmpty()
                ? 0
                : logic.NotifyReport(CQReportLogic::kNoticeAdded, data, &added);
        // The first failure wins: codes 5 and 7 report 5, codes 0 and 7 report 7.
        if (code == 0) code = added_code;
        if (code != 0) page = "ne_md";
      } else {
        logic.WriteReport(data, removed);
        code = logic.NotifyReport(CQReportLogic::kNoticeWritten, data, nullptr);
        if (code != 0) page = "ne_pt";
      }
      CQString tail;
      if (code != 0) tail.Format("&%s=%d", "_me", code);
      // Built only after the write, because a new report has RID 0 until then. Code 1003 and RID
      // 12 give "&_me=1003&r=12".
      CQString rid;
      rid.Format("&%s=%u", "r", data.RID);
      tail.Append(rid);
      return RedirectTo(page, "", tail.GetString());
    }
    if (Is(name, "wx")) {
      // The new row's number becomes the anchor, so the form opens at that row.
      WorkKey(anchor, AddWork(data));
      break;
    }
    if (Is(name, "rx")) {
      StoreForm(data);
      GetMobileSystem()->SaveSession();
      return RedirectTo("sr", "", "");
    }
    // Field names such as "w_3bh" lack the "x" and so do not trigger this.
    if (HasButtonPrefix(name, "w_x", rest)) {
      RemoveWork(data, atoi(rest));
      break;
    }
    if (HasButtonPrefix(name, "px", rest)) {
      CQString row;
      row.Format("%d", atoi(rest));
      // SetProject reads "wn" back to know which row the choice is for; "px2" stores "2".
      SetFormValue("wn", row.GetString());
      StoreForm(data);
      GetMobileSystem()->SaveSession();
      return RedirectTo("sp", "", "");
    }
    if (HasButtonPrefix(name, "mx", rest)) {
      int n = atoi(rest);
      int m = AddMember(data, n);
      // A result of 0 means no member row to jump to, so the anchor stays empty.
      if (m != 0) MemberKey(anchor, n, m);
      break;
    }
    if (HasButtonPrefix(name, "m_x", rest) && strchr(rest, '-') != nullptr) {
      // For "m_x2-1" atoi stops at the hyphen and gives row 2; the text after it gives member 1.
      // The anchor is the row, as the member is gone.
      int n = atoi(rest);
      if (RemoveMember(data, n, atoi(strchr(rest, '-') + 1))) {
        WorkKey(anchor, n);
      }
      break;
    }
    if (HasButtonPrefix(name, "fx", rest)) {
      // The files are kept in the session, so they are loaded before one can be removed.
      LoadFormFiles(data);
      RemoveFile(data, static_cast<DWORD>(strtoul(rest, nullptr, 10)));
      break;
    }
  }
  // Clearing first keeps a removed row from leaving its keys behind, such as those of row 3 when
  // three rows become two.
  ClearFormWorks();
  StoreForm(data);
  GetMobileSystem()->SaveSession();
  // "_c" makes the form page continue the session state instead of starting over. The fragment has
  // to come last, as in "&_c=1#w_3".
  CQString tail("&_c=1");
  if (!anchor.IsEmpty()) {
    tail.AppendChar('#');
    tail.Append(anchor);
  }
  return RedirectTo(FormPage(), "", tail.GetString());
}

// ---------------------------------------------------------------------------
// Recipients

int CQReportMobileApp::ViewRecipientForm(CQString& output) {
  CQReportLogic& logic = Logic();
  DWORD uid = logic.RequireLoginUserID();
  CheckFormOwner();
  int group = GetArgLong("g", 0, logic.GetLoginUserGroupID(0));
  CQDWordArray stored;
  // Only a change has stored recipients; for a new report the list stays empty and each chosen
  // user gets a check box.
  if (GetFormReportID() != 0) GetStoredRecipientIDs(GetFormReportID(), stored);
  CQReportData data;
  LoadFormRecipients(data);
  CQDWordArray chosen;
  CQString text;
  CQString value;
  if (!data.Recipients.IsEmpty()) {
    output.Append(kJaCurrentRecipients);
    WriteLineBreak(output);
    int fixed = 0;
    for (CQPosition pos = data.Recipients.GetHeadPosition(); pos != nullptr;) {
      const CQReportRecipientData* recipient = data.Recipients.GetNext(pos);
      chosen.Add(recipient->UID);
      // A recipient already stored with the report gets an emoji instead of a box and cannot be
      // unticked here.
      if (stored.Find(recipient->UID) >= 0) {
        GetMobileSystem()->WriteEmoji(kEmojiRecipient, output, 1);
        fixed = 1;
      } else {
        value.Format("%u", recipient->UID);
        WriteCheckBox(output, "u", value.GetString(), 1, 1);
      }
      EscapeStored(recipient->User.GetString(), text);
      output.Append(text);
      WriteLineBreak(output);
    }
    if (fixed && WriteTemplate(output, "r", "m_sr", 1)) WriteLineBreak(output);
    WriteRule(output, nullptr);
  }
  output.Append(kJaChooseFromGroup);
  WriteLineBreak(output);
  WriteGroupSelect(output, "g", 1, group);
  WriteSubmit(output, "gx", kJaShow, 1);
  WriteLineBreak(output);
  CQDWordArray users;
  // 0 and -1 are special choices; other values are taken as a group id.
  if (group == 0) {
    logic.GetUserIDs(users, 0);
  } else if (group == -1) {
    logic.GetRelativeUserIDs(users, 0);
  } else {
    logic.GetGroupMemberIDs(static_cast<DWORD>(group), users, 0);
  }
  // Leaves out the user, the stored recipients and those listed above, so that nobody is offered
  // twice.
  CQDWordArray skip(stored);
  skip.Add(uid);
  for (int i = 0; i < chosen.GetCount(); ++i) skip.Add(chosen.GetAt(i));
  WriteUserChoice(output, logic, users, skip);
  return 1;
}

int CQReportMobileApp::SetRecipient(CQString& output) {
  if (!IsPostRequest()) return 1;
  Logic().RequireLoginUserID();
  CheckFormOwner();
  CQDWordArray posted;
  GetArgDWordList("u", posted, 0);
  CQDWordArray ids;
  // The stored recipients come first and posted ones are added without duplicates: stored 4, 7 and
  // posted 7, 9 give 4, 7, 9. An unticked user is simply not posted and drops out.
  if (GetFormReportID() != 0) GetStoredRecipientIDs(GetFormReportID(), ids);
  for (int i = 0; i < posted.GetCount(); ++i) {
    if (ids.Find(posted.GetAt(i)) < 0) ids.Add(posted.GetAt(i));
  }
  StoreFormRecipientIDs(ids);
  GetMobileSystem()->SaveSession();
  // "gx" only switches the group; the ticks were saved above, so they survive the switch.
  if (GetArg("gx", 0) != nullptr) {
    CQString pairs;
    pairs.Format("&%s=%d", "g", GetArgLong("g", 0, 0));
    return RedirectTo("sr", pairs.GetString(), "");
  }
  return RedirectTo(FormPage(), "", "&_c=1#u");
}

// ---------------------------------------------------------------------------
// The project of a work row

int CQReportMobileApp::SetProject(CQString& output) {
  if (!IsPostRequest()) return 1;
  Logic().RequireLoginUserID();
  CheckFormOwner();
  const char* row = GetFormValue("wn");
  int n = row != nullptr ? atoi(row) : 0;
  CQString key;
  CQString tail;
  WorkKey(key, n);
  tail.Format("&%s=1#%s", "_c", key.GetString());
  // A missing "wn" gives 0, and a remembered row may no longer exist; both return to the form
  // unchanged.
  if (n < 1 || n > GetFormWorkCount()) return RedirectTo(FormPage(), "", "");
  CQCGIArgList& args = GetMobileSystem()->GetRequestArgs();
  for (CQPosition pos = args.GetHeadPosition(); pos != nullptr;) {
    const char* name = args.GetNext(pos)->GetName();
    const char* rest = nullptr;
    if (Is(name, "cx")) {
      WorkField(key, n, "p");
      SetFormValue(key.GetString(), nullptr);
      WorkField(key, n, "pj");
      SetFormValue(key.GetString(), nullptr);
      // Member rows are shown only under a project, so they go with it.
      ClearFormMembers(n);
      GetMobileSystem()->SaveSession();
      return RedirectTo(FormPage(), "", tail.GetString());
    }
    if (HasButtonPrefix(name, "p_", rest)) {
      DWORD pid = static_cast<DWORD>(strtoul(rest, nullptr, 10));
      const char* short_name = Logic().GetProjectShortName(pid, 0);
      // An unknown project is not stored; the request then continues as a search.
      if (pid == 0 || short_name == nullptr) break;
      // Copied before the database is closed, so the returned pointer is not used afterwards.
      CQString project(short_name);
      Logic().CloseProjectDatabase();
      // Must be read before "p" is set below. Only a row's first project brings a member row;
      // switching projects keeps the existing ones.
      int had_project = GetFormProjectID(n) != 0;
      CQString id;
      id.Format("%u", pid);
      WorkField(key, n, "p");
      SetFormValue(key.GetString(), id.GetString());
      WorkField(key, n, "pj");
      SetFormValue(key.GetString(), project.GetString());
      if (!had_project) AddFormMember(n);
      GetMobileSystem()->SaveSession();
      return RedirectTo(FormPage(), "", tail.GetString());
    }
  }
  // Reached when no project was chosen or cleared; a missing keyword searches with an empty one.
  const char* keyword = GetArgText("t", 0);
  DWORD serial = StartProjectSearch(keyword != nullptr ? keyword : "",
                                    GetArgLong("v", 0, 0));
  CQString pairs;
  pairs.Format("&%s=%u", "sn", serial);
  return RedirectTo("sp", pairs.GetString(), "");
}

int CQReportMobileApp::ViewBackToPut(CQString& output) {
  CQString url;
  // FormPage picks the new or the change form from the session, and "_c" keeps its state.
  PageLink(FormPage(), "&_c=1", url);
  WriteLink(output, kJaGoBack, url.GetString(), 0, '0', nullptr);
  return 1;
}
