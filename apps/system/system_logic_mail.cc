// CQSystemLogic: the SMTP server settings, their test session and the
// switch of the mail protocol log.
#include "apps/system/smtp_password.h"
#include "apps/system/system_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/value.h"
#include "framework/system.h"
#include "mail/server_info.h"
#include "mail/smtp_connection.h"

// SetSMTPServer compares the submitted password with this text; a match means the user left the
// password as it was.
const char kSmtpPasswordMask[] = "????????????????";

// No separator is added between the two parts, unlike in MailLogFileName, so they must already fit
// together.
void CQSystemLogic::GetSmtpKeyPath(CQString& out) {
  out.Format("%s%s", GetSystem()->GetExecutableDirectory(), kSmtpKeyFileName);
}

// Gives one file per day: on 5 March 2024 the name is m20240305.log. The call also creates the
// file if needed, so it is more than a name lookup.
void CQSystemLogic::MailLogFileName(CQString& out) {
  CQDateTime now;
  GetNowDateTime(now);
  CQString directory;
  GetSystem()->GetLogDirectory(directory);
  out.Format("%s%s%s%d%02d%02d%s", directory.GetString(), "/", "m", now.year,
             now.month, now.day, ".log");
  // The protocol holds the account: nobody but the program reads it.
  CreatePrivateFileIfMissing(out.GetString());
}

int CQSystemLogic::GetRecordMailLog(CQObject* record, CQDateTime& out) {
  const CQDateTime* log = GetDateTimeProperty(record, "Log");
  // A missing "Log" property means the log is off; `out` then keeps its old value.
  if (log == nullptr) return 0;
  out.Assign(*log);
  return 1;
}

int CQSystemLogic::GetMailLog(CQDateTime& out) {
  CQObject* record = GetSMTPRecord(0);
  return record != nullptr && GetRecordMailLog(record, out);
}

// The log is switched on up to a given day, not for good. The last second of that day is stored,
// so the whole day counts; switching off removes the property, which GetRecordMailLog reads as
// off.
void CQSystemLogic::SetMailLog(int on, int year, int month, int day) {
  CQObject* record = RequireWritable(GetSMTPRecord(1));
  if (!on) {
    DeleteProperty(record, "Log");
    return;
  }
  CQDateTime until;
  until.year = year;
  until.month = month;
  until.day = day;
  until.hour = 23;
  until.minute = 59;
  until.second = 59;
  SetDateTimeProperty(record, "Log", until);
}

void CQSystemLogic::GetRecordMailLogPath(CQObject* record,
                                         CQSMTPServerInfo& info) {
  CQDateTime until;
  CQDateTime now;
  GetNowDateTime(now);
  // The end time itself still counts. With an end of 5 March 23:59:59, a call at midnight on 6
  // March clears the path, although the property stays in the record.
  if (GetRecordMailLog(record, until) && now.Compare(until) <= 0) {
    CQString path;
    MailLogFileName(path);
    info.SetLogPath(path.GetString());
  } else {
    info.SetLogPath(nullptr);
  }
}

void CQSystemLogic::GetMailLogPath(CQSMTPServerInfo& info, int writable) {
  CQObject* record = GetSMTPRecord(writable);
  if (record != nullptr) GetRecordMailLogPath(record, info);
}

// Fills `info` from the stored record. The result tells whether mail is enabled, not whether
// settings were found: a disabled record still fills `info` but returns 0.
int CQSystemLogic::GetSMTPServer(CQSMTPServerInfo& info, int writable) {
  // These defaults are set before the record is looked up, so a site without settings still gets
  // ports 25 and 110.
  info.SetPort(25);
  info.SetPOPServer("", 110, nullptr, 0, 60);
  CQObject* record = GetSMTPRecord(writable);
  if (record == nullptr) return 0;
  const char* host = GetStringProperty(record, "Name");
  info.SetHost(host != nullptr ? host : "");
  if (GetProperty(record, "Port") != nullptr) {
    info.SetPort(static_cast<int>(GetDWordProperty(record, "Port", 25)));
  }
  // Without a stored timeout, `info` keeps the one it already has.
  if (GetProperty(record, "Timeout") != nullptr) {
    info.SetTimeout(GetLongProperty(record, "Timeout", 60));
  }
  info.SetAuthMode(GetLongProperty(record, "Auth", 0));
  CQString key_path;
  GetSmtpKeyPath(key_path);
  CQString password;
  const char* stored = GetStringProperty(record, "Password");
  int revealed = RevealSmtpPassword(key_path.GetString(), stored, password);
  int older_form = revealed && !IsCurrentSmtpPasswordForm(stored);
  const char* user = GetStringProperty(record, "UserName");
  info.SetAccount(user != nullptr ? user : "", password.GetString());
  int pop_port = static_cast<int>(GetDWordProperty(record, "POPPort", 110));
  // This must come before SetPOPServer, which is handed the log path and timeout held by `info` at
  // that moment.
  GetRecordMailLogPath(record, info);
  const char* pop = GetStringProperty(record, "POP");
  info.SetPOPServer(pop != nullptr ? pop : "", pop_port, info.GetLogPath(),
                    GetLongProperty(record, "APOP", 0), info.GetTimeout());
  info.SetWait(GetLongProperty(record, "Wait", 0));
  const char* from = GetStringProperty(record, "From");
  if (from != nullptr) {
    info.SetFrom(from);
  } else {
    info.ClearFrom();
  }
  // The presence of "Disable" counts, not its value, which is why SetSMTPServer deletes it instead
  // of writing 0.
  int enabled = GetProperty(record, "Disable") == nullptr;
  // Storing may open the database again for writing, which drops `record`:
  // it comes after the last read of it.
  if (older_form) StoreSmtpPassword(password.GetString());
  return enabled;
}

// Tries the submitted settings in a real session and stores them only if it succeeds. A failed
// login or connection raises an error before the record is opened for writing, so the earlier
// settings stay.
void CQSystemLogic::SetSMTPServer(CQSMTPConnection& connection) {
  CQSMTPServerInfo info;
  info.CopySMTPFrom(connection.GetSMTPServerInfo());
  if (info.GetHost() == nullptr || info.GetHost()[0] == '\0') {
    ThrowError(kErrArgMissing);
  }
  // The password sent back as the mask stands for the stored one.
  CQString key_path;
  GetSmtpKeyPath(key_path);
  int masked = info.GetAccount().password.Compare(kSmtpPasswordMask) == 0;
  CQObject* stored = GetSMTPRecord(0);
  if (masked && (stored == nullptr || !IsSameSMTPAccount(stored, info))) {
    // The stored password belongs to its own server and account: a form
    // for another one must give the password anew.
    masked = 0;
    // The user name is copied first because SetAccount replaces the account it is read from.
    CQString user = info.GetAccount().user;
    info.SetAccount(user.GetString(), "");
  }
  if (stored != nullptr) {
    GetRecordMailLogPath(stored, info);
    if (masked) {
      CQString password;
      RevealSmtpPassword(key_path.GetString(),
                         GetStringProperty(stored, "Password"), password);
      CQString user = info.GetAccount().user;
      info.SetAccount(user.GetString(), password.GetString());
    }
    // In this mode a POP login comes before the SMTP session, so the POP side needs the log path
    // as well.
    if (info.IsLogEnabled() &&
        info.GetAuthMode() == CQSMTPServerInfo::kAuthPopBeforeSmtp) {
      info.SetPOPLogPath(info.GetLogPath());
    }
  }
  connection.SetServerInfo(info);

  // No database stays open while the network session waits.
  CQSystem* system = GetSystem();
  // Closing the databases ends the use of `stored`; the record is fetched again after the test.
  system->FlushAllDatabases();
  system->CloseAllDatabases();
  system->CommitFileOperations();

  if (!connection.LoginPOPBeforeSMTP()) ThrowError(kErrPopBeforeSmtp);
  if (info.IsLogEnabled()) connection.OpenProtocolLog();
  if (!connection.Open()) {
    // The log is closed on the failure path too, before the error leaves this method.
    connection.CloseLog();
    SetMailError(kErrSmtpTest, nullptr);
    ThrowError(kErrSmtpTest, nullptr);
  }
  connection.Close();
  connection.CloseLog();

  CQObject* record = RequireWritable(GetSMTPRecord(1));
  DeleteProperty(record, "Disable");
  SetStringProperty(record, "Name", info.GetHost());
  SetDWordProperty(record, "Port", info.GetPort());
  SetLongProperty(record, "Timeout", info.GetTimeout());
  SetLongProperty(record, "Auth", info.GetAuthMode());
  SetStringProperty(record, "UserName", info.GetAccount().user.GetString());
  // An unchanged password is not written, so the protected text already in the record stays as it
  // is.
  if (!masked) {
    CQString protected_password;
    ProtectSmtpPassword(key_path.GetString(),
                        info.GetAccount().password.GetString(),
                        protected_password);
    SetStringProperty(record, "Password", protected_password.GetString());
  }
  CQPOP3ServerInfo& pop = info.GetPOPServer();
  SetStringProperty(record, "POP", pop.GetHost());
  SetDWordProperty(record, "POPPort", pop.GetPort());
  SetLongProperty(record, "Wait", info.GetWait());
  // A missing "APOP" reads back as 0 in GetSMTPServer, so off is stored by deleting the property.
  // "From" follows the same pattern, where absence means no sender is set.
  if (pop.IsAPOP()) {
    SetLongProperty(record, "APOP", 1);
  } else {
    DeleteProperty(record, "APOP");
  }
  if (info.HasFrom()) {
    SetStringProperty(record, "From", info.GetFrom());
  } else {
    DeleteProperty(record, "From");
  }
}

// Decides whether a masked password may stand for the stored one. The defaults match those of
// GetSMTPServer, so a record without "Port" equals a form with 25. Timeout, wait and POP settings
// are not compared.
int CQSystemLogic::IsSameSMTPAccount(CQObject* record, CQSMTPServerInfo& info) {
  const char* host = GetStringProperty(record, "Name");
  const char* user = GetStringProperty(record, "UserName");
  return CQString(host != nullptr ? host : "").Compare(info.GetHost()) == 0 &&
         static_cast<int>(GetDWordProperty(record, "Port", 25)) ==
             info.GetPort() &&
         info.GetAccount().user.Compare(user != nullptr ? user : "") == 0 &&
         GetLongProperty(record, "Auth", 0) == info.GetAuthMode();
}

// GetSMTPServer calls this while it is only reading settings, so a failure to write must not reach
// its caller.
void CQSystemLogic::StoreSmtpPassword(const char* password) {
  try {
    CQObject* record = GetSMTPRecord(1);
    if (record == nullptr) return;
    CQString key_path, protected_password;
    GetSmtpKeyPath(key_path);
    ProtectSmtpPassword(key_path.GetString(), password, protected_password);
    SetStringProperty(record, "Password", protected_password.GetString());
  } catch (const CQException&) {
    // Rewriting an older form is best effort: it still reads, and the next
    // run that may write the settings stores it anew.
  }
}

void CQSystemLogic::DisableSMTPServer() {
  try {
    CQObject* record = GetSMTPRecord(1);
    // Only this mark is set; host, account and password stay in the record, and the next
    // successful SetSMTPServer removes the mark.
    if (record != nullptr) SetLongProperty(record, "Disable", 1);
  } catch (const CQException&) {
    // Switching mail off is best effort: a site without its settings
    // database sends no mail anyway.
  }
}
