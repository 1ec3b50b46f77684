/*
 * Drives CQMailConnection over real loopback sockets and checks three things together: the return
 * value, the code left in g_MailErrorCode and, where a log is open, the exact bytes in it.
 * ScriptPeer plays the other end by running a list of steps, so a test sets up its peer first,
 * connects to the peer's port and then sends or receives. Tests that look at what the peer
 * received or did call Wait() first, and the log is closed before it is read back.
 */
#include "mail/connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "mail/mail_error.h"
#include "tests/mail/mail_test_util.h"
#include "tests/mail/script_peer.h"
#include "tests/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using Peer = ScriptPeer;

class ConnectionTest : public ::testing::Test {
 protected:
  // The error code is global and outlives a test; a test that expects 0 would otherwise see the
  // code of the one before.
  void SetUp() override { ClearMailError(); }
  // Google Test builds a new fixture for each test, so log files start out absent. That matters
  // because opening a log appends to an existing file.
  TempDir dir_{"tovi-conn-"};
};

TEST_F(ConnectionTest, ClosedPortFailsAtOnceWith603) {
  CQMailConnection c;
  auto start = Clock::now();
  EXPECT_EQ(0, c.Connect("127.0.0.1", ClosedLoopbackPort(), 30, 0));
  // Far below the timeout of 30 passed to Connect, so only a refusal reported at once passes, not
  // an expired wait.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(603, g_MailErrorCode);
  EXPECT_EQ(0, c.IsConnected());
}

TEST_F(ConnectionTest, ConnectWhileOpenAnswers0AndKeepsTheConnection) {
  Peer peer({Peer::Send("hello\r\n")});
  CQMailConnection c;
  ASSERT_EQ(1, c.Connect("127.0.0.1", peer.port(), 5, 0));
  // The second target is a closed port on purpose: really trying it would set 603, as in the test
  // above. A code of 0 shows that the call turned back before touching the network, and the line
  // read next shows that the first socket still works.
  EXPECT_EQ(0, c.Connect("127.0.0.1", ClosedLoopbackPort(), 5, 0));
  EXPECT_EQ(0, g_MailErrorCode);
  CQString line;
  ASSERT_EQ(1, c.ReceiveUntil(line, "\r\n"));
  EXPECT_STREQ("hello", line.GetString());
}

TEST_F(ConnectionTest, UnresolvableNameFailsWith602) {
  CQMailConnection c;
  EXPECT_EQ(0, c.Connect("no-such-host.invalid", 25, 5, 0));
  EXPECT_EQ(602, g_MailErrorCode);
  EXPECT_EQ(0, c.IsConnected());
}

TEST_F(ConnectionTest, ListenerThatNeverAcceptsTimesOutWith603) {
  // With a listen backlog of 0 the kernel completes one handshake; the next
  // connect's SYN is dropped and the connect can only time out.
  Peer peer({}, /*backlog_only=*/true);
  // This plain socket uses up the one handshake, so it must connect before the connection under
  // test and stay open until the end.
  int filler = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = LoopbackAddress(peer.port());
  ASSERT_EQ(0, connect(filler, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)));
  CQMailConnection c;
  EXPECT_EQ(0, c.Connect("127.0.0.1", peer.port(), 0, 300000));
  EXPECT_EQ(603, g_MailErrorCode);
  EXPECT_EQ(0, c.IsConnected());
  close(filler);
}

TEST_F(ConnectionTest, ReceiveUntilJoinsChunksAndCutsBeforeTheTerminator) {
  struct Case {
    const char* name;
    std::vector<Peer::Step> steps;
    // The text before CR LF, without the terminator. A NUL byte arrives as a blank: the six bytes
    // a, NUL, b, NUL, CR, LF give "a b ".
    const char* want;
  } cases[] = {
      {"one chunk", {Peer::Send("250 OK\r\nrest")}, "250 OK"},
      {"CR and LF apart",
       {Peer::Send("250 OK\r"), Peer::SendLater("\n")},
       "250 OK"},
      {"three chunks",
       {Peer::Send("25"), Peer::SendLater("0 O"), Peer::SendLater("K\r\n")},
       "250 OK"},
      {"NUL bytes", {Peer::Send(std::string("a\0b\0\r\n", 6))}, "a b "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new peer and connection per case keep leftovers, such as "rest" in the first case, out of
    // the next one.
    Peer peer(test.steps);
    CQMailConnection c;
    ASSERT_EQ(1, c.Connect("127.0.0.1", peer.port(), 5, 0));
    CQString out;
    EXPECT_EQ(1, c.ReceiveUntil(out, "\r\n"));
    EXPECT_STREQ(test.want, out.GetString());
  }
}

TEST_F(ConnectionTest, PeerThatClosesFailsTheReceiveWith609) {
  // Bytes arrive but no terminator does, so having received something does not count as success.
  Peer peer({Peer::Send("partial"), Peer::Close()});
  CQMailConnection c;
  ASSERT_EQ(1, c.Connect("127.0.0.1", peer.port(), 5, 0));
  CQString out;
  EXPECT_EQ(0, c.ReceiveUntil(out, "\r\n"));
  EXPECT_EQ(609, g_MailErrorCode);
  EXPECT_EQ(1, c.IsConnected());  // the caller decides when to close
}

TEST_F(ConnectionTest, SilentPeerTimesOutWith609) {
  // The peer stays silent for 1300 ms, longer than the timeout of 1 set below. A close would also
  // give 609, so a shorter pause could pass for the wrong reason.
  Peer peer({Peer::Pause(1300)});
  CQMailConnection c;
  c.SetTimeout(1);
  ASSERT_EQ(1, c.Connect("127.0.0.1", peer.port(), 5, 0));
  CQString out;
  EXPECT_EQ(0, c.ReceiveUntil(out, "\r\n"));
  EXPECT_EQ(609, g_MailErrorCode);
}

TEST_F(ConnectionTest, SendToAClosedPeerFailsWithoutKillingTheProcess) {
  Peer peer({Peer::Close()});
  CQMailConnection c;
  ASSERT_EQ(1, c.Connect("127.0.0.1", peer.port(), 5, 0));
  // Without this wait the sends could run before the peer has closed.
  peer.Wait();
  std::string block(1 << 16, 'x');
  int result = 1;
  // The first sends may still succeed, because the kernel accepts data before it learns that the
  // peer is gone. The loop stops at the first failure and gives up after 50 blocks of 64 KiB.
  for (int i = 0; i < 50 && result == 1; ++i) {
    result = c.SendAll(block.data(), static_cast<int>(block.size()));
  }
  EXPECT_EQ(0, result);
  EXPECT_TRUE(g_MailErrorCode == 608 || g_MailErrorCode == 609)
      << g_MailErrorCode;
}

TEST_F(ConnectionTest, SendAllDeliversEveryByteOnceAndInOrder) {
  std::string data;
  // Counting numbers make a lost, repeated or swapped chunk visible. They contain only digits and
  // commas, so "END" occurs just once, at the very end.
  for (int i = 0; data.size() < (3u << 20); ++i)
    data += std::to_string(i) + ",";
  data += "END";
  Peer peer({Peer::Read("END")});
  std::string log = dir_.Path("send.log");
  CQMailConnection c;
  ASSERT_EQ(1, c.OpenLog(log.c_str()));
  ASSERT_EQ(1, c.Connect("127.0.0.1", peer.port(), 5, 0));
  // A length of -1 means the text runs up to its terminating NUL.
  ASSERT_EQ(1, c.SendAll(data.c_str(), -1));
  peer.Wait();
  c.CloseLog();
  EXPECT_TRUE(peer.Received() == data);
  EXPECT_TRUE(ReadFileBytes(log) == data);
}

TEST_F(ConnectionTest, EmptyAndNullArgumentsFailWithTheirCodes) {
  CQMailConnection c;
  // Nothing is connected in this test, so these codes also show the order of the checks: bad
  // arguments give 604 or 605 first, and only the valid Send below gets as far as 606.
  EXPECT_EQ(0, c.SendAll("", -1));
  EXPECT_EQ(604, g_MailErrorCode);
  char buffer[8];
  EXPECT_EQ(-1, c.Receive(buffer, 0, 1, 0));
  EXPECT_EQ(604, g_MailErrorCode);
  EXPECT_EQ(-1, c.Receive(nullptr, 8, 1, 0));
  EXPECT_EQ(605, g_MailErrorCode);
  EXPECT_EQ(-1, c.Send("x", 1, 1, 0));
  EXPECT_EQ(606, g_MailErrorCode);
  EXPECT_EQ(0, c.Close());
}

TEST_F(ConnectionTest, LogHoldsRawBytesAndMasksSecrets) {
  Peer peer({Peer::Read(), Peer::Read(), Peer::Send("+OK\r\n")});
  std::string log = dir_.Path("mail.log");
  CQMailConnection c;
  ASSERT_EQ(1, c.OpenLog(log.c_str()));
  ASSERT_EQ(1, c.Connect("127.0.0.1", peer.port(), 5, 0));
  ASSERT_EQ(1, c.SendAll("USER alice\r\n", -1));
  // While the mask is on, a send is logged as six asterisks whatever its length, line end
  // included. It must be off again before the reply, or "+OK" would not appear in the log.
  c.SetLogMask(1);
  ASSERT_EQ(1, c.SendAll("a-very-long-secret-password\r\n", -1));
  c.SetLogMask(0);
  CQString reply;
  ASSERT_EQ(1, c.ReceiveUntil(reply, "\r\n"));
  c.CloseLog();
  EXPECT_EQ("USER alice\r\n******+OK\r\n", ReadFileBytes(log));

  // A second session appends to the same file.
  CQMailConnection again;
  ASSERT_EQ(1, again.OpenLog(log.c_str()));
  ASSERT_EQ(1, again.WriteLog("more", 4));
  again.CloseLog();
  EXPECT_EQ("USER alice\r\n******+OK\r\nmore", ReadFileBytes(log));
}

TEST_F(ConnectionTest, UnopenableLogFailsWith610) {
  CQMailConnection c;
  // The parent directory does not exist, and OpenLog does not create it.
  std::string log = dir_.Path("missing-dir/mail.log");
  EXPECT_EQ(0, c.OpenLog(log.c_str()));
  EXPECT_EQ(610, g_MailErrorCode);
  EXPECT_EQ(0, c.HasLog());
}

}  // namespace
