// POP before SMTP against a relay that opens only shortly after a POP
// login: a scripted POP3 peer notes when an address logged in, and the
// scripted SMTP peer refuses to relay for an address without a recent login.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "mail/mail_error.h"
#include "mail/smtp_connection.h"
#include "tests/mail/script_peer.h"

namespace {

using Peer = ScriptPeer;
using Clock = std::chrono::steady_clock;

// The relay's memory of POP logins, shared by its POP3 and SMTP sides.
class RelayGate {
 public:
  // The POP3 side's answer to PASS: a login with the right password opens
  // the relay for the client's address.
  std::string AnswerPass(const std::string& request,
                         const std::string& client) {
    if (request != "PASS secret\r\n")
      return "-ERR [AUTH] Authentication failed.\r\n";
    std::lock_guard<std::mutex> lock(mutex_);
    logins_[client] = Clock::now();
    return "+OK Logged in.\r\n";
  }

  // The SMTP side's answer to RCPT: relayed only within the window after a
  // POP login from the same address.
  std::string AnswerRcpt(const std::string&, const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto login = logins_.find(client);
    if (login == logins_.end() || Clock::now() - login->second > kWindow) {
      return "554 5.7.1 relay denied\r\n";
    }
    return "250 2.1.5 ok\r\n";
  }

 private:
  static constexpr std::chrono::seconds kWindow{3};
  std::mutex mutex_;
  std::map<std::string, Clock::time_point> logins_;
};

TEST(PopBeforeSmtpTest, RelayOpensOnlyAfterASuccessfulPopLogin) {
  struct Case {
    const char* name;
    int mode;
    const char* password;
    int wait;
    int login;  // LoginPOPBeforeSMTP
    int sent;   // SendMessage, when the login succeeded
    int code;
    const char* response;
    const char* pop_received;
    bool delivered;
  } cases[] = {
      {"POP before SMTP", CQSMTPServerInfo::kAuthPopBeforeSmtp, "secret", 1, 1,
       1, 0, "", "USER alice\r\nPASS secret\r\nQUIT\r\n", true},
      {"no POP before SMTP", CQSMTPServerInfo::kAuthNone, "secret", 0, 1, 0,
       611, "554 5.7.1 relay denied\r\n", "", false},
      {"POP login refused", CQSMTPServerInfo::kAuthPopBeforeSmtp, "wrong", 0, 0,
       0, 612, "-ERR [AUTH] Authentication failed.",
       "USER alice\r\nPASS wrong\r\n", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ClearMailError();
    RelayGate gate;
    Peer pop({Peer::Send("+OK ready\r\n"), Peer::Read(), Peer::Send("+OK\r\n"),
              Peer::Read(), Peer::Answer([&gate](auto& request, auto& client) {
                return gate.AnswerPass(request, client);
              }),
              Peer::Read(), Peer::Send("+OK bye\r\n")});
    Peer relay({Peer::Send("220 relay ready\r\n"), Peer::Read(),
                Peer::Send("250 hi\r\n"), Peer::Read(),
                Peer::Send("250 ok\r\n"), Peer::Read(),
                Peer::Answer([&gate](auto& request, auto& client) {
                  return gate.AnswerRcpt(request, client);
                }),
                Peer::Read(), Peer::Send("354 go ahead\r\n"),
                Peer::Read("\r\n.\r\n"), Peer::Send("250 queued\r\n"),
                Peer::Read(), Peer::Send("221 bye\r\n")});
    {
      CQSMTPConnection smtp;
      CQSMTPServerInfo info;
      info.SetHost("127.0.0.1");
      info.SetPort(relay.port());
      info.SetTimeout(5);
      info.SetAuthMode(test.mode);
      info.SetAccount("alice", test.password);
      info.SetPOPServer("127.0.0.1", pop.port(), nullptr, 0, 5);
      info.SetWait(test.wait);
      smtp.SetServerInfo(info);
      CQMailComposer mail;
      mail.from = "alice@mail.test";
      mail.to = "bob@mail.test";
      mail.subject = "Relay";
      mail.text = "hello";
      // The site sends only after a successful POP login.
      int login = smtp.LoginPOPBeforeSMTP();
      EXPECT_EQ(test.login, login);
      if (login) {
        EXPECT_EQ(test.sent, smtp.SendMessage(mail, 1));
      }
      EXPECT_EQ(test.code, g_MailErrorCode);
      EXPECT_STREQ(test.response, g_MailServerResponse.GetString());
    }
    pop.Wait();
    relay.Wait();
    EXPECT_EQ(test.pop_received, pop.Received());
    std::string relayed = relay.Received();
    EXPECT_EQ(test.delivered,
              relayed.find("\r\n\r\nhello\r\n") != std::string::npos)
        << relayed;
    EXPECT_EQ(test.delivered, relayed.find("DATA\r\n") != std::string::npos);
  }
}

}  // namespace
