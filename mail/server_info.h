// Mail server settings: plain values that say where and how the mail
// clients connect.
//
//   CQServerInfo      host, port, time-out, protocol log switch and path
//   CQPOP3ServerInfo  + APOP instead of USER/PASS
//   CQAccountInfo     user name and password
//   CQSMTPServerInfo  + authentication mode, account, POP-before-SMTP server,
//                       wait after the POP login, fixed sender
//
// They hold no behaviour beyond copying and resetting; owners embed them or
// keep them on the stack and copy them with CopyFrom / CopyPOP3From /
// CopySMTPFrom.
#ifndef TOVI_MAIL_SERVER_INFO_H_
#define TOVI_MAIL_SERVER_INFO_H_

#include <cstdint>

#include "base/qstring.h"

class CQServerInfo {
 public:
  // Host empty, port 0, time-out 60 s, log off with an empty path.
  CQServerInfo();
  virtual ~CQServerInfo();

  // Copies host, port, time-out, the log switch and the log path as
  // GetLogPath gives it (a copy of settings with the log off has an empty
  // path).
  virtual void CopyFrom(const CQServerInfo& other);
  // Restores the construction values.
  virtual void Reset();

  virtual const char* GetHost() const;
  virtual uint16_t GetPort() const;
  virtual int GetTimeout() const;
  virtual int IsLogEnabled() const;
  // The log path while the log is on, else null (the stored path stays).
  virtual const char* GetLogPath() const;

  virtual void SetHost(const char* host);
  virtual void SetPort(int port);
  virtual void SetTimeout(int seconds);
  // A path turns the log on and stores the path; null turns it off and
  // keeps the stored path.
  virtual void SetLogPath(const char* path);

 private:
  CQString host_;
  int port_;
  int timeout_;
  int log_enabled_;
  CQString log_path_;
};

class CQPOP3ServerInfo : public CQServerInfo {
 public:
  CQPOP3ServerInfo();

  void Reset() override;

  // CopyFrom, then the APOP flag.
  virtual void CopyPOP3From(const CQPOP3ServerInfo& other);
  // Whether the login uses APOP instead of USER/PASS.
  virtual int IsAPOP() const;
  virtual void SetAPOP(int flag);

 private:
  int apop_;
};

class CQAccountInfo {
 public:
  CQAccountInfo();
  virtual ~CQAccountInfo();

  CQString user;
  CQString password;
};

class CQSMTPServerInfo : public CQServerInfo {
 public:
  // Authentication modes. Any other value behaves as kAuthNone.
  enum AuthMode {
    kAuthNone = 0,           // HELO
    kAuthPopBeforeSmtp = 1,  // POP3 login first, then HELO
    kAuthPlain = 2,          // EHLO + AUTH PLAIN
    kAuthLogin = 3,          // EHLO + AUTH LOGIN
    kAuthCramMD5 = 4,        // EHLO + AUTH CRAM-MD5
  };

  CQSMTPServerInfo();

  // Also empties the account, resets the POP server and the fixed sender.
  void Reset() override;

  // CopyFrom, then auth mode, wait, account, POP server (CopyPOP3From) and
  // fixed sender.
  virtual void CopySMTPFrom(const CQSMTPServerInfo& other);
  virtual int GetAuthMode() const;
  // Seconds to wait after the POP-before-SMTP login (0 or less: none).
  virtual int GetWait() const;
  virtual CQAccountInfo& GetAccount();
  virtual CQPOP3ServerInfo& GetPOPServer();
  // The fixed sender that replaces the sender of every message; "" none.
  virtual const char* GetFrom() const;
  virtual int HasFrom() const;

  virtual void SetAuthMode(int mode);
  virtual void SetWait(int seconds);
  virtual void SetAccount(const char* user, const char* password);
  virtual void ClearAccount();
  virtual void ResetPOPServer();
  virtual void SetPOPServer(const char* host, int port, const char* log_path,
                            int apop, int timeout);
  virtual void CopyPOPServerFrom(const CQPOP3ServerInfo& other);
  virtual void SetFrom(const char* from);
  virtual void ClearFrom();
  virtual void SetPOPLogPath(const char* path);

 private:
  int auth_mode_;
  int wait_;
  CQAccountInfo account_;
  CQPOP3ServerInfo pop_server_;
  CQString from_;
};

#endif  // TOVI_MAIL_SERVER_INFO_H_
