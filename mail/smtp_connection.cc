/*
 * Delivers a composed message over SMTP, one command and one reply at a time. SendMessage builds
 * the text and recipient list and hands them to RunSession, which opens the connection if needed,
 * names sender and recipients, sends the text and then quits or resets. Replies come in through
 * ReadReply, and a code of 400 or more, or an unreadable reply, becomes an error in the shared
 * g_MailErrorCode. That variable outlives each call and also decides whether Close says QUIT, so
 * the places that clear it matter.
 */
#include "mail/smtp_connection.h"

#include <cstdlib>
#include <cstring>

#include "base/file_system.h"
#include "base/jcode.h"
#include "base/md5.h"
#include "base/mime_coder.h"
#include "base/sjis.h"
#include "base/socket_startup.h"
#include "mail/mail_error.h"
#include "mail/pop3_connection.h"

namespace {

// The cast makes the -1 of a failed ReadReply a huge unsigned number, so one comparison covers
// both refusals and unreadable replies. Codes such as 250, 334 and 354 pass.
bool Refused(int code) { return static_cast<unsigned>(code) >= 400; }

// "<address>" unless the brackets are there already.
CQString Bracketed(const char* address) {
  // The text must not be empty, since its first and last characters are inspected; MailFrom and
  // RcptTo reject empty addresses beforehand. Each side is tested by itself, so "a@b" becomes
  // "<a@b>" and "<a@b>" stays as it is.
  CQString text(address);
  CQString out;
  if (text.GetAt(0) != '<') out.AppendChar('<');
  out.Append(text);
  if (text.GetAt(text.GetLength() - 1) != '>') out.AppendChar('>');
  return out;
}

// HMAC-MD5 (RFC 2104) of `data` keyed with `key`, as 32 lower-case hex
// digits.
CQString HmacMd5Hex(const CQString& key, const CQMemData& data) {
  BYTE block[64];
  memset(block, 0, sizeof(block));
  CQMd5Context context;
  // A key longer than the 64-byte block is replaced by its 16-byte digest. A shorter one is copied
  // as it is, and the zeros set above pad the rest: an 80-byte key leaves 16 digest bytes and 48
  // zeros.
  if (key.GetLength() > 64) {
    Md5Digest(&context, key.GetString(), static_cast<size_t>(key.GetLength()));
    memcpy(block, context.digest, 16);
  } else {
    memcpy(block, key.GetString(), static_cast<size_t>(key.GetLength()));
  }
  BYTE inner_pad[64];
  BYTE outer_pad[64];
  for (int i = 0; i < 64; ++i) {
    inner_pad[i] = block[i] ^ 0x36;
    outer_pad[i] = block[i] ^ 0x5C;
  }
  Md5Init(&context);
  Md5Update(&context, inner_pad, sizeof(inner_pad));
  Md5Update(&context, data.GetData(), static_cast<size_t>(data.GetSize()));
  Md5Final(&context);
  BYTE inner[16];
  // The inner digest has to be copied out because the same context is started again for the outer
  // pass.
  memcpy(inner, context.digest, sizeof(inner));
  Md5Init(&context);
  Md5Update(&context, outer_pad, sizeof(outer_pad));
  Md5Update(&context, inner, sizeof(inner));
  Md5Final(&context);
  CQString hex;
  for (BYTE b : context.digest) {
    CQString two;
    // Two digits with a leading zero keep the result at 32 characters for 16 bytes: 0x0A gives
    // "0a".
    two.Format("%02x", b);
    hex.Append(two);
  }
  return hex;
}

}  // namespace

CQSMTPConnection::CQSMTPConnection() = default;

CQSMTPConnection::~CQSMTPConnection() = default;

// Both getters return the same object. Changes made through either are read at the next Open, but
// unlike SetServerInfo they do not call SetTimeout.
CQServerInfo& CQSMTPConnection::GetServerInfo() { return settings_; }

CQSMTPServerInfo& CQSMTPConnection::GetSMTPServerInfo() { return settings_; }

void CQSMTPConnection::SetServerInfo(const CQSMTPServerInfo& info) {
  settings_.CopySMTPFrom(info);
  SetTimeout(settings_.GetTimeout());
}

int CQSMTPConnection::OpenProtocolLog() {
  const char* path = settings_.GetLogPath();
  // The path is null while the log is off and may be empty while it is on; neither case opens a
  // file.
  if (path == nullptr || path[0] == '\0') return 0;
  return OpenLog(path);
}

int CQSMTPConnection::SendMessage(CQMailComposer& composer, int quit) {
  ClearMailError();
  if (settings_.HasFrom()) {
    // The author's address moves to reply_to before from is overwritten, so answers still reach
    // the author. The composer is changed in place, and this must happen before Build, which works
    // on these fields.
    composer.reply_to = composer.from;
    composer.from = settings_.GetFrom();
    composer.from.Trim();
  }
  if (!composer.Build()) return 0;
  CQMailAddress* first = composer.from_list.GetHead();
  if (first == nullptr || first->address.IsEmpty()) {
    g_MailErrorCode = kMailErrNoSender;
    return 0;
  }
  CQStringList recipients;
  CollectRecipients(composer, recipients);
  CQString text(composer.GetMessage());
  // Only the local copy is converted, after Build has finished.
  ConvertSjisToJis(text);
  return RunSession(first->address.GetString(), recipients, text, quit);
}

int CQSMTPConnection::RunSession(const char* sender, CQStringList& recipients,
                                 const CQString& message, int quit) {
  if (!Open()) {
    g_MailErrorCode = kMailErrNotOpen;
    return 0;
  }
  if (!MailFrom(sender)) return 0;
  // A refused recipient does not stop the others. With three recipients and one refused, accepted
  // is 2 and refused is 1: the text is still sent, but the result is 0 so that the caller learns
  // of the refusal. If every one is refused, DATA is skipped.
  int accepted = 0;
  int refused = 0;
  for (CQPosition pos = recipients.GetHeadPosition(); pos != nullptr;) {
    int result = RcptTo(recipients.GetNext(pos)->GetString());
    if (result == 0) {
      ++accepted;
    } else if (result == kMailErrRecipientRefused) {
      ++refused;
    } else {
      return 0;
    }
  }
  if (accepted > 0 && !Data(message)) return 0;
  if (quit) {
    Close();
  } else if (!ResetSession()) {
    return 0;
  }
  return refused == 0 ? 1 : 0;
}

int CQSMTPConnection::Open() {
  // An open connection is reused for the next message without a new greeting or login, and the
  // error state is left as it is.
  if (IsConnected()) return 1;
  ClearMailError();
  if (!Connect(settings_.GetHost(), settings_.GetPort(), settings_.GetTimeout(),
               0)) {
    return 0;
  }
  // The server speaks first: its greeting must be consumed here, or it would be taken for the
  // reply to HELO or EHLO.
  if (!ReadAndCheckReply()) return 0;
  CQString name;
  GetLocalHostName(name);
  if (name.IsEmpty()) name = "127.0.0.1";
  int mode = settings_.GetAuthMode();
  // AUTH is an SMTP extension, so the three modes that use it have to greet with EHLO. Mode 1 and
  // unknown values use HELO and are done after its reply.
  bool extended = mode == CQSMTPServerInfo::kAuthPlain ||
                  mode == CQSMTPServerInfo::kAuthLogin ||
                  mode == CQSMTPServerInfo::kAuthCramMD5;
  CQString command;
  command.Format("%s %s\r\n", extended ? "EHLO" : "HELO", name.GetString());
  if (!SendAll(command.GetString(), -1) || !ReadAndCheckReply()) return 0;
  CQAccountInfo& account = settings_.GetAccount();
  const char* user = account.user.GetString();
  const char* password = account.password.GetString();
  switch (mode) {
    case CQSMTPServerInfo::kAuthPlain:
      return AuthPlain(user, password);
    case CQSMTPServerInfo::kAuthLogin:
      return AuthLogin(user, password);
    case CQSMTPServerInfo::kAuthCramMD5:
      return AuthCramMD5(user, password);
    default:
      return 1;
  }
}

int CQSMTPConnection::LoginPOPBeforeSMTP() {
  if (settings_.GetAuthMode() != CQSMTPServerInfo::kAuthPopBeforeSmtp) return 1;
  ClearMailError();
  CQPOP3Connection pop;
  pop.SetServerInfo(settings_.GetPOPServer());
  // The POP3 login uses the SMTP account; the POP server settings hold no user name or password.
  pop.SetAccount(settings_.GetAccount());
  pop.OpenProtocolLog();
  if (!pop.Login()) {
    pop.Close();
    return 0;
  }
  pop.Quit();
  pop.CloseLog();
  // The test comes before the cast to DWORD, which would turn a negative wait into a very long
  // one. A wait of 3 sleeps 3000 milliseconds.
  if (settings_.GetWait() > 0) {
    SleepMilliseconds(static_cast<DWORD>(settings_.GetWait()) * 1000);
  }
  return 1;
}

int CQSMTPConnection::MailFrom(const char* address) {
  if (address == nullptr || address[0] == '\0') {
    g_MailErrorCode = kMailErrEmptyArgument;
    return 0;
  }
  if (!IsConnected()) {
    g_MailErrorCode = kMailErrNotOpen;
    return 0;
  }
  CQString command("MAIL FROM:");
  command.Append(Bracketed(address));
  command.Append("\r\n");
  return SendAll(command.GetString(), -1) && ReadAndCheckReply();
}

// Success is 0 here, unlike the other commands, because the caller needs to tell a refused
// recipient from a broken session.
int CQSMTPConnection::RcptTo(const char* address) {
  if (address == nullptr || address[0] == '\0') {
    g_MailErrorCode = kMailErrEmptyArgument;
    return kMailErrEmptyArgument;
  }
  if (!IsConnected()) {
    g_MailErrorCode = kMailErrNotOpen;
    return kMailErrNotOpen;
  }
  CQString command("RCPT TO:");
  command.Append(Bracketed(address));
  command.Append("\r\n");
  if (!SendAll(command.GetString(), -1)) {
    // The fallback code keeps a failure from being returned as 0, which would mean accepted.
    return g_MailErrorCode != 0 ? g_MailErrorCode : kMailErrSend;
  }
  CQString reply;
  int code = ReadReply(reply);
  // These codes are treated as concerning one address only. The replies are collected, separated
  // by line breaks, so that several refusals can be shown together.
  if (code == 450 || code == 550 || code == 551 || code == 553) {
    if (!reply.IsEmpty()) {
      if (!g_MailServerResponse.IsEmpty()) g_MailServerResponse.Append("\r\n");
      g_MailServerResponse.Append(reply);
    }
    g_MailErrorCode = kMailErrRecipientRefused;
    return kMailErrRecipientRefused;
  }
  if (CheckReply(code, reply)) return 0;
  return g_MailErrorCode != 0 ? g_MailErrorCode : kMailErrSmtpReply;
}

int CQSMTPConnection::Data(const CQString& message) {
  if (!IsConnected()) {
    g_MailErrorCode = kMailErrNotOpen;
    return 0;
  }
  if (!SendAll("DATA\r\n", -1) || !ReadAndCheckReply()) return 0;
  const char* text = message.GetString();
  int length = message.GetLength();
  int sent = 0;
  // The loop moves from line start to line start and doubles a leading dot, because a line with a
  // single dot ends the message. For "a\r\n.b" it stops at offset 3, sends "a\r\n" and an extra
  // ".", and sets sent to 3; the original dot goes out with the remainder, giving "a\r\n..b".
  for (int at = 0; at < length;) {
    if (text[at] == '.') {
      if (at > sent && !SendAll(text + sent, at - sent)) return 0;
      if (!SendAll(".", 1)) return 0;
      sent = at;
    }
    const char* next = FindTextSjis(text + at, "\r\n");
    if (next == nullptr) break;
    at = static_cast<int>(next - text) + 2;
  }
  if (length > sent && !SendAll(text + sent, length - sent)) return 0;
  // The line break in front puts the closing dot on a line of its own even when the text does not
  // end with one.
  return SendAll("\r\n.\r\n", -1) && ReadAndCheckReply();
}

int CQSMTPConnection::ResetSession() {
  if (!IsConnected()) {
    g_MailErrorCode = kMailErrNotOpen;
    return 0;
  }
  return SendAll("RSET\r\n", -1) && ReadAndCheckReply();
}

int CQSMTPConnection::Close() {
  if (!IsConnected()) return 0;
  // QUIT is a courtesy: its outcome does not affect the result, and an error already set, such as
  // a refused recipient, goes straight to closing the socket.
  if (g_MailErrorCode == 0 && SendAll("QUIT\r\n", -1)) ReadAndCheckReply();
  return CQConnection::Close();
}

int CQSMTPConnection::ReadReply(CQString& out) {
  int line_start = 0;
  int code = -1;
  bool malformed = false;
  // The reply ends with its first line that is not "ddd-..."; everything
  // received is kept.
  auto end = [&](const CQString& received) {
    // Returns -1 while the current line is incomplete, else the length of the whole reply.
    // line_start and code live outside the lambda, so a later call resumes at the unfinished line.
    // For "250-a\r\n250 b\r\n" the dash at offset 3 moves line_start to 7, the space at offset 10
    // ends the reply, and 14 is returned.
    for (;;) {
      int line_end = received.Find("\r\n", line_start);
      if (line_end < 0) return -1;
      if (line_end - line_start < 3) {
        // A line too short for a code ends the receiving at once; the flag then turns the result
        // into -1.
        malformed = true;
        return received.GetLength();
      }
      if (code < 0) {
        code =
            static_cast<int>(atol(received.Left(line_start + 3).GetString()));
      }
      if (received.GetAt(line_start + 3) != '-' || line_end == line_start + 3) {
        return received.GetLength();
      }
      line_start = line_end + 2;
    }
  };
  if (!ReceiveReply(out, end) || malformed) return -1;
  return code;
}

int CQSMTPConnection::CheckReply(int code, const CQString& reply) {
  return Refused(code) ? BadReply(reply) : 1;
}

int CQSMTPConnection::ReadAndCheckReply() {
  CQString reply;
  int code = ReadReply(reply);
  return CheckReply(code, reply);
}

int CQSMTPConnection::SendMasked(const char* text) {
  SetLogMask(1);
  int sent = SendAll(text, -1);
  // The mask comes off whether or not sending worked, so later traffic is logged again.
  SetLogMask(0);
  return sent;
}

int CQSMTPConnection::AuthRefused(const CQString& reply) {
  SetMailErrorIfClear(kMailErrSmtpAuth);
  SetLastMailReply(reply.GetString());
  return 0;
}

int CQSMTPConnection::BadReply(const CQString& reply) {
  SetMailErrorIfClear(kMailErrSmtpReply);
  SetLastMailReply(reply.GetString());
  return 0;
}

int CQSMTPConnection::ReadPrompt(const CQString& reply, CQString& decoded) {
  // The prompt follows the three digits and one separator. For "334 abcd\r\n" the line break is
  // found at 8 and the four characters from offset 4 are decoded.
  int end = reply.GetLength() > 4 ? reply.Find("\r\n", 4) : -1;
  if (end < 0) return BadReply(reply);
  CQMemData bytes;
  CQString text = reply.Mid(4, end - 4);
  if (!DecodeBase64Data(text.GetString(), text.GetLength(), bytes)) {
    g_MailErrorCode = kMailErrChallenge;
    return 0;
  }
  decoded.AssignN(reinterpret_cast<const char*>(bytes.GetData()),
                  bytes.GetSize());
  return 1;
}

int CQSMTPConnection::AuthPlain(const char* user, const char* password) {
  CQMemData credentials;
  const char nul = '\0';
  int user_length = static_cast<int>(strlen(user));
  // The credentials are the user name, a zero byte, the user name again, a zero byte and the
  // password. They are built as counted bytes because a C string would stop at the first zero.
  if (!credentials.AppendBlocks(user, user_length, &nul, 1) ||
      !credentials.AppendBlocks(user, user_length, &nul, 1) ||
      !credentials.AppendBlocks(password, static_cast<int>(strlen(password)))) {
    g_MailErrorCode = kMailErrNoMemory;
    return 0;
  }
  CQString encoded;
  if (!EncodeBase64(credentials.GetData(), credentials.GetSize(), encoded)) {
    g_MailErrorCode = kMailErrBase64;
    return 0;
  }
  // Only the encoded credentials are masked; the command word and the line end stay visible in the
  // log.
  if (!SendAll("AUTH PLAIN ", -1) || !SendMasked(encoded.GetString()) ||
      !SendAll("\r\n", -1)) {
    return 0;
  }
  CQString reply;
  return Refused(ReadReply(reply)) ? AuthRefused(reply) : 1;
}

int CQSMTPConnection::AuthLogin(const char* user, const char* password) {
  CQString user_line, password_line;
  if (!EncodeBase64(user, static_cast<int>(strlen(user)), user_line) ||
      !EncodeBase64(password, static_cast<int>(strlen(password)),
                    password_line)) {
    g_MailErrorCode = kMailErrBase64;
    return 0;
  }
  user_line.Append("\r\n");
  if (!SendAll("AUTH LOGIN\r\n", -1)) return 0;
  CQString reply;
  if (Refused(ReadReply(reply))) return BadReply(reply);
  // The server's prompts decide which value goes first. The reply read at the end of the first
  // pass is the prompt that the second pass decodes.
  for (int prompt = 0; prompt < 2; ++prompt) {
    CQString asked;
    if (!ReadPrompt(reply, asked)) return 0;
    int sent = 0;
    if (CompareNoCaseSjis(asked.GetString(), "Username:") == 0) {
      sent = SendAll(user_line.GetString(), -1);
    } else if (CompareNoCaseSjis(asked.GetString(), "Password:") == 0) {
      sent = SendMasked(password_line.GetString()) && SendAll("\r\n", -1);
    } else {
      return BadReply(reply);
    }
    if (!sent) return 0;
    if (Refused(ReadReply(reply))) return AuthRefused(reply);
  }
  return 1;
}

int CQSMTPConnection::AuthCramMD5(const char* user, const char* password) {
  if (!SendAll("AUTH CRAM-MD5\r\n", -1)) return 0;
  CQString reply;
  if (Refused(ReadReply(reply))) return BadReply(reply);
  CQString challenge;
  if (!ReadPrompt(reply, challenge)) return 0;
  if (challenge.IsEmpty()) {
    // Nothing to sign: an answer to an empty challenge could be replayed.
    g_MailErrorCode = kMailErrChallenge;
    // Recorded before the cancel line is sent, so the last reply is the one with the empty
    // challenge and not the server's answer to "*".
    SetLastMailReply(reply.GetString());
    if (SendAll("*\r\n", -1)) ReadReply(reply);
    return 0;
  }
  CQMemData challenge_bytes;
  challenge_bytes.SetData(challenge.GetString(), challenge.GetLength());
  CQString answer(user);
  answer.Append(" ");
  // The answer is the user name, a space and 32 hex digits: "bob" gives 36 bytes, which encode to
  // 48 Base64 characters.
  answer.Append(HmacMd5Hex(CQString(password), challenge_bytes));
  CQString encoded;
  if (!EncodeBase64(answer.GetString(), answer.GetLength(), encoded)) {
    g_MailErrorCode = kMailErrBase64;
    return 0;
  }
  // With the logged challenge the answer would allow guessing the password
  // offline: it stays out of the log.
  if (!SendMasked(encoded.GetString()) || !SendAll("\r\n", -1)) return 0;
  return Refused(ReadReply(reply)) ? AuthRefused(reply) : 1;
}
