// Forwarding memos by mail, against a real exim (and dovecot) on loopback
// started by scripts/mail-peers.sh: the forwarding modes choose the
// addresses, the delivered mail is read back and decoded, mode 3 sends
// nothing, and a failed send keeps the memo and reports its code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/memo/ja_texts.h"
#include "mail/server_info.h"
#include "mail/smtp_connection.h"
#include "tests/apps/memo/memo_test_support.h"
#include "tests/mail/mail_peers.h"
#include "tests/mail/mail_test_util.h"
#include "tests/mail/script_peer.h"

namespace memo_test {
namespace {

class MemoForwardTest : public MailPeersTest<MemoSiteTest> {
 protected:
  // The site sends through the peers (AUTH PLAIN as alice); the peers'
  // mailboxes alice and bob belong to "Doi" (e-mail alice, mobile bob) and
  // "Endo" (e-mail bob, no mobile address).
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MailPeersTest::SetUp());
    CQSMTPConnection connection;
    connection.SetServerInfo(PeerSettings(CQSMTPServerInfo::kAuthPlain));
    ASSERT_EQ(ErrorOf([&] { site().SetSMTPServer(connection); }), 0)
        << g_Error.GetMessage().GetString();
    doi_ = AddUser("Doi", "alice@mail.test", "bob@mail.test");
    endo_ = AddUser("Endo", "bob@mail.test", "");
    Run(aoki_);
  }

  // Waits for the user's mailbox to hold `count` mails; the newest one
  // ("" when it holds another number).
  static std::string WaitForMail(const std::string& user, size_t count) {
    std::vector<std::string> mails = WaitForMails(user, count);
    if (mails.size() != count) return "";
    std::string newest = mails[0];
    for (const std::string& path : mails) {
      if (std::filesystem::last_write_time(path) >
          std::filesystem::last_write_time(newest)) {
        newest = path;
      }
    }
    return newest;
  }
  void SetMode(DWORD uid, int mode) {
    Run(uid);
    memo().SetForward(mode);
    Run(aoki_);
  }
  std::string StoredForward(DWORD id) {
    CQMemoData data;
    memo().LoadMemoData(memo().FindMemoById(id, 0), data);
    return data.forward.GetString();
  }

  DWORD doi_ = 0, endo_ = 0;
};

TEST_F(MemoForwardTest, BothAddressesGetThePhoneMemo) {
  SetMode(doi_, 2);
  size_t alice = Mails("alice").size(), bob = Mails("bob").size();
  DWORD id = Write(doi_, "Tanaka", "About the site", 0, 1, "03-1111");
  std::string mail = WaitForMail("alice", alice + 1);
  ASSERT_FALSE(mail.empty());
  EXPECT_FALSE(WaitForMail("bob", bob + 1).empty());
  auto fields = DecodeWithPython(mail);
  EXPECT_EQ(Field(fields, "to"), "bob@mail.test, alice@mail.test");
  EXPECT_EQ(Field(fields, "from"), "aoki@mail.test");
  CQString subject;
  memo().GetForwardSubject(subject);
  EXPECT_EQ(Field(fields, "subject"), Utf8(subject));
  EXPECT_EQ(Lines(Field(fields, "text")),
            "Tanaka" + Utf8(CQString(kMemoCalledText)) + "\n" +
                Utf8(CQString(kMemoCallBackText)) +
                "\n03-1111\nAbout the site");
  Run(aoki_);
  EXPECT_EQ(StoredForward(id), "bob@mail.test,alice@mail.test");
}

TEST_F(MemoForwardTest, ModesChooseTheAddresses) {
  struct Case {
    DWORD* user;
    int mode;
    const char* addresses;
  };
  const Case cases[] = {
      {&doi_, 0, "bob@mail.test"},
      {&doi_, 1, "alice@mail.test"},
      {&endo_, 2, "bob@mail.test"},  // no mobile address: e-mail alone
      {&endo_, 0, ""},               // no mobile address: nowhere
      {&doi_, 3, ""},
  };
  for (const Case& c : cases) {
    SetMode(*c.user, c.mode);
    CQString addresses;
    EXPECT_EQ(memo().GetForwardAddresses(*c.user, addresses),
              c.addresses[0] != '\0');
    EXPECT_STREQ(addresses.GetString(), c.addresses) << c.mode;
  }
}

TEST_F(MemoForwardTest, ModeThreeSendsNothingAndOwnMemoIsForwarded) {
  SetMode(doi_, 3);
  size_t alice = Mails("alice").size(), bob = Mails("bob").size();
  DWORD quiet = Write(doi_);
  Run(doi_);
  EXPECT_EQ(StoredForward(quiet), "");
  // A memo Endo writes for himself goes to his e-mail address like any.
  Run(endo_);
  memo().SetForward(1);
  DWORD own = Write(endo_, "Tanaka", "Buy paper", 1);
  std::string mail = WaitForMail("bob", bob + 1);
  ASSERT_FALSE(mail.empty());
  EXPECT_EQ(Lines(Field(DecodeWithPython(mail), "text")), "Buy paper");
  EXPECT_EQ(Mails("alice").size(), alice);
  Run(endo_);
  EXPECT_EQ(StoredForward(own), "bob@mail.test");
  EXPECT_EQ(ToDoIds(), IdList{own});
}

TEST_F(MemoForwardTest, FailedSendKeepsTheMemoAndReportsTheCode) {
  site().SetDWordProperty(site().GetSMTPRecord(1), "Port",
                          ClosedLoopbackPort());
  site().DeleteProperty(site().GetSMTPRecord(1), "POP");
  SetMode(endo_, 1);
  CQMemoData data;
  data.uid = endo_;
  data.name = "Tanaka";
  CQException error;
  DWORD id = memo().AddMemo(data, error);
  EXPECT_NE(id, 0u);
  EXPECT_NE(error.GetCode(), 0);
  Run(endo_);
  EXPECT_EQ(ToDoIds(), IdList{id});
  EXPECT_EQ(StoredForward(id), "bob@mail.test");
}

}  // namespace
}  // namespace memo_test
