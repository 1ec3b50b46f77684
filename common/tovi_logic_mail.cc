// CQToviLogicBase: sending mail through the configured SMTP server, and the
// texts of mail destinations and time spans.
#include <algorithm>

#include "base/exception.h"
#include "common/ja_texts.h"
#include "common/tovi_logic_base.h"
#include "framework/system.h"
#include "mail/mail_composer.h"
#include "mail/mail_error.h"
#include "mail/server_info.h"
#include "mail/smtp_connection.h"

namespace {}  // namespace

// Uses a connection of its own for the one message. SetupSMTPConnection throws when it cannot
// prepare the connection, and a failed send throws too, so a normal return means the message was
// accepted by SendMessage.
int CQToviLogicBase::SendMail(CQMailComposer& composer) {
  CQSMTPConnection connection;
  SetupSMTPConnection(connection);
  if (!connection.SendMessage(composer, 1)) {
    CQString text;
    text.Format("%s%s", kMailServerResponsePrefix,
                g_MailServerResponse.GetString());
    ThrowError(kErrSendMail, text.GetString());
  }
  return 1;
}

int CQToviLogicBase::SendSimpleMail(const char* from, const char* to,
                                    const char* subject, const char* text) {
  CQMailComposer composer;
  composer.from = from;
  composer.from.Trim();
  composer.to = to;
  composer.to.Trim();
  composer.subject = subject;
  composer.text = text;
  return SendMail(composer);
}

int CQToviLogicBase::SendMails(CQPtrList<CQMailComposer>& composers) {
  // An empty list returns before the setup, so it needs no SMTP settings and does not close the
  // databases.
  if (composers.IsEmpty()) return 1;
  CQSMTPConnection connection;
  SetupSMTPConnection(connection);
  int failed = 0;
  // Every message starts a new mail session, which clears the last server
  // reply: the reply of a refused recipient is kept for the error.
  CQString reply;
  for (CQPosition pos = composers.GetHeadPosition(); pos != nullptr;) {
    CQMailComposer* composer = composers.GetNext(pos);
    if (connection.SendMessage(*composer, 0)) continue;
    failed = 1;
    // Keeps the first reply that is not empty. If the second and fourth of four messages are
    // refused, the first and third still go out and the error quotes the reply to the second.
    if (reply.IsEmpty()) reply = g_MailServerResponse;
    // A refused recipient does not stop the other messages.
    if (g_MailErrorCode != kMailErrRecipientRefused) break;
  }
  if (!failed) {
    connection.Close();
    return 1;
  }
  SetMailError(kErrSendMail, reply.GetString());
  ThrowError(g_Error.GetCode());
}

void CQToviLogicBase::SetupSMTPConnection(CQSMTPConnection& connection) {
  CQSMTPServerInfo info;
  if (!GetSMTPServer(info, 0)) ThrowError(kErrNoSmtpSettings);
  connection.SetServerInfo(info);
  CQSystem* system = GetSystem();
  // The flush, close and commit come before the POP login, so the pending changes are already
  // written if the login or a later send throws. Nothing here reopens the databases.
  system->FlushAllDatabases();
  system->CloseAllDatabases();
  system->CommitFileOperations();
  if (!connection.LoginPOPBeforeSMTP()) ThrowError(kErrPopBeforeSmtp);
  if (info.IsLogEnabled()) connection.OpenProtocolLog();
}

void CQToviLogicBase::SetMailError(int code, const char* text) {
  // Null or empty text falls back to the last server reply, which covers a failed send that left
  // no reply text.
  const char* reply = text != nullptr && text[0] != '\0'
                          ? text
                          : g_MailServerResponse.GetString();
  CQString message;
  message.Format("%s%s", kMailServerResponsePrefix, reply);
  g_Error.SetCode(code);
  g_Error.SetMessage(message.GetString());
}

void CQToviLogicBase::GetUserMailTo(DWORD uid, int kind, CQString& out,
                                    int writable) {
  out.Empty();
  // Kind 0 gives the e-mail address, 1 the mobile address, 2 both with a comma between them;
  // another kind leaves the text empty. Kind 2 with one address missing gives the other alone,
  // without a comma.
  if (kind == 0 || kind == 2) out = GetUserEMail(uid, writable);
  if (kind != 1 && kind != 2) return;
  const char* mobile = GetUserMobileAddress(uid, writable);
  if (mobile == nullptr || mobile[0] == '\0') return;
  if (!out.IsEmpty()) out.Append(",");
  out.Append(mobile);
}

// A negative first hour gives an empty text, a negative second hour the start alone, and a
// negative minute counts as 0. For 9, 5, 17, -1 the result is "9:05", kTimeRangeMark and "17:00".
void CQToviLogicBase::FormatTimeRange(int hour1, int minute1, int hour2,
                                      int minute2, CQString& out) {
  out.Empty();
  if (hour1 < 0) return;
  out.Format("%d:%02d", hour1, std::max(minute1, 0));
  if (hour2 < 0) return;
  CQString end;
  end.Format("%s%d:%02d", kTimeRangeMark, hour2, std::max(minute2, 0));
  out.Append(end);
}
