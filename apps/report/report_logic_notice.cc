// Notice mails of reports: who is told, at which addresses, and the texts.
#include "apps/report/ja_texts.h"
#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "common/tovi_user_logic.h"
#include "framework/system.h"
#include "mail/mail_composer.h"

namespace {

// Builds and sends the mail that tells people a report was written, changed or commented on.
// NotifyReport runs the steps in order: ComposeNotice settles the recipients, sender, subject and
// body in a mail composer, and SendNotice hands it to the mail system. A notice without recipients
// ends early with 0, and an error raised on the way comes back as a return code, so the caller can
// carry on. The text helpers append to one shared string, which makes their call order the layout
// of the mail. The acting person is the logged-in user throughout.
constexpr char kCrLf[] = "\r\n";
// What ends a work row in a notice: an empty line and a rule.
constexpr char kRowClosing[] = "\r\n----------------\r\n";

// Keeps a null name out of the "%s" arguments of Format, where it would be undefined behaviour.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

// The kinds that tell of a written or changed report.
int IsReportKind(int kind) {
  return kind == CQReportLogic::kNoticeWritten ||
         kind == CQReportLogic::kNoticeModified ||
         kind == CQReportLogic::kNoticeAdded;
}

// The code of the error just raised (kErrNoObject (7) when it has none).
int RaisedCode() {
  // The callers return this value as their result, where 0 stands for success, so a caught
  // exception without a code still has to give something other than 0.
  return g_Error.GetCode() != 0 ? g_Error.GetCode() : kErrNoObject;
}

}  // namespace

// Returns 0 when the mail went out and also when there was nothing to send, otherwise the error
// code. The two stages catch separately: composing errors here, sending errors inside SendNotice.
int CQReportLogic::NotifyReport(int kind, CQReportData& data,
                                const CQDWordArray* ids) {
  CQMailComposer composer;
  try {
    if (!ComposeNotice(kind, data, ids, composer)) return 0;
  } catch (const CQException&) {
    // The change stays stored: the caller's run goes on to its commit.
    return RaisedCode();
  }
  return SendNotice(composer);
}

// Fills the composer and answers 1 when there is a mail to send. The cheap exits come first: mail
// switched off, then nobody to tell. The sender is examined after that, so a user without a mail
// address gets kErrNoSender only when somebody would really have been told.
int CQReportLogic::ComposeNotice(int kind, CQReportData& data,
                                 const CQDWordArray* ids,
                                 CQMailComposer& composer) {
  if (!IsMailSendable(0)) return 0;
  CQString to;
  CollectNoticeRecipients(kind, data, ids, to);
  to.Trim();
  if (to.IsEmpty()) return 0;
  composer.to = to;
  const char* sender = GetLoginUserEMail(0);
  if (sender == nullptr || sender[0] == '\0') ThrowError(kErrNoSender);
  composer.from = sender;
  composer.from.Trim();

  // The year is left out when the report belongs to the current one: a report of 3 May 2024 reads
  // "5/3" during 2024 and "2024/5/3" from 2025 on. The same text goes into the subject and the
  // body.
  CQDateTime now;
  GetNowDateTime(now);
  CQString date_text;
  if (data.Date.year == now.year) {
    date_text.Format("%d/%d", data.Date.month, data.Date.day);
  } else {
    date_text.Format("%d/%d/%d", data.Date.year, data.Date.month,
                     data.Date.day);
  }
  GetNoticeSubject(kind, date_text.GetString(), composer.subject);
  GetNoticeBody(kind, date_text.GetString(), data, composer.text);
  return !composer.text.IsEmpty();
}

// Chooses user ids by kind, then leaves the filtering and address lookup to AddNoticeAddresses. A
// comment concerns the report's author alone. For the report kinds a given id list replaces the
// report's own recipients, and an empty list that is not null therefore tells nobody. Other kinds
// leave the output empty.
void CQReportLogic::CollectNoticeRecipients(int kind, CQReportData& data,
                                            const CQDWordArray* ids,
                                            CQString& out) {
  out.Empty();
  CQDWordArray asked;
  if (kind == kNoticeComment) {
    asked.Add(data.CUID);
  } else if (IsReportKind(kind)) {
    if (ids != nullptr) {
      asked.Copy(*ids);
    } else {
      for (CQPosition pos = data.Recipients.GetHeadPosition();
           pos != nullptr;) {
        asked.Add(data.Recipients.GetNext(pos)->UID);
      }
    }
  }
  AddNoticeAddresses(kind, asked, out);
}

// Turns user ids into one comma-separated address list. A user drops out for being the acting
// user, for having switched off this kind of notice, or for having no address under the chosen
// setting.
void CQReportLogic::AddNoticeAddresses(int kind, const CQDWordArray& ids,
                                       CQString& out) {
  out.Empty();
  const DWORD actor = GetLoginUserID();
  CQToviUserLogic* users = GetToviUserLogic();
  for (int i = 0; i < ids.GetCount(); ++i) {
    const DWORD uid = ids.GetAt(i);
    if (uid == actor) continue;
    CQReportMailSettings settings;
    users->GetReportMailSettings(uid, settings);
    // A recipient added later sees the report for the first time, so kNoticeAdded follows the same
    // setting as a newly written report. An unknown kind gives 0 and skips the user.
    const int wants = (kind == kNoticeWritten || kind == kNoticeAdded)
                          ? settings.notify_put
                      : kind == kNoticeModified ? settings.notify_modify
                      : kind == kNoticeComment  ? settings.notify_comment
                                                : 0;
    if (!wants) continue;
    CQString addresses;
    AddUserAddresses(uid, settings.mail_to, addresses);
    if (addresses.IsEmpty()) continue;
    // The comma is written just before a further non-empty entry, so skipped users leave no stray
    // separators. With three users of whom the second has no address, the result is "a,c".
    if (!out.IsEmpty()) out.Append(",");
    out.Append(addresses);
  }
}

// Leaves the output empty for a setting outside 0 to 2, which makes AddNoticeAddresses pass over
// the user.
void CQReportLogic::AddUserAddresses(DWORD uid, int mail_to, CQString& out) {
  out.Empty();
  if (mail_to >= 0 && mail_to <= 2) GetUserMailTo(uid, mail_to, out, 0);
}

// Gives a subject of the form "word(name date)", for instance with "5/3" as the date. The subject
// stays empty for a kind without a word of its own.
void CQReportLogic::GetNoticeSubject(int kind, const char* date_text,
                                     CQString& out) {
  out.Empty();
  const char* word = kind == kNoticeWritten || kind == kNoticeAdded
                         ? kNoticeSubjectPut
                     : kind == kNoticeModified ? kNoticeSubjectModify
                     : kind == kNoticeComment  ? kNoticeSubjectComment
                                               : nullptr;
  if (word == nullptr) return;
  out.Format("%s(%s %s)", word, TextOr(GetLoginUserName(0)), date_text);
}

// Writes the part that belongs to the kind and then the link to the report. An unknown kind
// returns before the link is added, so the body stays empty and ComposeNotice answers 0.
void CQReportLogic::GetNoticeBody(int kind, const char* date_text,
                                  CQReportData& data, CQString& out) {
  out.Empty();
  if (IsReportKind(kind)) {
    AppendChangeNotice(kind, date_text, data, out);
  } else if (kind == kNoticeComment) {
    AppendCommentNotice(date_text, data, out);
  } else {
    return;
  }
  CQString link;
  GetNoticeLink(data.RID, link);
  out.Append(link);
}

// Lays out the mail as an opening sentence, the work rows, the content and the file names. The
// headings of works and files appear only with entries below them, while the content heading is
// written even when the content is blank.
void CQReportLogic::AppendChangeNotice(int kind, const char* date_text,
                                       CQReportData& data, CQString& out) {
  const DWORD actor = GetLoginUserID();
  CQString line;
  line.Format("%s%s%s%s%s", TextOr(GetLoginUserName(0)), kNoticeSan, kNoticeGa,
              date_text, kNoticeNo);
  out.Append(line);
  // When somebody else changes the report, the sentence also names its author, since the first
  // name is that of the person who made the change. An author whose name cannot be found is left
  // out.
  if (kind == kNoticeModified && data.CUID != actor) {
    const char* author = GetAnyUserName(data.CUID, 0);
    if (author != nullptr) {
      line.Format("%s%s%s", author, kNoticeSan, kNoticeNo);
      out.Append(line);
    }
  }
  out.Append(kind == kNoticeModified ? kNoticeReportModify : kNoticeReportPut);
  out.Append(kCrLf);
  out.Append(kCrLf);

  if (!data.Works.IsEmpty()) {
    out.Append(kNoticeHeadWorks);
    out.Append(kCrLf);
    // AppendWorkRow compares members with this id to decide whose name to print. A report that
    // carries no author id yet is taken as the acting user's own.
    const DWORD author = data.CUID != 0 ? data.CUID : actor;
    for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
      AppendWorkRow(*data.Works.GetNext(pos), author, kRowClosing, out);
    }
  }
  out.Append(kNoticeHeadContent);
  out.Append(kCrLf);
  // Trimming works on a copy, so the caller's report data keeps its text as entered.
  CQString content(data.Content);
  content.Trim();
  if (!content.IsEmpty()) {
    out.Append(content);
    out.Append(kCrLf);
  }
  if (!data.Files.IsEmpty()) {
    out.Append(kNoticeHeadFiles);
    out.Append(kCrLf);
    for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
      out.Append(data.Files.GetNext(pos)->Name);
      out.Append(kCrLf);
    }
  }
}

// Appends one work row: time span and subject on the first line, then the content, the project in
// brackets and one line per member, ended by the caller's closing text. Parts that are empty take
// up no line.
void CQReportLogic::AppendWorkRow(const CQReportWorkData& row, DWORD author,
                                  const char* closing, CQString& out) {
  CQString span;
  FormatTimeRange(row.StartTime.hour, row.StartTime.minute, row.EndTime.hour,
                  row.EndTime.minute, span);
  if (!span.IsEmpty()) {
    out.Append(span);
    out.Append(" ");
  }
  out.Append(row.Subject);
  out.Append(kCrLf);
  CQString content(row.Content);
  content.TrimLeft();
  content.TrimRight();
  if (!content.IsEmpty()) {
    out.Append(content);
    out.Append(kCrLf);
  }
  if (!row.Project.IsEmpty()) {
    out.Append("[");
    out.Append(row.Project);
    out.Append("]\r\n");
  }
  for (CQPosition pos = row.Members.GetHeadPosition(); pos != nullptr;) {
    const CQReportWorkMemberData* member = row.Members.GetNext(pos);
    CQString piece;
    out.Append(member->Form);
    // A member's time is added only when valid, with minutes padded to two digits: 1 hour 5
    // minutes becomes "(1:05)".
    if (IsValidWorkTime(member->Time)) {
      piece.Format("(%d:%02d)", member->Time.hour, member->Time.minute);
      out.Append(piece);
    }
    for (const CQString* word : {&member->Type, &member->Benefit}) {
      if (word->IsEmpty()) continue;
      out.Append(" ");
      out.Append(*word);
    }
    // The author's own lines carry no name. For others the name stored with the member comes
    // first, then a lookup by id, and the brackets stay empty when neither gives one.
    if (member->UID != author) {
      const char* name = member->User.IsEmpty()
                             ? TextOr(GetAnyUserName(member->UID, 0))
                             : member->User.GetString();
      piece.Format("(%s)", name);
      out.Append(piece);
    }
    out.Append(kCrLf);
  }
  out.Append(closing);
}

void CQReportLogic::AppendCommentNotice(const char* date_text,
                                        CQReportData& data, CQString& out) {
  // The comment is taken from the recipient entry of the logged-in user, so the data must already
  // hold the new comment when the notice is composed.
  const CQReportRecipientData* mine = data.FindRecipient(GetLoginUserID());
  if (mine == nullptr) return;
  CQString comment(mine->Comment);
  comment.Trim();
  CQString line;
  line.Format("%s%s%s%s%s%s", TextOr(GetLoginUserName(0)), kNoticeSan,
              kNoticeGa, date_text, kNoticeNo, kNoticeReport);
  out.Append(line);
  // The comment was trimmed above, so one made of blanks alone is announced as cleared, and the
  // mail gets no comment heading.
  if (comment.IsEmpty()) {
    out.Append(kNoticeCommentCleared);
    out.Append(kCrLf);
    return;
  }
  out.Append(kNoticeCommentSet);
  out.Append(kCrLf);
  out.Append(kCrLf);
  out.Append(kNoticeHeadComment);
  out.Append(kCrLf);
  out.Append(comment);
  out.Append(kCrLf);
}

// Builds an absolute address for the report view, ending for report 12 in
// "?_d=report&_f=view&rid=12". Without an absolute address the output stays empty and the mail
// simply has no link.
void CQReportLogic::GetNoticeLink(DWORD rid, CQString& out) {
  out.Empty();
  CQString address;
  GetSystem()->MakeAbsoluteUrl(GetProgramName(), address, 0);
  if (address.IsEmpty()) return;
  out.Format("\r\n%s?%s=%s&%s=%s&%s=%u\r\n", address.GetString(), "_d",
             "report", "_f", "view", "rid", rid);
}

int CQReportLogic::SendNotice(CQMailComposer& composer) {
  if (!IsMailSendable(0)) return 0;
  try {
    SendMail(composer);
  } catch (const CQException&) {
    // The failure is turned into a code here, because the call in NotifyReport stands outside its
    // try block.
    return RaisedCode();
  }
  return 0;
}
