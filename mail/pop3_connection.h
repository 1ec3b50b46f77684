// CQPOP3Connection: a POP3 client (RFC 1939): login with USER/PASS or APOP,
// STAT, LIST with UIDL, RETR into a text or a file, TOP, DELE and QUIT. The
// system uses it for POP before SMTP (log in, quit at once).
//
// Failures answer 0 (or -1) and leave a code in g_MailErrorCode:
// kMailErrPop3Reply (612) a negative or unusable answer (its text in
// g_MailServerResponse), kMailErrPop3NotLoggedIn (614) a command while not
// logged in, kMailErrNoMemory (1) or kMailErrInternal (10000) no buffer, and
// the connection codes.
// The protocol log never holds the password or the APOP digest.
#ifndef TOVI_MAIL_POP3_CONNECTION_H_
#define TOVI_MAIL_POP3_CONNECTION_H_

#include "base/ptr_list.h"
#include "base/qstring.h"
#include "mail/connection.h"
#include "mail/server_info.h"

class CQFile;

// One message of a LIST answer.
struct CQPOP3Message {
  int number;
  int size;
  CQString uid;
};

// The message list List fills; callers may derive to keep more.
class CQPOP3MessageList {
 public:
  virtual ~CQPOP3MessageList() = default;
  virtual void RemoveAll() { messages.DeleteAll(); }
  // Adds an entry; 0 when memory runs out.
  virtual int Add(int number, int size, const char* uid);
  // The entry of a message number, or null.
  virtual CQPOP3Message* Find(int number);

  CQPtrList<CQPOP3Message> messages;
};

class CQPOP3Connection : public CQMailConnection {
 public:
  CQPOP3Connection();
  // Quits a session that is still logged in.
  ~CQPOP3Connection() override;

  virtual CQServerInfo& GetServerInfo();
  virtual CQPOP3ServerInfo& GetPOP3ServerInfo();
  virtual CQAccountInfo& GetAccount();
  virtual CQAccountInfo& GetAccountInfo();
  // Copies the settings; the connection's time-out becomes theirs.
  virtual void SetServerInfo(const CQPOP3ServerInfo& info);
  virtual void SetAccount(const CQAccountInfo& account);

  // Login, then Quit -> 1; a failed login closes the connection -> 0.
  virtual int CheckLogin();
  // Connects (when not connected) and reads the greeting, then logs in by
  // APOP or USER/PASS. A new connection starts a new session: the mail
  // error state is cleared first. With APOP an open connection is closed
  // first so that a fresh greeting (with its timestamp) is read.
  virtual int Login();
  // The message count, or -1.
  virtual int Stat();
  virtual int List(CQPOP3MessageList& list);
  // Streams message `number` into `file` (CR LF line ends, dot-unstuffed,
  // without a final line end) without holding it in memory.
  virtual int RetrieveToFile(int number, CQFile& file);
  virtual int Retrieve(int number, CQString& out);
  // The header block of message `number`.
  virtual int Top(int number, CQString& out);
  virtual int Delete(int number);
  // Not logged in: 0. Sends QUIT (only while no mail error is set), then
  // logs out and closes; answers Close's result.
  virtual int Quit();
  // Opens the protocol log from the settings when they switch it on.
  virtual int OpenProtocolLog();
  virtual int IsLoggedIn();
  virtual void SetLoggedIn(int flag);
  // Receives the answer up to `terminator` (cut before it), then
  // CheckStatus: a first character other than "+" is kMailErrPop3Reply (612)
  // with the text as last reply. A negative answer ends at its first line
  // even when a multi-line terminator was asked for, so it is reported at
  // once instead of after the time-out.
  virtual int ReadStatusLine(CQString& out, const char* terminator);
  virtual int CheckStatus(const char* text);

 private:
  int ReceiveAnswer(CQString& out, const char* terminator);
  int SendCommand(const char* command, int number, const char* format);
  int RetrieveText(const char* command, const char* format, int number,
                   CQString& out);

  int logged_in_;
  CQPOP3ServerInfo settings_;
  CQAccountInfo account_;
};

#endif  // TOVI_MAIL_POP3_CONNECTION_H_
