/*
 * Holds the settings a mail client needs to reach a server, as plain members whose values are
 * stored without checks. A caller fills an object through the setters or copies a whole one, and
 * the SMTP connection reads it through the getters. The SMTP settings embed a complete POP3
 * settings object, so resetting or copying them passes down into that object too. Each derived
 * class extends the reset and copy of its base by calling the base version first and then treating
 * its own fields.
 */
#include "mail/server_info.h"

CQServerInfo::CQServerInfo() : port_(0), timeout_(60), log_enabled_(0) {}

CQServerInfo::~CQServerInfo() = default;

void CQServerInfo::CopyFrom(const CQServerInfo& other) {
  host_.Assign(other.GetHost());
  port_ = other.GetPort();
  timeout_ = other.GetTimeout();
  log_enabled_ = other.IsLogEnabled();
  log_path_.Assign(other.GetLogPath());
}

void CQServerInfo::Reset() {
  host_.Empty();
  port_ = 0;
  timeout_ = 60;
  log_enabled_ = 0;
  log_path_.Empty();
}

const char* CQServerInfo::GetHost() const { return host_.GetString(); }

// Keeps the low 16 bits of the stored int, so 65561 reads as 25. CopyFrom uses this getter and
// therefore stores the narrowed value in the copy.
uint16_t CQServerInfo::GetPort() const { return static_cast<uint16_t>(port_); }

int CQServerInfo::GetTimeout() const { return timeout_; }

int CQServerInfo::IsLogEnabled() const { return log_enabled_; }

const char* CQServerInfo::GetLogPath() const {
  return log_enabled_ ? log_path_.GetString() : nullptr;
}

void CQServerInfo::SetHost(const char* host) { host_.Assign(host); }

void CQServerInfo::SetPort(int port) { port_ = port; }

void CQServerInfo::SetTimeout(int seconds) { timeout_ = seconds; }

// An empty but non-null path also turns the log on; CQSMTPConnection::OpenProtocolLog then opens
// no log.
void CQServerInfo::SetLogPath(const char* path) {
  if (path == nullptr) {
    log_enabled_ = 0;
    return;
  }
  log_enabled_ = 1;
  log_path_.Assign(path);
}

CQPOP3ServerInfo::CQPOP3ServerInfo() : apop_(0) {}

void CQPOP3ServerInfo::Reset() {
  CQServerInfo::Reset();
  apop_ = 0;
}

// CopyFrom is not overridden here, so calling it alone on a POP3 object leaves apop_ as it was.
void CQPOP3ServerInfo::CopyPOP3From(const CQPOP3ServerInfo& other) {
  CopyFrom(other);
  apop_ = other.IsAPOP();
}

int CQPOP3ServerInfo::IsAPOP() const { return apop_; }

void CQPOP3ServerInfo::SetAPOP(int flag) { apop_ = flag; }

CQAccountInfo::CQAccountInfo() = default;

CQAccountInfo::~CQAccountInfo() = default;

CQSMTPServerInfo::CQSMTPServerInfo() : auth_mode_(0), wait_(0) {}

void CQSMTPServerInfo::Reset() {
  CQServerInfo::Reset();
  auth_mode_ = 0;
  wait_ = 0;
  ClearAccount();
  pop_server_.Reset();
  from_.Empty();
}

void CQSMTPServerInfo::CopySMTPFrom(const CQSMTPServerInfo& other) {
  CopyFrom(other);
  auth_mode_ = other.auth_mode_;
  wait_ = other.wait_;
  // The fields of other are read directly because GetAccount and GetPOPServer are not const and
  // cannot be called on a const object.
  account_.user.Assign(other.account_.user);
  account_.password.Assign(other.account_.password);
  pop_server_.CopyPOP3From(other.pop_server_);
  from_.Assign(other.from_);
}

int CQSMTPServerInfo::GetAuthMode() const { return auth_mode_; }

int CQSMTPServerInfo::GetWait() const { return wait_; }

CQAccountInfo& CQSMTPServerInfo::GetAccount() { return account_; }

CQPOP3ServerInfo& CQSMTPServerInfo::GetPOPServer() { return pop_server_; }

const char* CQSMTPServerInfo::GetFrom() const { return from_.GetString(); }

int CQSMTPServerInfo::HasFrom() const { return from_.IsEmpty() ? 0 : 1; }

void CQSMTPServerInfo::SetAuthMode(int mode) { auth_mode_ = mode; }

void CQSMTPServerInfo::SetWait(int seconds) { wait_ = seconds; }

void CQSMTPServerInfo::SetAccount(const char* user, const char* password) {
  account_.user.Assign(user);
  account_.password.Assign(password);
}

void CQSMTPServerInfo::ClearAccount() {
  account_.user.Empty();
  account_.password.Empty();
}

void CQSMTPServerInfo::ResetPOPServer() { pop_server_.Reset(); }

void CQSMTPServerInfo::SetPOPServer(const char* host, int port,
                                    const char* log_path, int apop,
                                    int timeout) {
  pop_server_.SetHost(host);
  pop_server_.SetPort(port);
  // A null path switches the POP log off but leaves a path stored earlier in place.
  pop_server_.SetLogPath(log_path);
  pop_server_.SetAPOP(apop);
  pop_server_.SetTimeout(timeout);
}

void CQSMTPServerInfo::CopyPOPServerFrom(const CQPOP3ServerInfo& other) {
  pop_server_.CopyPOP3From(other);
}

void CQSMTPServerInfo::SetFrom(const char* from) { from_.Assign(from); }

void CQSMTPServerInfo::ClearFrom() { from_.Empty(); }

void CQSMTPServerInfo::SetPOPLogPath(const char* path) {
  pop_server_.SetLogPath(path);
}
