// One report on a handset: the view with its links, the read mark, the
// recipient's comment and the author's deletion.
#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "framework/system.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"
#include "mobile/report_mobile_app.h"

namespace {

// Builds the handset page for one report and handles the read mark, the recipient's comment and
// the author's deletion. The view loads the report into a local CQReportData, appends markup to
// output in page order, and notes on the way whether the login user is a recipient, which decides
// the comment block near the end. The comment and delete forms change nothing themselves;
// SetComment and DeleteReport do the writing, and only for a POST. SetComment loads the report and
// checks the recipient again, because a check made while showing a form does not cover a later
// request.
constexpr char kRuleColor[] = "#66CC66";
constexpr char kLabelColor[] = "#339966";

}  // namespace

// One scratch string, text, serves almost every value on the page, so each value must be appended
// before the next Format or EscapeStored overwrites it.
int CQReportMobileApp::ViewReport(CQString& output) {
  CQReportLogic& logic = Logic();
  CQToviMobileSystem* system = GetMobileSystem();
  DWORD uid = logic.GetLoginUserID();
  CQString item;
  EscapeStored(logic.GetProjectItemName(), item);
  CQString type_word;
  EscapeStored(logic.GetTypeName(), type_word);
  CQReportData data;
  RequireReport(GetArgDWord("r", 1, 0), data, 0);
  int can_modify = logic.CanModify(data.CUID);
  const char* author = logic.GetAnyUserName(data.CUID, 0);
  // The author is resolved before anything is appended, so a report whose author has no name ends
  // in an error and not in half a page.
  if (author == nullptr) ThrowError(kErrUserMissing);

  CQString text;
  EscapeStored(author, text);
  text.Append(kJaUsersReport);
  WriteCenter(output, text.GetString(), 1);
  WriteRule(output, kRuleColor);
  WriteDate(output, data.Date, 1, 1);
  WriteRule(output, nullptr);

  int n = 0;
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    const CQReportWorkData* row = data.Works.GetNext(pos);
    text.Format("%s%d", kJaReport, ++n);
    WriteHeading(output, text.GetString(), 1);
    WriteLineBreak(output);
    // The end time depends on the start time: 9:05 to 17:30 prints both, a missing end prints
    // "9:05" alone, and an end without a valid start prints nothing.
    if (logic.IsValidWorkTime(row->StartTime)) {
      text.Format("%d:%02d", row->StartTime.hour, row->StartTime.minute);
      output.Append(text);
      if (logic.IsValidWorkTime(row->EndTime)) {
        text.Format("%s%d:%02d", kJaTilde, row->EndTime.hour,
                    row->EndTime.minute);
        output.Append(text);
      }
      // With a subject, a space keeps time and subject on one line. Without one the line is closed
      // here, so that the content starts on its own line.
      if (!row->Subject.IsEmpty()) {
        output.AppendChar(' ');
      } else {
        WriteLineBreak(output);
      }
    }
    // The order of this list is the order on the page. Empty fields are skipped together with
    // their line break, so they leave no blank line.
    for (const CQString* field : {&row->Subject, &row->Content}) {
      if (field->IsEmpty()) continue;
      EscapeStored(field->GetString(), text);
      output.Append(text);
      WriteLineBreak(output);
    }
    // A PID of 0 skips the whole project block, so any members held by such a row are not shown
    // either.
    if (row->PID != 0) {
      WriteHeading(output, item.GetString(), 1);
      WriteLineBreak(output);
      system->WriteEmoji(kEmojiNote, output, 1);
      EscapeStored(row->Project.GetString(), text);
      output.Append(text);
      WriteLineBreak(output);
      // Declared inside the row's block, so the attendance numbers start again at 1 for each work
      // row.
      int m = 0;
      for (CQPosition at = row->Members.GetHeadPosition(); at != nullptr;) {
        const CQReportWorkMemberData* member = row->Members.GetNext(at);
        text.Format("%s%d", kJaAttendanceData, ++m);
        WriteHeading(output, text.GetString(), 1);
        WriteLineBreak(output);
        WriteColored(output, kJaAttendanceColon, kLabelColor, 1);
        EscapeStored(member->Form.GetString(), text);
        output.Append(text);
        if (logic.IsValidWorkTime(member->Time)) {
          text.Format(" (%d:%02d)", member->Time.hour, member->Time.minute);
          output.Append(text);
        }
        WriteLineBreak(output);
        if (!member->Type.IsEmpty()) {
          // type_word was escaped once at the top because it is reused for each member; it must
          // not be escaped again here.
          text.Format("%s:", type_word.GetString());
          WriteColored(output, text.GetString(), kLabelColor, 1);
          EscapeStored(member->Type.GetString(), text);
          output.Append(text);
          WriteLineBreak(output);
        }
        if (!member->Benefit.IsEmpty()) {
          WriteColored(output, kJaBenefitColon, kLabelColor, 1);
          EscapeStored(member->Benefit.GetString(), text);
          output.Append(text);
          WriteLineBreak(output);
        }
        WriteColored(output, kJaInChargeColon, kLabelColor, 1);
        EscapeStored(member->User.GetString(), text);
        output.Append(text);
        WriteLineBreak(output);
      }
    }
    WriteRule(output, nullptr);
  }
  if (!data.Content.IsEmpty()) {
    WriteHeading(output, kJaReportContent, 1);
    WriteLineBreak(output);
    EscapeStored(data.Content.GetString(), text);
    output.Append(text);
    WriteRule(output, nullptr);
  }
  CQString pairs;
  CQString url;
  if (!data.Files.IsEmpty()) {
    WriteHeading(output, kJaFile, 1);
    WriteLineBreak(output);
    for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
      const CQReportFileData* file = data.Files.GetNext(pos);
      // A file link names both the report and the file: RID 12 with FID 3 gives "&r=12&fl=3".
      pairs.Format("&%s=%u&%s=%u", "r", data.RID, "fl", file->FID);
      PageLink("fd", pairs.GetString(), url);
      EscapeStored(file->Name.GetString(), text);
      WriteLink(output, text.GetString(), url.GetString(), 1, '\0', nullptr);
      WriteLineBreak(output);
    }
    WriteRule(output, nullptr);
  }

  WriteHeading(output, kJaRecipients, 1);
  WriteLineBreak(output);
  int is_recipient = 0;
  int has_comment = 0;
  for (CQPosition pos = data.Recipients.GetHeadPosition(); pos != nullptr;) {
    const CQReportRecipientData* recipient = data.Recipients.GetNext(pos);
    system->WriteEmoji(kEmojiRecipient, output, 1);
    EscapeStored(recipient->User.GetString(), text);
    output.Append(text);
    WriteLineBreak(output);
    // These flags must be set before the continue below, or a login user who has not commented yet
    // would not be recognised as a recipient and would get no comment box.
    if (recipient->UID == uid) {
      is_recipient = 1;
      has_comment = !recipient->Comment.IsEmpty();
    }
    if (recipient->Comment.IsEmpty()) continue;
    EscapeStored(recipient->Comment.GetString(), text);
    output.Append(text);
    CQString when;
    system->FormatDateTime(recipient->CDT, when, kFlagNoSeconds);
    text.Format("(%s)", when.GetString());
    output.Append(text);
    WriteLineBreak(output);
  }
  if (data.Recipients.IsEmpty()) {
    output.Append(kJaNoneParen);
    WriteLineBreak(output);
  }
  WriteRule(output, nullptr);

  pairs.Format("&%s=%u", "r", data.RID);
  // Captures by reference: pairs must keep holding the report ID until the last call, while url is
  // overwritten by each one.
  auto action = [&](CQEmojiID emoji, const char* caption, const char* page) {
    system->WriteEmoji(emoji, output, 1);
    PageLink(page, pairs.GetString(), url);
    WriteLink(output, caption, url.GetString(), 1, '\0', nullptr);
    WriteLineBreak(output);
  };
  // A recipient who has commented gets a link to the edit page, one who has not gets the input box
  // right here, and other users get neither.
  if (is_recipient && has_comment) {
    action(kEmojiEdit, kJaEditComment, "cm");
  } else if (is_recipient) {
    output.Append(kJaComment);
    WriteLineBreak(output);
    WriteTextArea(output, "c", "", 1, kInputModeText, 20, 3);
    WriteLineBreak(output);
    WriteSubmit(output, "ox", kJaWrite, 1);
    WriteRule(output, nullptr);
  }
  if (can_modify) action(kEmojiEdit, kJaModify, "md");
  // The test for 0 keeps a visitor without a login from matching a report whose CUID is 0. The
  // copy link opens the same "sd" page as the submit link below, but with the report ID added.
  if (uid != 0 && uid == data.CUID) {
    action(kEmojiDelete, kJaDelete, "dl");
    action(kEmojiCopy, kJaMakeCopy, "sd");
  }
  WriteRule(output, kRuleColor);
  PageLink("i", "", url);
  WriteLink(output, kJaReportList, url.GetString(), 1, '4', nullptr);
  WriteLineBreak(output);
  PageLink("sd", "", url);
  WriteLink(output, kJaSubmitReport, url.GetString(), 1, '5', nullptr);
  WriteLineBreak(output);
  PageLink("s", "", url);
  WriteLink(output, kJaSearchReports, url.GetString(), 1, '6', nullptr);
  WriteRule(output, nullptr);
  // url is used whatever GetBackUrl returns; the result only picks the caption. It has to be
  // escaped before it goes into the link.
  int back = system->GetBackUrl(url);
  system->EscapeText(url, 0);
  WriteLink(output, back ? kJaGoBack : kJaToTopPage, url.GetString(), 1, '0',
            nullptr);
  // Comes last, after the final use of the report data and the logic object.
  ReleaseReportDatabase();
  return 1;
}

// Writes no output. A missing or zero "r" is ignored quietly and is not treated as an error.
int CQReportMobileApp::ReadReport(CQString& output) {
  DWORD rid = GetArgDWord("r", 0, 0);
  if (rid != 0) Logic().MarkRead(rid);
  return 1;
}

// Being logged in is not enough: the user must be among the report's recipients, so an author who
// is not one of them is refused too.
int CQReportMobileApp::ViewCommentForm(CQString& output) {
  DWORD uid = Logic().RequireLoginUserID();
  CQReportData data;
  RequireReport(GetArgDWord("r", 0, 0), data, 1);
  CQReportRecipientData* recipient = data.FindRecipient(uid);
  if (recipient == nullptr) ThrowError(kErrReportCommentRefused);
  output.Append(kJaComment);
  WriteLineBreak(output);
  // EscapeText changes its argument in place, so it works on a copy and the loaded record keeps
  // the raw comment.
  CQString text(recipient->Comment);
  GetMobileSystem()->EscapeText(text, 0);
  WriteTextArea(output, "c", text.GetString(), 1, kInputModeText, 20, 3);
  WriteLineBreak(output);
  WriteSubmit(output, "ox", kJaWrite, 1);
  return 1;
}

int CQReportMobileApp::SetComment(CQString& output) {
  if (!IsPostRequest()) return 1;
  CQReportLogic& logic = Logic();
  DWORD uid = logic.RequireLoginUserID();
  CQReportData data;
  RequireReport(GetArgDWord("r", 0, 0), data, 1);
  CQReportRecipientData* recipient = data.FindRecipient(uid);
  if (recipient == nullptr) ThrowError(kErrReportCommentRefused);
  // Must be read before the comment is overwritten. It lets an empty text clear an existing
  // comment while refusing an empty text where there was none.
  int was_empty = recipient->Comment.IsEmpty();
  const char* text = GetArgText("c", 0);
  recipient->Comment = text != nullptr ? text : "";
  if (was_empty && recipient->Comment.IsEmpty()) ThrowError(kErrBadValue);
  GetMobileSystem()->CheckEmojiInput(recipient->Comment.GetString());
  logic.SetComment(data.RID, recipient->Comment.GetString());
  // The comment is already stored at this point, so a notice that fails does not undo it; the code
  // only selects the page to go to.
  int code = logic.NotifyReport(CQReportLogic::kNoticeComment, data, nullptr);
  CQString pairs;
  pairs.Format("&%s=%u", "r", data.RID);
  if (code == 0) return RedirectTo("v", pairs.GetString(), "");
  CQString tail;
  // With code 5 on report 12, the redirect to "ne_cm" carries "&r=12" and "&_me=5".
  tail.Format("&%s=%d", "_me", code);
  return RedirectTo("ne_cm", pairs.GetString(), tail.GetString());
}

// Compares CUID with the login user directly and does not ask CanModify, so a user who may modify
// the report but did not write it cannot open this form.
int CQReportMobileApp::ViewDeleteForm(CQString& output) {
  DWORD uid = Logic().RequireLoginUserID();
  CQReportData data;
  RequireReport(GetArgDWord("r", 0, 0), data, 1);
  if (data.CUID != uid) ThrowError(kErrReportDeleteRefused);
  WriteDate(output, data.Date, 1, 1);
  WriteLineBreak(output);
  CQString name;
  EscapeStored(Logic().GetAnyUserName(data.CUID, 0), name);
  output.Append(name);
  output.Append(kJaUsersReport);
  WriteLineBreak(output);
  output.Append(kJaWillDelete);
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  WriteSubmit(output, "ox", kJaDelete, 1);
  return 1;
}

int CQReportMobileApp::DeleteReport(CQString& output) {
  if (!IsPostRequest()) return 1;
  Logic().DeleteReport(GetArgDWord("r", 0, 0));
  CQString url;
  // Goes to the back page because the report's own page has nothing left to show. The URL is not
  // escaped, since it feeds a redirect and not markup.
  GetMobileSystem()->GetBackUrl(url);
  GetMobileSystem()->Redirect(url.GetString());
  return 0;
}
