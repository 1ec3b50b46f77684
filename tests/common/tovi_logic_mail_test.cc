// Mail from the product logic base to a real exim (and dovecot for POP
// before SMTP) on loopback, started by scripts/mail-peers.sh: the databases
// and queued files are committed before the first byte goes out, a refused
// recipient lets the next message of a batch go, any other failure stops
// the batch, and the errors carry the server's reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "framework/system.h"
#include "mail/mail_composer.h"
#include "mail/mail_error.h"
#include "tests/common/applogic_test_support.h"
#include "tests/file_bytes.h"
#include "tests/mail/mail_peers.h"
#include "tests/mail/mail_test_util.h"

namespace applogic_test {
namespace {

// "メールサーバーからの応答：" in Shift_JIS.
const std::string kPrefix =
    "\x83\x81\x81\x5b\x83\x8b\x83\x54\x81\x5b\x83\x6f\x81\x5b\x82\xa9\x82\xe7"
    "\x82\xcc\x89\x9e\x93\x9a\x81\x46";

// The scan resumes one character past each match, so overlapping matches count too: "aa" occurs
// twice in "aaa". The tests pass plain protocol words, which cannot overlap themselves.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class MailTest : public MailPeersTest<AppLogicTest> {
 protected:
  // The base class sets up first, and a fatal failure there ends this method before any setting is
  // touched. The kept mail reply and both mailboxes are emptied because they outlive a single
  // test: an old message for bob would satisfy WaitForMail before the new one arrived.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MailPeersTest::SetUp());
    ClearMailError();
    site().smtp.SetHost("127.0.0.1");
    site().smtp.SetPort(smtp_port());
    site().smtp.SetTimeout(10);
    site().smtp.SetLogPath(Log().c_str());
    system_.SetFileDirectory(dir_.Path("file"));
    ClearMailbox("alice");
    ClearMailbox("bob");
  }

  std::string Log() { return dir_.Path("smtp.log"); }
  std::string LogText() { return ReadFileBytes(Log()); }

  // The messages delivered to `user`, once `want` arrived (at most 10 s).
  static std::string WaitForMail(const std::string& user, size_t want) {
    // A timeout records a non-fatal failure and still returns what did arrive. The messages are
    // joined into one string, so a caller's find() matches in whichever of them holds the text.
    std::vector<std::string> paths = WaitForMails(user, want);
    if (paths.size() < want) ADD_FAILURE() << "no mail for " << user;
    std::string all;
    for (const std::string& path : paths) all += ReadFileBytes(path);
    return all;
  }

  static std::unique_ptr<CQMailComposer> Mail(const char* to,
                                              const char* subject) {
    auto composer = std::make_unique<CQMailComposer>();
    composer->from = "alice@mail.test";
    composer->to = to;
    composer->subject = subject;
    composer->text = "body";
    return composer;
  }

  // A value written in this run to the database "app".
  void WriteUncommitted() {
    // The record is created and changed but not committed here, so its later presence on disk
    // shows that the code under test made the commit.
    CQObject* record =
        project().OpenLinked(nullptr, "app", "Note", 1, 2, 1, kLogicUnitSize);
    project().SetStringProperty(record, "Text", "kept");
  }
  // Whether the value is on disk after the run ends without a commit.
  bool WasCommitted() {
    // Closing the databases first drops the pending state, so the reopened record comes from disk.
    // Call this last in a test, since it ends the run's open records. A record that was never
    // committed comes back as null, which is checked before the property is read.
    system_.CloseAllDatabases();
    CQObject* record =
        project().OpenLinked(nullptr, "app", "Note", 0, -1, 0, kLogicUnitSize);
    return record != nullptr &&
           project().GetStringProperty(record, "Text") != nullptr;
  }
};

TEST_F(MailTest, SendMailCommitsTheRunFirst) {
  WriteUncommitted();
  CQFileData data;
  data.Set(reinterpret_cast<const BYTE*>("x"), 1, "q.txt", "text/plain");
  system_.QueueSaveFile("queued", "q.txt", &data, 0);

  // The blanks around both addresses are deliberate: the mail must still reach bob's mailbox.
  EXPECT_EQ(1, project().SendSimpleMail("  alice@mail.test ",
                                        " bob@mail.test  ", "simple", "hi"));
  EXPECT_NE(std::string::npos, WaitForMail("bob", 1).find("Subject: simple"));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("file/queued/q.txt")));
  EXPECT_TRUE(WasCommitted());
  // One QUIT shows that the single message used one session and that it was closed in order.
  EXPECT_EQ(1u, CountOf(LogText(), "QUIT\r\n"));
}

TEST_F(MailTest, SendMailOfARefusedRecipientRaises1016WithTheReply) {
  auto mail = Mail("reject-me@mail.test", "refused");
  EXPECT_EQ(1016, ErrorOf([&] { project().SendMail(*mail); }));
  // The message must start with the prefix, and the 550 is searched for after it, so the number
  // has to come from the server's reply.
  std::string message = g_Error.GetMessage().GetString();
  EXPECT_EQ(0u, message.find(kPrefix)) << message;
  EXPECT_NE(std::string::npos, message.find("550", kPrefix.size())) << message;
}

TEST_F(MailTest, ARefusedRecipientLetsTheNextMessageGo) {
  WriteUncommitted();
  // The refused message sits in the middle, so the batch shows both that earlier mail stays sent
  // and that later mail still goes.
  CQPtrList<CQMailComposer> batch;  // owns the composers
  batch.AddTail(Mail("alice@mail.test", "first").release());
  batch.AddTail(Mail("reject-me@mail.test", "second").release());
  batch.AddTail(Mail("bob@mail.test", "third").release());

  // The error is raised even though two of the three messages are delivered. A caller must not
  // read 1016 as "nothing was sent".
  EXPECT_EQ(1016, ErrorOf([&] { project().SendMails(batch); }));
  std::string message = g_Error.GetMessage().GetString();
  EXPECT_EQ(0u, message.find(kPrefix)) << message;
  EXPECT_NE(std::string::npos, message.find("550", kPrefix.size())) << message;
  EXPECT_NE(std::string::npos, WaitForMail("alice", 1).find("Subject: first"));
  EXPECT_NE(std::string::npos, WaitForMail("bob", 1).find("Subject: third"));
  std::string log = LogText();
  // The greetings are added up because either form may open a session; a sum of 1 means one
  // connection served the whole batch. Three recipients were offered, but the refused one never
  // reached DATA, hence 3 and 2.
  EXPECT_EQ(1u, CountOf(log, "EHLO") + CountOf(log, "HELO")) << log;
  EXPECT_EQ(3u, CountOf(log, "RCPT TO:")) << log;
  EXPECT_EQ(2u, CountOf(log, "DATA\r\n")) << log;
  EXPECT_TRUE(WasCommitted());
}

TEST_F(MailTest, AnyOtherFailureStopsTheBatch) {
  CQPtrList<CQMailComposer> batch;  // owns the composers
  batch.AddTail(Mail("alice@mail.test", "first").release());
  // An empty recipient fails without a refusal by the server, so it counts as the kind of failure
  // that ends the batch.
  batch.AddTail(Mail("", "no recipient at all").release());
  batch.AddTail(Mail("bob@mail.test", "third").release());

  EXPECT_EQ(1016, ErrorOf([&] { project().SendMails(batch); }));
  EXPECT_EQ(0u, std::string(g_Error.GetMessage().GetString()).find(kPrefix));
  std::string log = LogText();
  // Only the first message got as far as naming a recipient. The sender is alice throughout, so
  // "bob@" in the log could come only from the third message.
  EXPECT_EQ(1u, CountOf(log, "RCPT TO:")) << log;
  EXPECT_EQ(std::string::npos, log.find("bob@")) << log;
  EXPECT_EQ(1u, CountOf(log, "DATA\r\n")) << log;
}

TEST_F(MailTest, AnEmptyBatchOpensNothingAndCommitsNothing) {
  WriteUncommitted();
  CQPtrList<CQMailComposer> batch;
  // An empty list is a success (1), and it returns before the SMTP settings are even read.
  EXPECT_EQ(1, project().SendMails(batch));
  EXPECT_EQ(0, site().smtp_reads);
  EXPECT_FALSE(std::filesystem::exists(Log()));
  EXPECT_FALSE(WasCommitted());
}

TEST_F(MailTest, NoSettingsRaise1017BeforeAnyCommit) {
  WriteUncommitted();
  // An empty host counts as no settings. The check comes before the commit, so the pending value
  // is lost with the run.
  site().smtp.SetHost("");
  auto mail = Mail("bob@mail.test", "never");
  EXPECT_EQ(1017, ErrorOf([&] { project().SendMail(*mail); }));
  EXPECT_FALSE(WasCommitted());
}

TEST_F(MailTest, AFailedPopBeforeSmtpRaises1015) {
  site().smtp.SetAuthMode(CQSMTPServerInfo::kAuthPopBeforeSmtp);
  site().smtp.SetAccount("alice", "wrong password");
  // The POP login has to succeed before SMTP may send. With the wrong password the send ends in
  // 1015, and no recipient is named to the SMTP server.
  site().smtp.SetPOPServer("127.0.0.1", pop_port(), nullptr, 0, 10);
  auto mail = Mail("bob@mail.test", "never");
  EXPECT_EQ(1015, ErrorOf([&] { project().SendMail(*mail); }));
  EXPECT_EQ(std::string::npos, LogText().find("RCPT")) << LogText();
}

TEST_F(MailTest, SetMailErrorTakesTheTextOrTheLastReply) {
  SetLastMailReply("554 no thanks");
  project().SetMailError(1016, "given");
  EXPECT_EQ(1016, g_Error.GetCode());
  EXPECT_EQ(kPrefix + "given", g_Error.GetMessage().GetString());
  // The cast gives both list elements the type const char*; a bare nullptr beside "" would not
  // compile here. Null and empty text both fall back to the reply set above, which stays available
  // after the first use.
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    project().SetMailError(1011, text);
    EXPECT_EQ(1011, g_Error.GetCode());
    EXPECT_EQ(kPrefix + "554 no thanks", g_Error.GetMessage().GetString());
  }
}

}  // namespace
}  // namespace applogic_test
