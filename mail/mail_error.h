// The mail layer's error state: the code of the last failure and the text of
// the last refused server reply.
//
// The mail layer never throws. Its operations answer 0 (or -1 for byte
// counts) and leave a code in g_MailErrorCode; a refused server reply is
// copied into g_MailServerResponse, which callers show after the prefix
// "メールサーバーからの応答：". Both are cleared by ClearMailError at the
// start of every mail session (a message sent, a POP3 login, a new SMTP
// connection), so the failure of one mail does not stick to the next mail of
// the same process; within a session the first failure's code normally
// stays (sites that write "only while 0" keep it).
//
// Codes:
//   1 no memory                      600 socket not created
//   2 charset conversion failed      601 socket library not started
//   3 base64 encoding failed         602 host name not resolved
//   5 base64 challenge undecodable   603 connection not established
//   7 Date header not formed         604 empty or zero-size argument
//   8 a recipient was refused        605 null data pointer
// 200 no sender address              606 connection not open
// 201 no recipient at all            607 waiting to send failed or timed out
// 401 malformed header block         608 sending failed
// 10000 internal precondition        609 receive failed, timed out or closed
//                                    610 protocol log not opened
//                                    611 SMTP command refused / bad reply
//                                    612 POP3 error or unusable reply
//                                    613 SMTP authentication refused
//                                    614 POP3 command while not logged in
#ifndef TOVI_MAIL_MAIL_ERROR_H_
#define TOVI_MAIL_MAIL_ERROR_H_

#include "base/mem_data.h"
#include "base/qstring.h"

extern int g_MailErrorCode;
extern CQString g_MailServerResponse;

// Copies `text` (null: empty) into g_MailServerResponse.
void SetLastMailReply(const char* text);

// Stores `code` in g_MailErrorCode only while it is still 0.
void SetMailErrorIfClear(int code);

// Clears g_MailErrorCode and g_MailServerResponse: a new session begins.
void ClearMailError();

// Appends the characters of `text` (no NUL) to `out`: 1, or 0 with code 1
// when memory runs out.
int AppendMailText(CQMemData& out, const CQString& text);

#endif  // TOVI_MAIL_MAIL_ERROR_H_
