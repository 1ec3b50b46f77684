/*
 * Keeps the failure code and the refused reply as plain globals; SetMailErrorIfClear lets the
 * first code survive, while AppendMailText overwrites whatever code stood there.
 */
#include "mail/mail_error.h"

int g_MailErrorCode = 0;
CQString g_MailServerResponse;

void SetLastMailReply(const char* text) { g_MailServerResponse.Assign(text); }

void SetMailErrorIfClear(int code) {
  if (g_MailErrorCode == 0) g_MailErrorCode = code;
}

void ClearMailError() {
  g_MailErrorCode = 0;
  g_MailServerResponse.Empty();
}

int AppendMailText(CQMemData& out, const CQString& text) {
  if (out.AppendBlocks(text.GetString(), text.GetLength())) return 1;
  g_MailErrorCode = kMailErrNoMemory;
  return 0;
}
