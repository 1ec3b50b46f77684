// The SMTP client against scripted peers: split and multi-line replies,
// refused recipients, peers that close or stall, prompts in another order,
// empty challenges, dot-stuffing, POP before SMTP.
#include "mail/smtp_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/mime_coder.h"
#include "mail/mail_error.h"
#include "tests/mail/script_peer.h"

namespace {

using Peer = ScriptPeer;

// The size goes along with the pointer, so NUL bytes inside the string are encoded too, as the
// AUTH PLAIN check below needs.
std::string Base64(const std::string& bytes) {
  CQString out;
  EncodeBase64(bytes.data(), static_cast<int>(bytes.size()), out);
  return out.GetString();
}

// The steps of a plain session after the greeting and HELO/EHLO: one
// recipient, DATA, QUIT.
std::vector<Peer::Step> Envelope() {
  // The client's MAIL, RCPT, DATA, message and QUIT are read and answered in turn. The message
  // spans many lines, so its step names the lone dot that ends it.
  return {Peer::Read(),
          Peer::Send("250 sender ok\r\n"),
          Peer::Read(),
          Peer::Send("250 rcpt ok\r\n"),
          Peer::Read(),
          Peer::Send("354 go ahead\r\n"),
          Peer::Read("\r\n.\r\n"),
          Peer::Send("250 queued\r\n"),
          Peer::Read(),
          Peer::Send("221 bye\r\n")};
}

std::vector<Peer::Step> Concat(std::vector<Peer::Step> a,
                               const std::vector<Peer::Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SmtpTest : public ::testing::Test {
 protected:
  // g_MailErrorCode and g_MailServerResponse are globals, so values left by one test would still
  // be there when the next one starts.
  void SetUp() override { ClearMailError(); }

  void Configure(CQSMTPConnection& smtp, int port, int mode = 0,
                 const char* password = "secret") {
    CQSMTPServerInfo info;
    info.SetHost("127.0.0.1");
    info.SetPort(port);
    info.SetTimeout(5);
    info.SetAuthMode(mode);
    info.SetAccount("alice", password);
    smtp.SetServerInfo(info);
  }

  // The single recipient matches the one RCPT exchange in Envelope; a test with more recipients
  // must script more RCPT steps.
  void Fill(CQMailComposer& mail) {
    mail.from = "alice@mail.test";
    mail.to = "bob@mail.test";
    mail.subject = "Test";
    mail.text = "hello";
  }
};

TEST_F(SmtpTest, SplitMultiLineRepliesAreReadWhole) {
  // The breaks fall inside the code 220, between the CR and LF of the last greeting line, and in
  // the middle of the AUTH line. The client may act only when a line is complete and its code is
  // not followed by a hyphen.
  Peer peer(Concat(
      {Peer::Send("220-mail.test ESMTP\r\n22"),
       Peer::SendLater("0-second line\r\n220 ready\r"), Peer::SendLater("\n"),
       Peer::Read(), Peer::Send("250-mail.test\r\n250-AUTH PLAIN"),
       Peer::SendLater(" LOGIN\r\n250 HELP\r\n"), Peer::Read(),
       Peer::Send("235 ok\r\n")},
      Envelope()));
  CQSMTPConnection smtp;
  Configure(smtp, peer.port(), CQSMTPServerInfo::kAuthPlain);
  CQMailComposer mail;
  Fill(mail);
  ASSERT_EQ(1, smtp.SendMessage(mail, 1)) << g_MailErrorCode;
  peer.Wait();
  std::string got = peer.Received();
  EXPECT_EQ(0u, got.find("EHLO "));
  // The length is given because a plain C string would end at the first NUL: alice, alice and
  // secret with a NUL between them make 5 + 1 + 5 + 1 + 6 = 18 bytes.
  EXPECT_NE(std::string::npos,
            got.find("AUTH PLAIN " +
                     Base64(std::string("alice\0alice\0secret", 18))));
  EXPECT_NE(std::string::npos, got.find("QUIT\r\n"));
}

TEST_F(SmtpTest, ShortReplyLines) {
  struct Case {
    const char* greeting;
    // Three digits alone make a complete last line, so 250 is accepted without text, while two
    // digits are too short and give -1. In the third case the hyphen after 220 announces another
    // line and the bare 220 ends the reply.
    int want;
  } cases[] = {{"250\r\n", 250}, {"25\r\n", -1}, {"220-a\r\n220\r\n", 220}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.greeting);
    Peer peer({Peer::Send(test.greeting)});
    CQSMTPConnection smtp;
    // Connect leaves the greeting unread, unlike Open, so the scripted bytes reach ReadReply
    // directly.
    ASSERT_EQ(1, smtp.Connect("127.0.0.1", peer.port(), 5, 0));
    CQString reply;
    EXPECT_EQ(test.want, smtp.ReadReply(reply));
  }
}

TEST_F(SmtpTest, OneRefusedRecipientOfTwoStillDeliversToTheOther) {
  Peer peer({Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Send("250 ok\r\n"),
             Peer::Read(), Peer::Send("250 ok\r\n"), Peer::Read(),
             Peer::Send("550 5.1.1 no such user\r\n"), Peer::Read(),
             Peer::Send("250 ok\r\n"), Peer::Read(), Peer::Send("354 go\r\n"),
             Peer::Read("\r\n.\r\n"), Peer::Send("250 queued\r\n"),
             Peer::Read()});
  CQSMTPConnection smtp;
  Configure(smtp, peer.port());
  CQMailComposer mail;
  Fill(mail);
  mail.to = "reject-me@mail.test, bob@mail.test";
  // A result of 0 does not mean that nobody got the mail. The server has queued it for bob, yet
  // the call fails with code 8 because of the other address, so repeating it for the same list
  // would reach bob twice.
  EXPECT_EQ(0, smtp.SendMessage(mail, 1));
  EXPECT_EQ(8, g_MailErrorCode);
  EXPECT_STREQ("550 5.1.1 no such user\r\n", g_MailServerResponse.GetString());
  EXPECT_EQ(0, smtp.IsConnected());
  peer.Wait();
  std::string got = peer.Received();
  EXPECT_NE(std::string::npos, got.find("RCPT TO:<bob@mail.test>\r\nDATA\r\n"));
  EXPECT_EQ(std::string::npos, got.find("QUIT"));  // the session failed
}

TEST_F(SmtpTest, AllRecipientsRefusedSendsNoData) {
  Peer peer({Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Send("250 ok\r\n"),
             Peer::Read(), Peer::Send("250 ok\r\n"), Peer::Read(),
             Peer::Send("550 no\r\n"), Peer::Read(), Peer::Send("553 bad\r\n"),
             Peer::Read()});
  CQSMTPConnection smtp;
  Configure(smtp, peer.port());
  CQMailComposer mail;
  Fill(mail);
  mail.to = "a@mail.test; b@mail.test";
  EXPECT_EQ(0, smtp.SendMessage(mail, 1));
  EXPECT_EQ(8, g_MailErrorCode);
  // Each refusal keeps its own line end and another CR LF goes between the two, hence the empty
  // line.
  EXPECT_STREQ("550 no\r\n\r\n553 bad\r\n", g_MailServerResponse.GetString());
  peer.Wait();
  EXPECT_EQ(std::string::npos, peer.Received().find("DATA"));
}

TEST_F(SmtpTest, NextSessionStartsWithAClearErrorState) {
  CQMailComposer mail;
  Fill(mail);
  {
    // The error state is global and outlives this block, and nothing here calls ClearMailError.
    // The zero code and empty response checked after the second session are therefore the client's
    // own doing.
    Peer refusing({Peer::Send("554 go away\r\n")});
    CQSMTPConnection smtp;
    Configure(smtp, refusing.port());
    EXPECT_EQ(0, smtp.SendMessage(mail, 1));
    EXPECT_EQ(606, g_MailErrorCode);
    EXPECT_STREQ("554 go away\r\n", g_MailServerResponse.GetString());
  }
  Peer good(
      Concat({Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Send("250 ok\r\n")},
             Envelope()));
  CQSMTPConnection smtp;
  Configure(smtp, good.port());
  ASSERT_EQ(1, smtp.SendMessage(mail, 1));
  EXPECT_EQ(0, g_MailErrorCode);
  EXPECT_TRUE(g_MailServerResponse.IsEmpty());
  good.Wait();
  EXPECT_NE(std::string::npos, good.Received().find("QUIT\r\n"));
}

TEST_F(SmtpTest, PeerThatClosesOrNeverGreets) {
  struct Case {
    const char* name;
    std::vector<Peer::Step> steps;
    int open_code;
  } cases[] = {
      {"closes after greeting",
       {Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Close()},
       609},
      {"closes at once", {Peer::Close()}, 609},
      {"never greets", {Peer::Pause(1500)}, 609},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Peer peer(test.steps);
    CQSMTPConnection smtp;
    Configure(smtp, peer.port());
    // One second replaces the five from Configure and is shorter than the pause of the peer that
    // never greets, so Open has to give up by itself.
    smtp.SetTimeout(1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, smtp.Open());
    EXPECT_EQ(test.open_code, g_MailErrorCode);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(4));
  }
}

TEST_F(SmtpTest, SendMessageReportsAFailedOpenAs606) {
  Peer peer({Peer::Pause(1500)});
  CQSMTPConnection smtp;
  Configure(smtp, peer.port());
  smtp.SetTimeout(1);
  CQMailComposer mail;
  Fill(mail);
  // The same silent peer makes Open itself report 609 in the test above. SendMessage reports 606
  // instead, as it does for a 554 greeting, so the exact cause is seen only by calling Open.
  EXPECT_EQ(0, smtp.SendMessage(mail, 1));
  EXPECT_EQ(606, g_MailErrorCode);
}

TEST_F(SmtpTest, ClosedPortFailsAt603BeforeAnySession) {
  CQSMTPConnection smtp;
  Configure(smtp, ClosedLoopbackPort());
  // 603 means that no connection was made at all; peers that accept and then close or stay silent
  // lead to 609.
  EXPECT_EQ(0, smtp.Open());
  EXPECT_EQ(603, g_MailErrorCode);
}

TEST_F(SmtpTest, AuthLoginAnswersPromptsByMeaningInEitherOrder) {
  // The password prompt comes first here. The client has to decode the Base64 prompts and choose
  // its answers by their text; a fixed order would send the account name to the password prompt.
  Peer peer({Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Send("250 ok\r\n"),
             Peer::Read(), Peer::Send("334 " + Base64("Password:") + "\r\n"),
             Peer::Read(), Peer::Send("334 " + Base64("Username:") + "\r\n"),
             Peer::Read(), Peer::Send("235 ok\r\n")});
  CQSMTPConnection smtp;
  Configure(smtp, peer.port(), CQSMTPServerInfo::kAuthLogin);
  EXPECT_EQ(1, smtp.Open()) << g_MailErrorCode;
  peer.Wait();
  std::string got = peer.Received();
  EXPECT_NE(std::string::npos, got.find("AUTH LOGIN\r\n" + Base64("secret") +
                                        "\r\n" + Base64("alice") + "\r\n"));
}

TEST_F(SmtpTest, AuthFailures) {
  struct Case {
    const char* name;
    int mode;
    // These steps follow the hello reply. The codes differ by how far the exchange gets: 613 when
    // the credentials are turned down, 611 when the mechanism is refused or no usable prompt or
    // challenge arrives, and 5 for a 334 line whose challenge is empty.
    std::vector<Peer::Step> auth;
    int code;
  } cases[] = {
      {"PLAIN refused",
       CQSMTPServerInfo::kAuthPlain,
       {Peer::Read(), Peer::Send("535 5.7.8 bad\r\n")},
       613},
      {"LOGIN password refused",
       CQSMTPServerInfo::kAuthLogin,
       {Peer::Read(), Peer::Send("334 " + Base64("Username:") + "\r\n"),
        Peer::Read(), Peer::Send("334 " + Base64("Password:") + "\r\n"),
        Peer::Read(), Peer::Send("535 bad\r\n")},
       613},
      {"LOGIN unknown prompt",
       CQSMTPServerInfo::kAuthLogin,
       {Peer::Read(), Peer::Send("334 " + Base64("Name?") + "\r\n")},
       611},
      {"LOGIN not offered",
       CQSMTPServerInfo::kAuthLogin,
       {Peer::Read(), Peer::Send("504 unknown\r\n")},
       611},
      {"CRAM-MD5 empty challenge",
       CQSMTPServerInfo::kAuthCramMD5,
       {Peer::Read(), Peer::Send("334 \r\n"), Peer::Read(),
        Peer::Send("501 aborted\r\n")},
       5},
      {"CRAM-MD5 challenge line too short",
       CQSMTPServerInfo::kAuthCramMD5,
       {Peer::Read(), Peer::Send("334\r\n")},
       611},
      {"CRAM-MD5 refused",
       CQSMTPServerInfo::kAuthCramMD5,
       {Peer::Read(), Peer::Send("334 " + Base64("<1.2@peer>") + "\r\n"),
        Peer::Read(), Peer::Send("535 bad\r\n")},
       613},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // SetUp runs once for the whole test, not per case. Neighbouring cases expect the same code,
    // so a leftover value would satisfy the check below.
    ClearMailError();
    Peer peer(Concat(
        {Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Send("250 ok\r\n")},
        test.auth));
    CQSMTPConnection smtp;
    Configure(smtp, peer.port(), test.mode);
    EXPECT_EQ(0, smtp.Open());
    EXPECT_EQ(test.code, g_MailErrorCode);
  }
}

TEST_F(SmtpTest, CramMD5WithAKeyLongerThanTheBlockHashesTheKeyFirst) {
  // RFC 2202, HMAC-MD5 test case 6.
  const std::string challenge =
      "Test Using Larger Than Block-Size Key - Hash Key First";
  Peer peer({Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Send("250 ok\r\n"),
             Peer::Read(), Peer::Send("334 " + Base64(challenge) + "\r\n"),
             Peer::Read(), Peer::Send("235 ok\r\n")});
  CQSMTPConnection smtp;
  // MD5 works on 64-byte blocks, so HMAC first replaces this 80-byte key by its digest. The key
  // holds no zero byte and so passes through c_str whole.
  std::string key(80, '\xaa');
  Configure(smtp, peer.port(), CQSMTPServerInfo::kAuthCramMD5, key.c_str());
  smtp.GetSMTPServerInfo().SetAccount("u", key.c_str());
  ASSERT_EQ(1, smtp.Open()) << g_MailErrorCode;
  peer.Wait();
  EXPECT_NE(std::string::npos,
            peer.Received().find(Base64("u 6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd")));
}

TEST_F(SmtpTest, DotStuffingAndRecipientDeduplication) {
  Peer peer({Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Send("250 ok\r\n"),
             Peer::Read(), Peer::Send("250 ok\r\n"), Peer::Read(),
             Peer::Send("250 ok\r\n"), Peer::Read(), Peer::Send("250 ok\r\n"),
             Peer::Read(), Peer::Send("354 go\r\n"), Peer::Read("\r\n.\r\n"),
             Peer::Send("250 queued\r\n"), Peer::Read(),
             Peer::Send("250 reset\r\n")});
  CQSMTPConnection smtp;
  Configure(smtp, peer.port());
  CQMailComposer mail;
  Fill(mail);
  // Four addresses come down to the two RCPT exchanges in the script. Bob and bob differ in case
  // and stay apart; the cc repeats bob, and so does the bcc once its angle brackets are gone.
  mail.to = "bob@mail.test, Bob@mail.test";
  mail.cc = "bob@mail.test";
  mail.bcc = "<bob@mail.test>";
  // Lines that begin with a dot get one more, so .first becomes ..first, while middle stays as it
  // is. Unstuffed, a line holding just a dot would end the message early.
  mail.text = ".first\r\nmiddle\r\n..second";
  // The 0 keeps the connection: RSET follows the message, where 1 would send QUIT.
  ASSERT_EQ(1, smtp.SendMessage(mail, 0)) << g_MailErrorCode;
  EXPECT_EQ(1, smtp.IsConnected());  // RSET keeps it for the next message
  peer.Wait();
  std::string got = peer.Received();
  EXPECT_NE(
      std::string::npos,
      got.find("RCPT TO:<bob@mail.test>\r\nRCPT TO:<Bob@mail.test>\r\nDATA"));
  EXPECT_NE(std::string::npos,
            got.find("\r\n..first\r\nmiddle\r\n...second\r\n"));
  EXPECT_NE(std::string::npos, got.find("\r\n\r\n.\r\nRSET\r\n"));
}

TEST_F(SmtpTest, FixedSenderReplacesFromAndKeepsTheCallerAsReplyTo) {
  Peer peer(
      Concat({Peer::Send("220 hi\r\n"), Peer::Read(), Peer::Send("250 ok\r\n")},
             Envelope()));
  CQSMTPConnection smtp;
  Configure(smtp, peer.port());
  smtp.GetSMTPServerInfo().SetFrom("  system@mail.test ");
  CQMailComposer mail;
  Fill(mail);
  mail.from = "Taro <taro@mail.test>";
  // This value is lost, because the caller's From takes the place of Reply-To.
  mail.reply_to = "lost@mail.test";
  ASSERT_EQ(1, smtp.SendMessage(mail, 1));
  peer.Wait();
  std::string got = peer.Received();
  EXPECT_NE(std::string::npos, got.find("MAIL FROM:<system@mail.test>\r\n"));
  // The fixed sender has no display name, and two spaces are expected after the colon where the
  // name would stand.
  EXPECT_NE(std::string::npos, got.find("\r\nFrom:  <system@mail.test>\r\n"));
  EXPECT_NE(std::string::npos,
            got.find("\r\nReply-To: \"Taro\" <taro@mail.test>\r\n"));
  EXPECT_EQ(std::string::npos, got.find("lost@"));
}

TEST_F(SmtpTest, PopBeforeSmtpLogsInQuitsAndWaits) {
  Peer pop({Peer::Send("+OK ready\r\n"), Peer::Read(), Peer::Send("+OK\r\n"),
            Peer::Read(), Peer::Send("+OK logged in\r\n"), Peer::Read(),
            Peer::Send("+OK bye\r\n")});
  CQSMTPConnection smtp;
  Configure(smtp, 0, CQSMTPServerInfo::kAuthPopBeforeSmtp);
  smtp.GetSMTPServerInfo().SetPOPServer("127.0.0.1", pop.port(), nullptr, 0, 5);
  smtp.GetSMTPServerInfo().SetWait(1);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(1, smtp.LoginPOPBeforeSMTP()) << g_MailErrorCode;
  // The wait set above is part of the call, so even a successful login blocks the caller for that
  // second.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  pop.Wait();
  EXPECT_EQ("USER alice\r\nPASS secret\r\nQUIT\r\n", pop.Received());

  Peer refusing({Peer::Send("+OK ready\r\n"), Peer::Read(),
                 Peer::Send("+OK\r\n"), Peer::Read(),
                 Peer::Send("-ERR wrong password\r\n")});
  smtp.GetSMTPServerInfo().SetPOPServer("127.0.0.1", refusing.port(), nullptr,
                                        0, 5);
  EXPECT_EQ(0, smtp.LoginPOPBeforeSMTP());
  EXPECT_EQ(612, g_MailErrorCode);
  // The POP response is kept without its line end, unlike the SMTP replies compared above.
  EXPECT_STREQ("-ERR wrong password", g_MailServerResponse.GetString());
}

}  // namespace
