// The periodic task of tovi started for every minute of several windows
// with a test clock, sending through a real exim; what the users' mailboxes
// hold is read back through a real dovecot POP3 and decoded by Python's
// email package. Each expected reminder and delivery mail arrives exactly
// once: over New Year's Eve, over the leap day's two midnights, and on a
// morning with minutes the machine was too busy to start the task (caught
// up by the next run), a run that meets another run's lock, a minute run
// twice, a user whose mail cannot be composed and a user whose mail the
// server refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/schedule/schedule_app_base.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "common/schedule_data.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "mail/mail_error.h"
#include "mail/pop3_connection.h"
#include "mail/smtp_connection.h"
#include "product/task_minutes.h"
#include "tests/framework/test_site.h"
#include "tests/mail/mail_peers.h"
#include "tests/mail/mail_test_util.h"
#include "tests/product/console_runner.h"
#include "tests/product/product_site.h"

namespace {

using product_test::ConsoleResult;
using product_test::RunConsole;
using product_test::SiteSetup;

// One mail as the decoder shows it: subject and text (LF line ends).
struct Mail {
  std::string subject, text;
};

// A mail the mailbox must hold once: its subject and a part of its text.
struct Expected {
  std::string subject, part;
};

// "YYYY/MM/DD HH:MM" of the test clock, one minute after another.
class Clock {
 public:
  Clock(int year, int month, int day, int hour, int minute) {
    CQDateTime when;
    when.Set(year, month, day);
    when.hour = hour;
    when.minute = minute;
    when.second = 0;
    seconds_ = when.ToTime64();
  }
  std::string Text() const {
    CQDateTime when(seconds_);
    char text[32];
    snprintf(text, sizeof(text), "%04d/%02d/%02d %02d:%02d", when.year,
             when.month, when.day, when.hour, when.minute);
    return text;
  }
  void Next() { seconds_ += 60; }
  bool operator<=(const Clock& other) const {
    return seconds_ <= other.seconds_;
  }

 private:
  INT64 seconds_;
};

class PeriodicTaskMailTest : public MailPeersTest<::testing::Test> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MailPeersTest::SetUp());
    SiteSetup setup(site_.prog + "/tovi");
    CQToviSystem& system = setup.system();
    CQSMTPConnection connection;
    connection.SetServerInfo(PeerSettings(CQSMTPServerInfo::kAuthPlain));
    system.GetSystemApp()->GetSystemLogic()->SetSMTPServer(connection);
    // The server refuses Bad's address as a sender; Odd's daily list is
    // longer than a list mail may be.
    bad_ = AddUser(system, "Bad", "@mail.test", 10, -1, 0);
    odd_ = AddUser(system, "Odd", "odd@mail.test", 0, 8 * 60, 400);
    kai_ = AddUser(system, "Kai", "alice@mail.test", 10, 8 * 60, 1);
    lee_ = AddUser(system, "Lee", "bob@mail.test", 30, 23 * 60 + 55, 1);
    system.SetLoginUserID(kai_);
    AddEntry(system, 2024, 1, 1, 0, 0, "NewYear", {kai_, lee_});
    AddEntry(system, 2024, 2, 29, 0, 20, "Leap", {lee_});
    AddEntry(system, 2024, 3, 1, 0, 10, "March", {kai_, lee_});
    AddEntry(system, 2024, 3, 5, 9, 0, "Morning", {bad_, kai_});
    AddEntry(system, 2024, 3, 5, 10, 0, "Review", {kai_});
  }

  // A user with the address, the reminder minutes, the daily list's time
  // (minutes after midnight, -1 none) and span.
  static DWORD AddUser(CQToviSystem& system, const char* name,
                       const char* email, int remind, int deliver, int span) {
    CQUserData data;
    data.last_name = name;
    data.email = email;
    CQToviUserAppBase* app = system.GetToviUserApp();
    DWORD uid = app->GetUserLogic()->AddUser(data);
    CQScheduleMailConfig config;
    config.remind_time = remind;
    if (deliver >= 0) {
      config.span = span;
      config.hour = deliver / 60;
      config.minute = deliver % 60;
      config.second = 0;
    }
    app->GetToviUserLogic()->SetScheduleMailSettings(uid, config);
    return uid;
  }
  static void AddEntry(CQToviSystem& system, int year, int month, int day,
                       int hour, int minute, const char* subject,
                       std::initializer_list<DWORD> members) {
    CQScheduleData data;
    data.date.Set(year, month, day);
    data.hour = hour;
    data.minute = minute;
    data.subject = subject;
    for (DWORD uid : members) data.member_ids.Add(uid);
    system.GetScheduleApp()->GetScheduleLogic()->AddSchedule(data, 0, nullptr);
  }

  // One task run at the clock's minute; a failed run is kept with its
  // reason.
  void RunTask(const Clock& clock) {
    ConsoleResult result =
        RunConsole(site_.prog, {"task"}, {"TOVI_TASK_NOW=" + clock.Text()});
    if (result.status == 0) {
      EXPECT_EQ(result.out, "") << clock.Text();
    }
    if (result.status != 0 || !result.err.empty()) {
      failures_.push_back(clock.Text() + " " + std::to_string(result.status) +
                          " " + result.err);
    }
  }
  // A run for every minute from `from` to `to`, both included, leaving out
  // the minutes of `busy`.
  void Sweep(Clock from, const Clock& to,
             const std::set<std::string>& busy = {}) {
    for (; from <= to; from.Next()) {
      if (busy.count(from.Text()) == 0) RunTask(from);
    }
  }

  // Every mail of the mailbox, taken out of it through POP3 and decoded.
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
          std::string path = site_.dir + "/mail.eml";
          std::ofstream(path, std::ios::binary) << message.GetString();
          auto fields = DecodeWithPython(path);
          mails.push_back(
              {Field(fields, "subject"), Lines(Field(fields, "text"))});
        }
        pop.Quit();
        return mails;
      }
      pop.Quit();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return mails;
  }
  // The mailbox holds each expected mail once and nothing else.
  void ExpectMails(const std::string& user,
                   const std::vector<Expected>& expected) {
    std::vector<Mail> mails = Fetch(user, expected.size());
    std::vector<bool> met(expected.size(), false);
    for (const Mail& mail : mails) {
      size_t i = 0;
      while (i < expected.size() &&
             (met[i] || mail.subject != expected[i].subject ||
              mail.text.find(expected[i].part) == std::string::npos)) {
        ++i;
      }
      if (i == expected.size()) {
        ADD_FAILURE() << user
                      << " got an unexpected or second mail: " << mail.subject
                      << "\n"
                      << mail.text;
      } else {
        met[i] = true;
      }
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(met[i]) << user << " lacks " << expected[i].subject << " / "
                          << expected[i].part;
    }
  }

  TestSite site_;
  DWORD bad_ = 0, odd_ = 0, kai_ = 0, lee_ = 0;
  std::vector<std::string> failures_;
};

const char kReminder[] = "予定開始のお知らせ";

TEST_F(PeriodicTaskMailTest, EveryMailOnceOverMidnightsAndABusyMorning) {
  Sweep(Clock(2023, 12, 31, 23, 20), Clock(2024, 1, 1, 0, 10));
  Sweep(Clock(2024, 2, 28, 23, 40), Clock(2024, 2, 29, 0, 10));
  Sweep(Clock(2024, 2, 29, 23, 30), Clock(2024, 3, 1, 0, 10));
  // The machine is too busy to start the task from 8:47 to 8:52: the run
  // of 8:53 sends what was due at 8:50.
  Sweep(Clock(2024, 3, 5, 7, 50), Clock(2024, 3, 5, 9, 49),
        {"2024/03/05 08:47", "2024/03/05 08:48", "2024/03/05 08:49",
         "2024/03/05 08:50", "2024/03/05 08:51", "2024/03/05 08:52"});
  // A run that meets the lock of another leaves the minute to it; the
  // minute is then run twice.
  {
    CQTaskMinutes held;
    ASSERT_EQ(held.Lock((site_.file + "/task_last.txt").c_str()), 1);
    RunTask(Clock(2024, 3, 5, 9, 50));
  }
  RunTask(Clock(2024, 3, 5, 9, 50));
  RunTask(Clock(2024, 3, 5, 9, 50));
  Sweep(Clock(2024, 3, 5, 9, 51), Clock(2024, 3, 5, 9, 55));

  ExpectMails("alice", {
                           {kReminder, "0:00\nNewYear"},
                           {kReminder, "0:10\nMarch"},
                           {"Kaiさんの予定(2024/3/5)", "9:00 Morning"},
                           {kReminder, "9:00\nMorning"},
                           {kReminder, "10:00\nReview"},
                       });
  ExpectMails("bob", {
                         {kReminder, "0:00\nNewYear"},
                         {"Leeさんの予定(2023/12/31)", "12月31日"},
                         {kReminder, "0:20\nLeap"},
                         {"Leeさんの予定(2024/2/28)", "2月28日"},
                         {kReminder, "0:10\nMarch"},
                         {"Leeさんの予定(2024/2/29)", "2月29日"},
                     });
  // Odd's list cannot be made (8:00) and the server refuses Bad's
  // reminder (due 8:50, run at 8:53): those runs fail with their reasons,
  // every other run succeeds.
  ASSERT_EQ(failures_.size(), 2u) << ::testing::PrintToString(failures_);
  EXPECT_EQ(failures_[0].rfind("2024/03/05 08:00 1 ", 0), 0u) << failures_[0];
  EXPECT_NE(failures_[0].find("error 405"), std::string::npos) << failures_[0];
  EXPECT_EQ(failures_[1].rfind("2024/03/05 08:53 1 ", 0), 0u) << failures_[1];
  EXPECT_NE(failures_[1].find("2024/3/5 8:50 mail to @mail.test"),
            std::string::npos)
      << failures_[1];
  EXPECT_NE(failures_[1].find("error 1016"), std::string::npos) << failures_[1];
}

// A failure in a later minute of the same run keeps what an earlier minute
// did: the backup of 3:00 stays stamped when Odd's list of 3:05 cannot be
// made.
TEST_F(PeriodicTaskMailTest, ALaterFailureKeepsTheBackupStamped) {
  {
    SiteSetup setup(site_.prog + "/tovi");
    CQToviUserAppBase* users = setup.system().GetToviUserApp();
    CQScheduleMailConfig config;
    config.span = 400;
    config.hour = 3;
    config.minute = 5;
    config.second = 0;
    users->GetToviUserLogic()->SetScheduleMailSettings(odd_, config);
    users->GetUserLogic()->SetBackupTime(3, 0);
  }
  RunTask(Clock(2024, 3, 6, 2, 59));
  RunTask(Clock(2024, 3, 6, 3, 6));
  ASSERT_EQ(failures_.size(), 1u) << ::testing::PrintToString(failures_);
  EXPECT_EQ(failures_[0].rfind("2024/03/06 03:06 1 ", 0), 0u) << failures_[0];
  EXPECT_NE(failures_[0].find("error 405: 2024/3/6 3:05"), std::string::npos)
      << failures_[0];
  EXPECT_TRUE(TestSite::Exists(site_.file + "/backup.txt"));
  SiteSetup setup(site_.prog + "/tovi");
  CQDateTime last;
  ASSERT_TRUE(
      setup.system().GetToviUserApp()->GetUserLogic()->GetLastBackupTime(last));
  EXPECT_EQ(last.day * 10000 + last.hour * 100 + last.minute, 60300);
}

}  // namespace
