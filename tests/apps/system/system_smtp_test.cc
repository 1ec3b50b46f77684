// The SMTP settings tested against a real exim (and dovecot for POP before
// SMTP) on loopback, started by scripts/mail-peers.sh: settings are stored
// only after a successful test session, the mask keeps the stored
// password, the databases of the request are committed before the session,
// the test session is logged while the mail log is on, and the stored
// settings carry the mail of the other logics.

#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"
#include "mail/server_info.h"
#include "mail/smtp_connection.h"
#include "tests/apps/system/system_test_support.h"
#include "tests/file_bytes.h"
#include "tests/mail/mail_peers.h"
#include "tests/mail/mail_test_util.h"

namespace system_test {
namespace {

class SmtpServerTest : public MailPeersTest<SiteTest> {
 protected:
  // The form's settings: AUTH PLAIN as alice unless told otherwise.
  static CQSMTPServerInfo Form(const char* password,
                               int mode = CQSMTPServerInfo::kAuthPlain) {
    return PeerSettings(mode, password);
  }
  // SetSMTPServer as the page runs it; the error code (0 done).
  int Store(const CQSMTPServerInfo& info) {
    CQSMTPConnection connection;
    connection.SetServerInfo(info);
    return ErrorOf([&] { site().SetSMTPServer(connection); });
  }
};

TEST_F(SmtpServerTest, TestedSettingsAreStoredAndCarryTheSiteMail) {
  site().DisableSMTPServer();
  CQSMTPServerInfo form = Form("secret");
  form.SetFrom("site@mail.test");
  ASSERT_EQ(Store(form), 0) << g_Error.GetMessage().GetString();
  Commit();
  EXPECT_EQ(StoredSmtpText("Name"), "127.0.0.1");
  std::string stored = StoredSmtpText("Password");
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  EXPECT_EQ(StoredSmtpText("From"), "site@mail.test");
  CQObject* record = site().GetSMTPRecord(0);
  EXPECT_EQ(site().GetProperty(record, "Disable"), nullptr);
  EXPECT_EQ(site().GetDWordProperty(record, "Port", 0),
            static_cast<DWORD>(smtp_port()));
  EXPECT_EQ(site().GetLongProperty(record, "Auth", 0), 2);
  EXPECT_TRUE(site().IsMailSendable(0));

  // Any logic sends through the stored settings.
  size_t before = Mails("bob").size();
  EXPECT_EQ(ErrorOf([&] {
              site().SendSimpleMail("alice@mail.test", "bob@mail.test",
                                    "Notice", "text");
            }),
            0)
      << g_Error.GetMessage().GetString();
  EXPECT_EQ(WaitForMails("bob", before + 1).size(), before + 1);
}

TEST_F(SmtpServerTest, MaskKeepsTheStoredPasswordAndAWrongOneIsRefused) {
  ASSERT_EQ(Store(Form("secret")), 0) << g_Error.GetMessage().GetString();
  Reopen();
  std::string stored = StoredSmtpText("Password");

  // The mask authenticates with the stored password and keeps it while
  // the server and account are the stored ones.
  ASSERT_EQ(Store(Form("????????????????")), 0)
      << g_Error.GetMessage().GetString();
  Reopen();
  EXPECT_EQ(StoredSmtpText("Password"), stored);

  // For another authentication mode, port or user the mask gives no
  // password away: the session runs without it, and when the server
  // takes that, the stored password is the empty one.
  CQSMTPServerInfo other_user = Form("????????????????");
  other_user.SetAccount("mallory", "????????????????");
  CQSMTPServerInfo other_port = Form("????????????????");
  other_port.SetPort(static_cast<uint16_t>(other_port.GetPort() + 1));
  int index = 0;
  for (const CQSMTPServerInfo& changed :
       {Form("????????????????", 3), other_user, other_port}) {
    SCOPED_TRACE(index++);
    int error = Store(changed);
    if (error == 0) {
      Reopen();
      CQSMTPServerInfo now;
      site().GetSMTPServer(now, 0);
      EXPECT_STREQ(now.GetAccount().password.GetString(), "");
      stored = StoredSmtpText("Password");
    } else {
      EXPECT_EQ(error, 1011);
      Discard();
      EXPECT_EQ(StoredSmtpText("Password"), stored);
    }
  }
  ASSERT_EQ(Store(Form("secret")), 0) << g_Error.GetMessage().GetString();
  Reopen();
  stored = StoredSmtpText("Password");

  // A wrong password fails the test session; nothing is stored.
  EXPECT_EQ(Store(Form("wrong", 4)), 1011);
  EXPECT_NE(std::string(g_Error.GetMessage().GetString()).find("535"),
            std::string::npos)
      << g_Error.GetMessage().GetString();
  Discard();
  EXPECT_EQ(StoredSmtpText("Password"), stored);
  EXPECT_EQ(site().GetLongProperty(site().GetSMTPRecord(0), "Auth", 0), 2);
}

TEST_F(SmtpServerTest, EarlierChangesOfTheRequestAreCommittedBeforeTheTest) {
  site().SetProductName("Kept");
  CQSMTPServerInfo form = Form("secret", 0);
  form.SetPort(1);  // nobody listens there
  form.SetTimeout(2);
  EXPECT_EQ(Store(form), 1011);
  Discard();
  EXPECT_STREQ(site().GetProductName(), "Kept");
  EXPECT_EQ(site().GetSMTPRecord(0), nullptr);
}

TEST_F(SmtpServerTest, PopBeforeSmtp) {
  EXPECT_EQ(Store(Form("secret", 1)), 0) << g_Error.GetMessage().GetString();
  Reopen();
  EXPECT_EQ(StoredSmtpText("POP"), "127.0.0.1");
  EXPECT_EQ(site().GetDWordProperty(site().GetSMTPRecord(0), "POPPort", 0),
            static_cast<DWORD>(pop_port()));
  EXPECT_EQ(Store(Form("wrong", 1)), 1015);
}

TEST_F(SmtpServerTest, TestSessionIsLoggedWhileTheMailLogIsOn) {
  ASSERT_EQ(Store(Form("secret")), 0) << g_Error.GetMessage().GetString();
  CQDateTime now(system_->GetStartTime());
  site().SetMailLog(1, now.year, now.month, now.day);
  Reopen();
  ASSERT_EQ(Store(Form("????????????????")), 0)
      << g_Error.GetMessage().GetString();
  CQString log_path;
  site().MailLogFileName(log_path);
  std::string log = ReadFileBytes(log_path.GetString());
  EXPECT_NE(log.find("EHLO"), std::string::npos) << log;
  EXPECT_NE(log.find("AUTH PLAIN"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

}  // namespace
}  // namespace system_test
