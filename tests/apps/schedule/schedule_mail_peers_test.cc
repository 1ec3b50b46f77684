// Schedule notices through a real exim, fetched back through a real
// dovecot POP3 and decoded by Python's email package: a tentative entry with
// three candidates is registered, its middle candidate fixed, and a member
// taken out; each member's mailbox holds exactly the notices meant for it.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mail/mail_composer.h"
#include "mail/mail_error.h"
#include "mail/pop3_connection.h"
#include "tests/apps/schedule/schedule_test_support.h"
#include "tests/framework/request_runner.h"
#include "tests/mail/mail_peers.h"
#include "tests/mail/mail_test_util.h"

namespace schedule_test {
namespace {

// One decoded mail: sender, recipients, subject and text (LF line ends).
struct Mail {
  std::string from, to, subject, text;
  bool operator<(const Mail& other) const { return subject < other.subject; }
};

class ScheduleMailPeersTest : public MailPeersTest<ScheduleTest> {
 protected:
  // The site sends through the peers as alice; the peers' mailboxes belong
  // to Kai (alice) and Lee (bob). Ann acts.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MailPeersTest::SetUp());
    site().smtp.CopySMTPFrom(PeerSettings(CQSMTPServerInfo::kAuthPlain));
    kai_ = AddUser("Kai", "alice@mail.test");
    lee_ = AddUser("Lee", "bob@mail.test");
    Commit();
    for (const char* user : {"alice", "bob"}) Fetch(user, 0);
  }

  // Every mail of the mailbox once `count` arrived (or what arrived in
  // 10 s), taken out of it through POP3 and decoded, in subject order.
  std::vector<Mail> Fetch(const std::string& user, size_t count) {
    std::vector<Mail> mails;
    for (int attempt = 0; attempt < 100; ++attempt) {
      CQPOP3Connection pop;
      CQPOP3ServerInfo info;
      info.SetHost("127.0.0.1");
      info.SetPort(pop_port());
      info.SetTimeout(10);
      pop.SetServerInfo(info);
      pop.GetAccount().user = user.c_str();
      pop.GetAccount().password = user == "alice" ? "secret" : "pa ss word";
      if (!pop.Login()) {
        ADD_FAILURE() << user << ": " << g_MailServerResponse.GetString();
        return mails;
      }
      int stored = pop.Stat();
      if (stored >= static_cast<int>(count) || attempt == 99) {
        for (int i = 1; i <= stored; ++i) {
          CQString message;
          EXPECT_EQ(pop.Retrieve(i, message), 1);
          EXPECT_EQ(pop.Delete(i), 1);
          mails.push_back(Decode(message.GetString()));
        }
        pop.Quit();
        std::sort(mails.begin(), mails.end());
        return mails;
      }
      pop.Quit();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return mails;
  }
  Mail Decode(const std::string& message) {
    std::string path = dir_.Path("mail.eml");
    std::ofstream(path, std::ios::binary) << message;
    auto fields = DecodeWithPython(path);
    return {Field(fields, "from"), Field(fields, "to"),
            Field(fields, "subject"), Lines(Field(fields, "text"))};
  }
  // The date as the system writes it in mails, as a decoder shows it.
  std::string MailDate(int day) {
    CQDate date;
    date.Set(2024, 5, day);
    CQString text;
    system_.FormatDate(date, text, 0x60);
    return Utf8(text);
  }
  CQScheduleCandidate* Candidate(int day) {
    auto* candidate = new CQScheduleCandidate();
    candidate->date.Set(2024, 5, day);
    candidate->hour = 10;
    candidate->minute = 0;
    candidate->end_hour = 11;
    candidate->end_minute = 0;
    return candidate;
  }

  DWORD kai_ = 0, lee_ = 0;
};

TEST_F(ScheduleMailPeersTest, TentativeEntryFixedInTheMiddle) {
  tovi_test::CgiEnvironment env(tovi_test::CgiVariables({}));
  const std::string link =
      "http://127.0.0.1:8080/cgi-bin/tovi?_d=schedule&_f=view&sid=";
  const std::string members = "【メンバー】\nAnn, Kai, Lee";

  CQScheduleData data;
  Fill(data, 7, 10, 0, 11, 0, {ann_, kai_, lee_});
  data.subject = "Plan";
  data.reserve = 1;
  for (int day : {7, 8, 9}) data.candidates.AddTail(Candidate(day));
  DWORD first = logic().AddTentativeSchedule(data, 0, nullptr);
  DWORD middle = data.candidates.GetAt(data.candidates.FindIndex(1))->sid;
  EXPECT_EQ(logic().NotifySchedule(data, 1, nullptr), 0)
      << g_Error.GetMessage().GetString();
  const std::string registered =
      "Annさんが以下の予定を登録しました。\n\n■ (仮) Plan\n【候補日時】\n" +
      MailDate(7) + " 10:00〜11:00\n" + MailDate(8) + " 10:00〜11:00\n" +
      MailDate(9) + " 10:00〜11:00\n" + members + "\n\n" + link +
      std::to_string(data.sid);
  for (const char* user : {"alice", "bob"}) {
    std::vector<Mail> mails = Fetch(user, 1);
    ASSERT_EQ(mails.size(), 1u) << user;
    EXPECT_EQ(mails[0].subject, "予定の登録") << user;
    EXPECT_EQ(mails[0].from, "ann@example.com") << user;
    EXPECT_EQ(mails[0].to, "alice@mail.test, bob@mail.test") << user;
    EXPECT_EQ(mails[0].text, registered) << user;
  }

  // The page fixes the middle candidate and notifies from the entry loaded
  // again.
  Commit();
  logic().FixSchedule(middle, 2024, 5, 8, 10, 0, 11, 0);
  CQScheduleData fixed;
  fixed.sid = middle;
  ASSERT_TRUE(logic().GetScheduleData(fixed, 1, 0));
  EXPECT_EQ(logic().NotifySchedule(fixed, 4, nullptr), 0);
  const std::string fixed_text =
      "Annさんが以下の予定を確定しました。\n\n■ " + MailDate(8) +
      " 10:00〜11:00 Plan\n" + members + "\n\n" + link + std::to_string(middle);
  for (const char* user : {"alice", "bob"}) {
    std::vector<Mail> mails = Fetch(user, 1);
    ASSERT_EQ(mails.size(), 1u) << user;
    EXPECT_EQ(mails[0].subject, "予定の確定") << user;
    EXPECT_EQ(mails[0].text, fixed_text) << user;
  }
  EXPECT_EQ(logic().FindScheduleById(first, 0), nullptr);

  // Lee is taken out: Kai is told of the change, Lee of the deletion.
  Commit();
  CQScheduleData change;
  ASSERT_TRUE([&] {
    change.sid = middle;
    return logic().GetScheduleData(change, 1, 0);
  }());
  change.member_ids.RemoveAll();
  change.member_ids.Add(ann_);
  change.member_ids.Add(kai_);
  CQPtrList<CQMailComposer> notices;
  EXPECT_EQ(logic().ModifySchedule(change, 0, &notices, 0), 0);
  EXPECT_EQ(logic().SendNotices(notices), 0);
  std::vector<Mail> kai = Fetch("alice", 1);
  ASSERT_EQ(kai.size(), 1u);
  EXPECT_EQ(kai[0].subject, "予定の変更");
  EXPECT_EQ(kai[0].to, "alice@mail.test");
  std::vector<Mail> lee = Fetch("bob", 1);
  ASSERT_EQ(lee.size(), 1u);
  EXPECT_EQ(lee[0].subject, "予定の削除");
  EXPECT_EQ(lee[0].to, "bob@mail.test");
  // A deletion notice carries no link.
  EXPECT_EQ(lee[0].text, "Annさんが以下の予定を削除しました。\n\n■ " +
                             MailDate(8) +
                             " 10:00〜11:00 Plan\n【メンバー】\nAnn, Kai");
}

// One member whose address the server refuses does not keep the notice
// from the others; the refusal comes back as the code of the send.
TEST_F(ScheduleMailPeersTest, RefusedRecipientDoesNotStopTheOthers) {
  DWORD out = AddUser("Out", "reject-me@mail.test");
  Commit();
  CQScheduleData data;
  Fill(data, 7, 10, 0, 11, 0, {ann_, out, kai_});
  CQPtrList<CQMailComposer> mails;
  for (DWORD uid : {out, kai_}) {
    CQDWordArray one;
    one.Add(uid);
    logic().AddNoticeMail(data, 1, mails, &one);
  }
  EXPECT_EQ(logic().SendNotices(mails), kErrSendMail);
  EXPECT_EQ(Fetch("alice", 1).size(), 1u);
}

}  // namespace
}  // namespace schedule_test
