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
// stays (sites that write "only while 0" keep it). The codes are named
// below.
#ifndef TOVI_MAIL_MAIL_ERROR_H_
#define TOVI_MAIL_MAIL_ERROR_H_

#include "base/mem_data.h"
#include "base/qstring.h"

// The codes of g_MailErrorCode (0: no failure).
constexpr int kMailErrNoMemory = 1;           // an allocation failed
constexpr int kMailErrCharset = 2;            // charset conversion failed
constexpr int kMailErrBase64 = 3;             // base64 encoding failed
constexpr int kMailErrChallenge = 5;          // base64 challenge undecodable
constexpr int kMailErrDateHeader = 7;         // Date header not formed
constexpr int kMailErrRecipientRefused = 8;   // a recipient was refused
constexpr int kMailErrNoSender = 200;         // no sender address
constexpr int kMailErrNoRecipient = 201;      // no recipient at all
constexpr int kMailErrBadHeader = 401;        // malformed header block
constexpr int kMailErrSocket = 600;           // socket not created
constexpr int kMailErrSocketLibrary = 601;    // socket library not started
constexpr int kMailErrHostName = 602;         // host name not resolved
constexpr int kMailErrConnect = 603;          // connection not established
constexpr int kMailErrEmptyArgument = 604;    // empty or zero-size argument
constexpr int kMailErrNullData = 605;         // null data pointer
constexpr int kMailErrNotOpen = 606;          // connection not open
constexpr int kMailErrSendWait = 607;         // send wait failed or timed out
constexpr int kMailErrSend = 608;             // sending failed
constexpr int kMailErrReceive = 609;          // receive failed/timed out/closed
constexpr int kMailErrLogOpen = 610;          // protocol log not opened
constexpr int kMailErrSmtpReply = 611;        // SMTP refusal or bad reply
constexpr int kMailErrPop3Reply = 612;        // POP3 error or unusable reply
constexpr int kMailErrSmtpAuth = 613;         // SMTP authentication refused
constexpr int kMailErrPop3NotLoggedIn = 614;  // POP3 command, not logged in
constexpr int kMailErrInternal = 10000;       // internal precondition

extern int g_MailErrorCode;
extern CQString g_MailServerResponse;

// Copies `text` (null: empty) into g_MailServerResponse.
void SetLastMailReply(const char* text);

// Stores `code` in g_MailErrorCode only while it is still 0.
void SetMailErrorIfClear(int code);

// Clears g_MailErrorCode and g_MailServerResponse: a new session begins.
void ClearMailError();

// Appends the characters of `text` (no NUL) to `out`: 1, or 0 with
// kMailErrNoMemory (1) when memory runs out.
int AppendMailText(CQMemData& out, const CQString& text);

#endif  // TOVI_MAIL_MAIL_ERROR_H_
