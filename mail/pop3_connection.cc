/*
 * Runs a POP3 session on top of the mail connection: log in, send a command, read its answer.
 * Login sets the flag that the message commands test first; Quit or a lost connection clears it.
 * Most answers pass through ReadStatusLine, which turns a negative one into an error code and a
 * stored reply. The code lives in the global g_MailErrorCode and steers later steps too, since
 * Quit sends its command only while it is 0. RetrieveToFile reads its answer in chunks instead, so
 * a message need not fit in memory.
 */
#include "mail/pop3_connection.h"

#include <cstdlib>
#include <new>
#include <string>

#include "base/file.h"
#include "base/md5.h"
#include "base/sjis.h"
#include "mail/mail_error.h"

namespace {

// The line that follows the CR LF at `at` of a multi-line answer, up to the
// next CR LF or the end; `at` moves to that CR LF (-1 after the last line).
// 0 (no line) once `at` is -1.
int NextAnswerLine(const CQString& answer, int& at, CQString& line) {
  // In "+OK\r\n1 120\r\n2 200" the first `at` is 3: the call gives "1 120" and moves `at` to 10,
  // the next gives "2 200" and sets -1. The last line has no CR LF because the terminator was cut
  // off.
  if (at < 0) return 0;
  int start = at + 2;
  at = answer.Find("\r\n", start);
  line = at >= 0 ? answer.Mid(start, at - start) : answer.Mid(start);
  return 1;
}

}  // namespace

int CQPOP3MessageList::Add(int number, int size, const char* uid) {
  CQPOP3Message* message = new (std::nothrow) CQPOP3Message{number, size, uid};
  if (message == nullptr) return 0;
  // The list owns the entry only once AddTail succeeds; before that it is deleted here.
  if (messages.AddTail(message) == nullptr) {
    delete message;
    return 0;
  }
  return 1;
}

// Searches from the head, so the first entry wins when a number occurs twice. The entry still
// belongs to the list.
CQPOP3Message* CQPOP3MessageList::Find(int number) {
  for (CQPosition pos = messages.GetHeadPosition(); pos != nullptr;) {
    CQPOP3Message* message = messages.GetNext(pos);
    if (message->number == number) return message;
  }
  return nullptr;
}

CQPOP3Connection::CQPOP3Connection() : logged_in_(0) {}

CQPOP3Connection::~CQPOP3Connection() {
  // Virtual calls in a destructor reach this class's versions, so overrides in a derived class do
  // not run here.
  if (IsLoggedIn()) Quit();
}

CQServerInfo& CQPOP3Connection::GetServerInfo() { return settings_; }

CQPOP3ServerInfo& CQPOP3Connection::GetPOP3ServerInfo() { return settings_; }

CQAccountInfo& CQPOP3Connection::GetAccount() { return account_; }

CQAccountInfo& CQPOP3Connection::GetAccountInfo() { return account_; }

void CQPOP3Connection::SetServerInfo(const CQPOP3ServerInfo& info) {
  settings_.CopyPOP3From(info);
  // Changes made through the references from the getters do not reach the connection's time-out by
  // themselves; this call passes it on at once.
  SetTimeout(settings_.GetTimeout());
}

void CQPOP3Connection::SetAccount(const CQAccountInfo& account) {
  // Only the user and the password are taken over; anything else in account_ stays.
  account_.user = account.user;
  account_.password = account.password;
}

int CQPOP3Connection::OpenProtocolLog() {
  const char* path = settings_.GetLogPath();
  if (path == nullptr || path[0] == '\0') return 0;
  return OpenLog(path);
}

int CQPOP3Connection::IsLoggedIn() {
  // The query also updates the state: once the connection is gone, the flag is cleared before it
  // is answered.
  if (!IsConnected()) logged_in_ = 0;
  return logged_in_;
}

void CQPOP3Connection::SetLoggedIn(int flag) { logged_in_ = flag; }

int CQPOP3Connection::CheckStatus(const char* text) {
  return text != nullptr && text[0] == '+';
}

// The function given to ReceiveReply looks at the text received so far and answers where to cut
// it, or a negative number while the end has not come. "-ERR no\r\n" is cut at 7. The sign of the
// answer is left to the caller, which List relies on for UIDL.
int CQPOP3Connection::ReceiveAnswer(CQString& out, const char* terminator) {
  return ReceiveReply(out, [this, terminator](const CQString& received) {
    // A negative answer is one line, whatever the command would have sent.
    int line_end = received.Find("\r\n");
    if (line_end >= 0 && !CheckStatus(received.GetString())) return line_end;
    return received.Find(terminator);
  });
}

int CQPOP3Connection::ReadStatusLine(CQString& out, const char* terminator) {
  // When nothing usable arrives, the error code is left as the receive step set it; only a
  // complete negative answer becomes kMailErrPop3Reply.
  if (!ReceiveAnswer(out, terminator)) return 0;
  if (CheckStatus(out.GetString())) return 1;
  g_MailErrorCode = kMailErrPop3Reply;
  SetLastMailReply(out.GetString());
  return 0;
}

int CQPOP3Connection::Login() {
  if (settings_.IsAPOP() && IsConnected()) Close();
  CQString greeting;
  if (!IsConnected()) {
    // An old error code would make Quit skip its command in the new session.
    ClearMailError();
    if (!Connect(settings_.GetHost(), settings_.GetPort(),
                 settings_.GetTimeout(), 0)) {
      return 0;
    }
    if (!ReadStatusLine(greeting, "\r\n")) return 0;
  }
  CQString reply;
  if (settings_.IsAPOP()) {
    greeting.Trim();
    const char* text = greeting.GetString();
    // The timestamp is the last word of the greeting: "+OK ready <1.2@host>" gives "<1.2@host>".
    // The digest is taken over that stamp with the password directly behind it.
    const char* blank = FindLastCharSjis(' ', text);
    CQString stamp(blank != nullptr ? blank + 1 : text);
    stamp.Append(account_.password);
    CQMd5Context context;
    CQString digest;
    Md5HexText(&context, stamp.GetString(), digest);
    CQString command;
    command.Format("%s %s ", "APOP", account_.user.GetString());
    // The digest with the logged greeting would allow guessing the password
    // offline: it stays out of the log.
    if (!SendAll(command.GetString(), -1)) return 0;
    SetLogMask(1);
    int sent = SendAll(digest.GetString(), -1);
    // The mask is lifted before the result is tested, so a failed send does not leave the rest of
    // the log masked.
    SetLogMask(0);
    if (!sent || !SendAll("\r\n", -1) || !ReadStatusLine(reply, "\r\n")) {
      return 0;
    }
  } else {
    CQString command;
    command.Format("%s %s\r\n", "USER", account_.user.GetString());
    if (!SendAll(command.GetString(), -1) || !ReadStatusLine(reply, "\r\n")) {
      return 0;
    }
    // The line goes out in three sends so that only the password is masked. An empty password
    // skips its send and counts as sent.
    command.Format("%s ", "PASS");
    if (!SendAll(command.GetString(), -1)) return 0;
    SetLogMask(1);
    int sent = account_.password.IsEmpty()
                   ? 1
                   : SendAll(account_.password.GetString(), -1);
    SetLogMask(0);
    if (!sent || !SendAll("\r\n", -1) || !ReadStatusLine(reply, "\r\n")) {
      return 0;
    }
  }
  logged_in_ = 1;
  return 1;
}

int CQPOP3Connection::CheckLogin() {
  if (!Login()) {
    // Login can fail with the connection open, for example after a refused password, and does not
    // close it itself.
    Close();
    return 0;
  }
  Quit();
  return 1;
}

int CQPOP3Connection::Quit() {
  if (!IsLoggedIn()) return 0;
  // With an error set the connection closes without QUIT, and a POP3 server then does not remove
  // the messages marked by DELE. The reply to QUIT is read but not judged.
  if (g_MailErrorCode == 0 && SendAll("QUIT\r\n", -1)) {
    CQString reply;
    ReceiveUntil(reply, "\r\n");
  }
  logged_in_ = 0;
  return Close();
}

// `format` must take the command first and the number second. Only the sending happens here; the
// caller has to read the answer before the next command.
int CQPOP3Connection::SendCommand(const char* command, int number,
                                  const char* format) {
  if (!IsLoggedIn()) {
    g_MailErrorCode = kMailErrPop3NotLoggedIn;
    return 0;
  }
  CQString text;
  text.Format(format, command, number);
  return SendAll(text.GetString(), -1);
}

int CQPOP3Connection::Stat() {
  if (!IsLoggedIn()) {
    g_MailErrorCode = kMailErrPop3NotLoggedIn;
    return -1;
  }
  CQString reply;
  if (!SendAll("STAT\r\n", -1) || !ReadStatusLine(reply, "\r\n")) return -1;
  int blank = reply.FindChar(' ');
  if (blank < 0) {
    g_MailErrorCode = kMailErrPop3Reply;
    SetLastMailReply(reply.GetString());
    return -1;
  }
  // For "+OK 3 1200" atoi starts at "3 1200" and stops at the blank, so the count 3 is returned.
  return atoi(reply.GetString() + blank + 1);
}

// Fills the list from LIST, then adds the unique ids from UIDL by message number. The list is
// emptied first, even when the call then fails.
int CQPOP3Connection::List(CQPOP3MessageList& list) {
  list.RemoveAll();
  if (!IsLoggedIn()) {
    g_MailErrorCode = kMailErrPop3NotLoggedIn;
    return 0;
  }
  CQString answer;
  if (!SendAll("LIST\r\n", -1) || !ReadStatusLine(answer, "\r\n.\r\n")) {
    return 0;
  }
  int at = answer.Find("\r\n");
  bool any = false;
  CQString line;
  while (NextAnswerLine(answer, at, line)) {
    int blank = line.FindChar(' ');
    if (blank < 0) break;
    any = true;
    if (!list.Add(atoi(line.GetString()), atoi(line.GetString() + blank + 1),
                  "")) {
      g_MailErrorCode = kMailErrPop3Reply;
      SetLastMailReply(answer.GetString());
      return 0;
    }
  }
  // An empty mailbox has no ids to ask for.
  if (!any) return 1;
  CQString uidl;
  if (!SendAll("UIDL\r\n", -1)) return 0;
  // ReadStatusLine is not used here, because it would record an error when the server refuses
  // UIDL. That refusal is accepted below: the list stays valid with empty ids.
  if (!ReceiveAnswer(uidl, "\r\n.\r\n")) {
    SetLastMailReply(uidl.GetString());
    return 0;
  }
  if (!CheckStatus(uidl.GetString())) return 1;
  for (at = uidl.Find("\r\n"); NextAnswerLine(uidl, at, line);) {
    int blank = line.FindChar(' ');
    if (blank >= 0) {
      CQPOP3Message* message = list.Find(atoi(line.GetString()));
      if (message != nullptr) message->uid = line.Mid(blank + 1);
    }
  }
  return 1;
}

int CQPOP3Connection::RetrieveText(const char* command, const char* format,
                                   int number, CQString& out) {
  out.Empty();
  CQString answer;
  if (!SendCommand(command, number, format) ||
      !ReadStatusLine(answer, "\r\n.\r\n")) {
    return 0;
  }
  // A leading dot was doubled by the server, so one is taken off each line. The final single dot
  // is already gone, as the answer was cut before the terminator.
  answer.Replace("\r\n.", "\r\n");
  int at = answer.Find("\r\n");
  // An answer that holds nothing but its status line is reported as an error.
  if (at < 0) {
    g_MailErrorCode = kMailErrPop3Reply;
    SetLastMailReply(answer.GetString());
    return 0;
  }
  out = answer.Mid(at + 2);
  return 1;
}

int CQPOP3Connection::Retrieve(int number, CQString& out) {
  return RetrieveText("RETR", "%s %d\r\n", number, out);
}

int CQPOP3Connection::Top(int number, CQString& out) {
  // The 0 asks for no body lines, so just the header block comes back.
  return RetrieveText("TOP", "%s %d 0\r\n", number, out);
}

int CQPOP3Connection::Delete(int number) {
  CQString reply;
  return SendCommand("DELE", number, "%s %d\r\n") &&
         ReadStatusLine(reply, "\r\n");
}

// The states carry over from chunk to chunk, because a line end or the final dot may be split
// between two of them. "a\r\n..b\r\n.\r\n" is written as "a\r\n.b". On failure the data already
// written stays in the file.
int CQPOP3Connection::RetrieveToFile(int number, CQFile& file) {
  if (!SendCommand("RETR", number, "%s %d\r\n")) return 0;
  CQMemData buffer;
  char* chunk = AllocChunk(buffer);
  if (chunk == nullptr) return 0;
  enum State { kLineStart, kAfterDot, kAfterDotCr, kInLine, kInLineCr };
  State state = kLineStart;
  bool first_chunk = true;
  bool status_done = false;
  bool status_cr = false;
  bool first_line = true;
  std::string pending;
  auto begin_line = [&]() {
    // The line end is written only when another line begins, which is why the file has none after
    // the last line.
    if (!first_line) pending += "\r\n";
    first_line = false;
  };
  for (;;) {
    long n = ReceiveChunk(chunk);
    if (n <= 0) return 0;
    if (first_chunk && chunk[0] != '+') {
      g_MailErrorCode = kMailErrPop3Reply;
      SetLastMailReply(chunk);
      return 0;
    }
    first_chunk = false;
    long i = 0;
    // Skips the status line; status_cr keeps a CR that ends one chunk for an LF that starts the
    // next.
    while (!status_done && i < n) {
      char c = chunk[i++];
      if (status_cr && c == '\n') status_done = true;
      status_cr = c == '\r';
    }
    pending.clear();
    for (; i < n; ++i) {
      char c = chunk[i];
      switch (state) {
        case kLineStart:
          if (c == '.') {
            state = kAfterDot;
            break;
          }
          begin_line();
          state = c == '\r' ? kInLineCr : kInLine;
          if (c != '\r') pending += c;
          break;
        case kAfterDot:
          if (c == '\r') {
            state = kAfterDotCr;
            break;
          }
          // The dot was only stuffing and is dropped; the character after it begins the line.
          begin_line();
          pending += c;
          state = kInLine;
          break;
        case kAfterDotCr:
          // A line with just a dot ends the message. What is pending from this chunk must be
          // written here, as the write below the loop is not reached.
          if (c == '\n') {
            file.Write(pending.data(), static_cast<DWORD>(pending.size()));
            return 1;
          }
          begin_line();
          pending += '\r';
          if (c == '\r') {
            state = kInLineCr;
          } else {
            pending += c;
            state = kInLine;
          }
          break;
        case kInLine:
          if (c == '\r') {
            state = kInLineCr;
          } else {
            pending += c;
          }
          break;
        case kInLineCr:
          if (c == '\n') {
            state = kLineStart;
          } else if (c == '\r') {
            // The first CR is now known to be data and is kept; the second may still begin a line
            // end, so the state stays.
            pending += '\r';
          } else {
            pending += '\r';
            pending += c;
            state = kInLine;
          }
          break;
      }
    }
    if (!pending.empty()) {
      file.Write(pending.data(), static_cast<DWORD>(pending.size()));
    }
  }
}
