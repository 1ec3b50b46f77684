/*
 * Runs a CQPOP3Connection against a ScriptPeer on the loopback address and checks return values,
 * the global error state and the bytes the peer received. The peer is built first, because it
 * picks the port that Configure passes on. It plays its steps strictly in order, so a script has
 * to match the order of the commands that the calls in the test send.
 */
#include "mail/pop3_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/file.h"
#include "base/md5.h"
#include "mail/mail_error.h"
#include "tests/mail/mail_test_util.h"
#include "tests/mail/script_peer.h"
#include "tests/temp_dir.h"

namespace {

using Peer = ScriptPeer;

// Greeting, USER and PASS accepted.
std::vector<Peer::Step> LoggedIn(std::vector<Peer::Step> more) {
  // The greeting goes out unasked, while each later reply waits for one line from the client. The
  // caller's steps therefore start with a Read for the first command after PASS.
  std::vector<Peer::Step> steps = {Peer::Send("+OK ready\r\n"), Peer::Read(),
                                   Peer::Send("+OK\r\n"), Peer::Read(),
                                   Peer::Send("+OK in\r\n")};
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

class Pop3Test : public ::testing::Test {
 protected:
  void SetUp() override { ClearMailError(); }
  void Configure(CQPOP3Connection& pop, int port, int apop = 0) {
    CQPOP3ServerInfo info;
    info.SetHost("127.0.0.1");
    info.SetPort(port);
    info.SetTimeout(5);
    info.SetAPOP(apop);
    pop.SetServerInfo(info);
    pop.GetAccount().user = "bob";
    // The APOP test replaces only the user, so its expected digest depends on this password.
    pop.GetAccount().password = "tanstaaf";
  }
};

TEST_F(Pop3Test, ApopDigestCoversTheBracketedTimestampAndPassword) {
  // RFC 1939's example exchange.
  Peer peer(
      {Peer::Send(
           "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>  \r\n"),
       Peer::Read(), Peer::Send("+OK maildrop has 1 message\r\n")});
  CQPOP3Connection pop;
  Configure(pop, peer.port(), 1);
  pop.GetAccount().user = "mrose";
  ASSERT_EQ(1, pop.Login()) << g_MailErrorCode;
  EXPECT_EQ(1, pop.IsLoggedIn());
  peer.Wait();
  // The digest is the MD5 of the bracketed text, angle brackets included, directly followed by the
  // password. The two spaces that end the greeting stay out.
  EXPECT_EQ("APOP mrose c4c9334bac560ecc979e58001b3e22fb\r\n", peer.Received());
}

TEST_F(Pop3Test, NegativeGreetingFailsWith612) {
  Peer peer({Peer::Send("-ERR busy\r\n")});
  CQPOP3Connection pop;
  Configure(pop, peer.port());
  EXPECT_EQ(0, pop.Login());
  EXPECT_EQ(612, g_MailErrorCode);
  EXPECT_STREQ("-ERR busy", g_MailServerResponse.GetString());
  EXPECT_EQ(0, pop.IsLoggedIn());
}

TEST_F(Pop3Test, CommandsNeedALogin) {
  CQPOP3Connection pop;
  CQString text;
  CQPOP3MessageList list;
  // An entry added beforehand shows that a refused List still empties the caller's list.
  list.Add(1, 1, "x");
  EXPECT_EQ(-1, pop.Stat());
  EXPECT_EQ(614, g_MailErrorCode);
  EXPECT_EQ(0, pop.List(list));
  EXPECT_EQ(0, list.messages.GetCount());
  EXPECT_EQ(0, pop.Retrieve(1, text));
  EXPECT_EQ(0, pop.Quit());
}

TEST_F(Pop3Test, RetrieveUnstuffsDotsAndRefusesAnEmptyAnswer) {
  Peer peer(
      LoggedIn({Peer::Read(), Peer::Send("+OK\r\nSubject: a\r\n\r\n..dot\r\n"),
                Peer::SendLater("line\r\n.\r\n"), Peer::Read(),
                Peer::Send("+OK\r\n.\r\n"), Peer::Read(),
                Peer::Send("-ERR no such message\r\n"), Peer::Read()}));
  {
    CQPOP3Connection pop;
    Configure(pop, peer.port());
    ASSERT_EQ(1, pop.Login());
    CQString message;
    ASSERT_EQ(1, pop.Retrieve(1, message));
    // "..dot" loses one dot, and the line break before the final "." goes with the terminator, so
    // the text ends in "line".
    EXPECT_STREQ("Subject: a\r\n\r\n.dot\r\nline", message.GetString());
    EXPECT_EQ(0, pop.Retrieve(2, message));
    EXPECT_EQ(612, g_MailErrorCode);
    // An -ERR answer has no closing "." line. The limit of 3 s shows that Retrieve does not wait
    // for one until the 5 s timeout from Configure.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, pop.Retrieve(9, message));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(3));
    EXPECT_STREQ("-ERR no such message", g_MailServerResponse.GetString());
  }  // closes without QUIT
  // The script's last Read ends when the block above closes the connection; with pop still open it
  // could hold up Wait for 20 s.
  peer.Wait();
  EXPECT_EQ(std::string::npos,
            peer.Received().find("QUIT"));  // after a failure
}

TEST_F(Pop3Test, ListWithoutUidlKeepsEveryMessage) {
  Peer peer(LoggedIn(
      {Peer::Read(), Peer::Send("+OK 2 messages\r\n1 120\r\n2 4096\r\n.\r\n"),
       Peer::Read(), Peer::Send("-ERR unknown command\r\n"), Peer::Read(),
       Peer::Send("+OK 2 4216\r\n"), Peer::Read(), Peer::Send("+OK bye\r\n")}));
  CQPOP3Connection pop;
  Configure(pop, peer.port());
  ASSERT_EQ(1, pop.Login());
  CQPOP3MessageList list;
  // The second command List sends is refused by the script, yet List succeeds: the sizes come from
  // the first answer and the uids stay empty.
  ASSERT_EQ(1, pop.List(list));
  ASSERT_EQ(2, list.messages.GetCount());
  EXPECT_EQ(4096, list.Find(2)->size);
  EXPECT_TRUE(list.Find(1)->uid.IsEmpty());
  EXPECT_EQ(2, pop.Stat());
  EXPECT_EQ(1, pop.Quit());
  peer.Wait();
  EXPECT_NE(std::string::npos, peer.Received().find("QUIT\r\n"));
}

TEST_F(Pop3Test, RetrieveToFileEndsOnATerminatorSplitAcrossChunks) {
  TempDir dir("tovi-pop-");
  std::string path = dir.Path("message.eml");
  // Three line ends are cut between "\r" and "\n": after the status line, after "..x" and after
  // the final ".". The empty line before "z" must not pass for the end.
  Peer peer(
      LoggedIn({Peer::Read(), Peer::Send("+OK 30 octets\r"),
                Peer::SendLater("\nA: b\r\n\r\n..x\r"),
                Peer::SendLater("\n\r\nz\r\n.\r"), Peer::SendLater("\n")}));
  CQPOP3Connection pop;
  Configure(pop, peer.port());
  ASSERT_EQ(1, pop.Login());
  {
    CQFile file;
    ASSERT_EQ(
        1, file.Open(path.c_str(), CQFile::modeCreate | CQFile::modeReadWrite |
                                       CQFile::typeBinary));
    ASSERT_EQ(1, pop.RetrieveToFile(1, file)) << g_MailErrorCode;
  }
  EXPECT_EQ("A: b\r\n\r\n.x\r\n\r\nz", ReadFileBytes(path));
}

}  // namespace
