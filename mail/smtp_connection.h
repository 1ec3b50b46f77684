// CQSMTPConnection: sends composed messages through one configured SMTP
// server.
//
// Calling order: construct; fill the settings (GetSMTPServerInfo or
// SetServerInfo); LoginPOPBeforeSMTP; OpenProtocolLog; SendMessage(composer,
// quit) once per message (quit set on the last). The session opens with
// HELO, or EHLO and AUTH PLAIN / LOGIN / CRAM-MD5, runs MAIL FROM, one RCPT
// TO per distinct recipient and DATA with dot-stuffing, and ends with QUIT
// (quit flag) or RSET (the connection stays open for the next message).
//
// Failures answer 0 with a code in g_MailErrorCode:
// kMailErrRecipientRefused (8) a recipient was refused (the others still get
// the message; every refused reply is in g_MailServerResponse),
// kMailErrNoSender (200), kMailErrEmptyArgument (604), kMailErrNotOpen (606),
// kMailErrSend (608), kMailErrSmtpReply (611) a refused command or unusable
// reply, kMailErrSmtpAuth (613) authentication refused, kMailErrBase64 (3)
// and kMailErrChallenge (5), kMailErrNoMemory (1), and the codes of the
// connection and the composer. Every SendMessage and
// every new connection starts a new session with the error state cleared.
// The protocol log never holds the password or an authentication answer.
#ifndef TOVI_MAIL_SMTP_CONNECTION_H_
#define TOVI_MAIL_SMTP_CONNECTION_H_

#include "base/qstring.h"
#include "base/string_list.h"
#include "mail/connection.h"
#include "mail/mail_composer.h"
#include "mail/server_info.h"

class CQSMTPConnection : public CQMailConnection {
 public:
  CQSMTPConnection();
  // Closes the socket without QUIT.
  ~CQSMTPConnection() override;

  virtual CQServerInfo& GetServerInfo();
  virtual CQSMTPServerInfo& GetSMTPServerInfo();
  // Copies the settings; the connection's time-out becomes theirs.
  virtual void SetServerInfo(const CQSMTPServerInfo& info);

  // MAIL FROM, RCPT TO for each recipient, DATA, then QUIT or RSET.
  virtual int RunSession(const char* sender, CQStringList& recipients,
                         const CQString& message, int quit);
  // Applies the fixed sender, builds the composer and runs the session.
  virtual int SendMessage(CQMailComposer& composer, int quit);
  // Connects, reads the greeting, HELO/EHLO and authenticates. 1 at once
  // when already connected.
  virtual int Open();
  virtual int OpenProtocolLog();
  // For auth mode 1: a POP3 login and QUIT on the POP server, then the
  // configured wait. 1 at once for other modes.
  virtual int LoginPOPBeforeSMTP();
  virtual int MailFrom(const char* address);
  // 0 accepted, kMailErrRecipientRefused (8) refused (450, 550, 551, 553),
  // or another code.
  virtual int RcptTo(const char* address);
  virtual int Data(const CQString& message);
  virtual int ResetSession();
  // The code of a (possibly multi-line) reply, or -1; `out` holds every
  // byte received.
  virtual int ReadReply(CQString& out);
  virtual int ReadAndCheckReply();
  // 1 for a code below 400; else kMailErrSmtpReply (611) (when no code was
  // set) and the reply becomes the last reply.
  virtual int CheckReply(int code, const CQString& reply);
  virtual int AuthPlain(const char* user, const char* password);
  virtual int AuthLogin(const char* user, const char* password);
  virtual int AuthCramMD5(const char* user, const char* password);

  // Sends QUIT (only while no mail error is set) and closes.
  int Close() override;

 private:
  int SendMasked(const char* text);
  int ReadPrompt(const CQString& reply, CQString& decoded);
  // kMailErrSmtpAuth (613) (when none was set), the reply becomes the last
  // reply; 0.
  int AuthRefused(const CQString& reply);
  // A refused or unusable reply: kMailErrSmtpReply (611) (when none was
  // set), the reply becomes the last reply; 0.
  int BadReply(const CQString& reply);

  CQSMTPServerInfo settings_;
};

#endif  // TOVI_MAIL_SMTP_CONNECTION_H_
