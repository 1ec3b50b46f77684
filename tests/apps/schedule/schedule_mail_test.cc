// Schedule mail composed in-process: the text block of an entry, links,
// notices and their recipients, failures that leave the change stored,
// list mails, and the periodic delivery mails and reminders.
#include <memory>
#include <string>
#include <vector>

#include "apps/schedule/ja_texts.h"
#include "mail/mail_composer.h"
#include "tests/apps/schedule/schedule_test_support.h"
#include "tests/framework/request_runner.h"
#include "tests/mail/mail_test_util.h"

namespace schedule_test {
namespace {

// Builds schedule mails through logic() and compares their sender, recipients, subject and text
// with strings written out in full. The constructor adds a user without an address and one with a
// second, mobile address to those of the base fixture. Each test stores its entries and settings,
// calls Commit(), and then asks logic() for a text or a filled composer. The site has no mail
// server settings here, so the checks rest on the composers and on the returned or raised codes.
// Texts go in through Sjis() where they are Japanese and are compared through Utf8().
class ScheduleMailTest : public ScheduleTest {
 protected:
  ScheduleMailTest() {
    // Dan has no address at all (as a user stored before addresses were
    // required).
    dan_ = AddUser("Dan", "dan@example.com");
    // Dan serves in both roles: as a member or recipient who cannot be reached, and, once logged
    // in, as an actor whose notices have no sender.
    users().DeleteProperty(users().FindUserRecord(dan_, 1), "EMail");
    eve_ = AddUser("Eve", "eve@example.com", "eve@mobile.test");
    Commit();
  }

  // Gives the value that SetStartTime() takes. The second is set to 0 so that the time falls on a
  // whole minute, as the delivery and reminder cases assume.
  static INT64 At(int year, int month, int day, int hour, int minute) {
    CQDateTime when;
    when.Set(year, month, day);
    when.hour = hour;
    when.minute = minute;
    when.second = 0;
    return when.ToTime64();
  }
  // The system's mail form of a date.
  std::string MailDate(int year, int month, int day) {
    CQDate date;
    date.Set(year, month, day);
    CQString text;
    // Expected texts take their dates from the same formatter, so the tests check where a date
    // stands in a mail, not how it is written.
    system_.FormatDate(date, text, 0x60);
    return Utf8(text);
  }
  // The 1 before the output argument leaves the link out, so the result is the same with or
  // without a CGI environment. Lines end in CRLF.
  std::string Text(const CQScheduleData& data, int list_mode = 0) {
    CQString text;
    logic().GetScheduleText(data, list_mode, 0, 0, 1, text);
    return Utf8(text);
  }
  // Reads the settings first and changes one field, so the user's other mail settings survive. The
  // caller has to commit.
  void SetMailTo(DWORD uid, int kind) {
    CQScheduleMailConfig config;
    users().GetScheduleMailSettings(uid, config);
    config.mail_to = kind;
    users().SetScheduleMailSettings(uid, config);
  }
  // The subjects ("" when none) and recipients of a composer list.
  static std::vector<std::string> Summary(CQPtrList<CQMailComposer>& mails) {
    // Strings come out in list order, so a comparison with the expected vector also checks the
    // order in which the mails were added.
    std::vector<std::string> out;
    for (CQPosition pos = mails.GetHeadPosition(); pos != nullptr;) {
      CQMailComposer* mail = mails.GetNext(pos);
      out.push_back(Utf8(mail->subject) + " to " + mail->to.GetString());
    }
    return out;
  }

  DWORD dan_ = 0, eve_ = 0;
};

TEST_F(ScheduleMailTest, EntryTexts) {
  const std::string jan6 = MailDate(2025, 1, 6);
  const std::string mar31 = MailDate(2025, 3, 31);
  struct Case {
    const char* name;
    // repeat selects the rule: 1 daily, 2 weekly on wday, 3 monthly on day, 4 monthly on the
    // week-th wday, 0 none. Weekdays count from Monday as 1, and -1 as day or week means the last
    // one. So 4 with wday 2 and week 2 reads 毎月第2火曜日.
    int repeat, day, wday, week, except_holiday;
    const char* prefix;
    const char* project;
    const char* subject;
    int closed;
    std::string text;
  } cases[] = {
      {"weekly series", 2, 0, 1, 0, 0, "会議", "工事A", "打合せ", 0,
       "■ 毎週月曜日 " + jan6 + " ～" + mar31 +
           " 9:00～10:00 [会議]工事A:打合せ\n"},
      {"monthly on the last day", 3, -1, 0, 0, 0, "", "", "締め", 0,
       "■ 毎月末日 " + jan6 + " ～" + mar31 + " 9:00～10:00 締め\n"},
      {"monthly on a day", 3, 15, 0, 0, 0, "", "", "x", 0,
       "■ 毎月15日 " + jan6 + " ～" + mar31 + " 9:00～10:00 x\n"},
      {"second Tuesday without holidays", 4, 0, 2, 2, 1, "", "", "x", 0,
       "■ 毎月第2火曜日 (休業日は除く) " + jan6 + " ～" + mar31 +
           " 9:00～10:00 x\n"},
      {"last Friday", 4, 0, 5, -1, 0, "", "", "x", 0,
       "■ 毎月最終金曜日 " + jan6 + " ～" + mar31 + " 9:00～10:00 x\n"},
      {"daily, private, project only", 1, 0, 0, 0, 0, "", "工事B", "", 1,
       "■ 毎日 " + jan6 + " ～" + mar31 + " 9:00～10:00 工事B (非公開)\n"},
      {"single entry", 0, 0, 0, 0, 0, "", "", "打合せ", 0,
       "■ " + MailDate(2025, 2, 3) + " 9:00～10:00 打合せ\n"},
  };
  for (const Case& c : cases) {
    CQScheduleData data;
    // Every row gets this date, but the series rows must print repeat_begin and repeat_end
    // instead; February 3 shows up in the single entry alone.
    data.date.Set(2025, 2, 3);
    data.hour = 9;
    data.minute = 0;
    data.end_hour = 10;
    data.end_minute = 0;
    data.repeat = c.repeat;
    data.repeat_day = c.day;
    data.repeat_wday = c.wday;
    data.repeat_week = c.week;
    data.except_holiday = c.except_holiday;
    data.repeat_begin.Set(2025, 1, 6);
    data.repeat_end.Set(2025, 3, 31);
    data.subject_prefix = Sjis(c.prefix);
    data.project = Sjis(c.project);
    data.subject = Sjis(c.subject);
    data.closed = c.closed;
    // Lines() gives LF line ends and no final one, so the last line end is added back before
    // comparing.
    EXPECT_EQ(Lines(Text(data)) + "\n", c.text) << c.name;
  }

  // A tentative entry with its candidates, members and memo; in list mode
  // an entry shows its time only.
  CQScheduleData tentative;
  // With reserve set, the heading carries (仮) and no date of its own; the dates come from the
  // candidate list.
  tentative.reserve = 1;
  tentative.subject = "Plan";
  tentative.memo = "Room 3";
  tentative.member_ids.Add(ann_);
  tentative.member_ids.Add(9999);  // no user: left out
  tentative.member_ids.Add(bob_);
  for (int day : {7, 8}) {
    auto* candidate = new CQScheduleCandidate();
    candidate->date.Set(2025, 5, day);
    // The first candidate keeps its default time and must print as a bare date, while the second
    // prints its start without an end.
    if (day == 8) {
      candidate->hour = 14;
      candidate->minute = 30;
    }
    tentative.candidates.AddTail(candidate);
  }
  EXPECT_EQ(Text(tentative), "■ (仮) Plan\r\n【候補日時】\r\n" +
                                 MailDate(2025, 5, 7) + "\r\n" +
                                 MailDate(2025, 5, 8) +
                                 " 14:30\r\n【メンバー】\r\nAnn, Bob\r\n"
                                 "【メモ】\r\nRoom 3\r\n");
  CQScheduleData listed;
  listed.date.Set(2025, 5, 7);
  listed.hour = 8;
  listed.minute = 5;
  // The date and the daily rule are set to show that list mode drops both. The hour is not padded
  // but the minute is: 8 and 5 give 8:05.
  listed.repeat = 1;
  listed.subject = "Walk";
  EXPECT_EQ(Text(listed, 1), "■ 8:05 Walk\r\n");
}

TEST_F(ScheduleMailTest, LinksNameTheInstalledProgram) {
  CQScheduleData data;
  data.sid = 42;
  data.date.Set(2025, 2, 3);
  data.subject = "x";
  // Returns what follows the first blank line, which is where the link stands. The entry has no
  // memo or members, so a text without a link has no blank line and gives "". The 4 skips the two
  // CRLF pairs.
  auto link = [&](int omit) {
    CQString text;
    logic().GetScheduleText(data, 0, 1, 1, omit, text);
    std::string all = text.GetString();
    size_t at = all.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : all.substr(at + 4);
  };
  // A console run has no server name: no link.
  EXPECT_EQ(link(0), "");
  // Must come after the check above: from here on the server name is known and a link can be
  // built.
  tovi_test::CgiEnvironment env(tovi_test::CgiVariables({}));
  EXPECT_EQ(
      link(0),
      "http://127.0.0.1:8080/cgi-bin/tovi?_d=schedule&_f=view&sid=42\r\n");
  // The omit flag wins even when the server name is known.
  EXPECT_EQ(link(1), "");
  site().program = "groupware.cgi";
  EXPECT_EQ(link(0),
            "http://127.0.0.1:8080/cgi-bin/"
            "groupware.cgi?_d=schedule&_f=view&sid=42\r\n");
}

TEST_F(ScheduleMailTest, NoticeTextAndAddresses) {
  tovi_test::CgiEnvironment env(tovi_test::CgiVariables({}));
  // Kind 2 addresses both of Eve's mailboxes, which is why she appears twice in the recipients
  // below.
  SetMailTo(eve_, 2);
  Commit();
  CQScheduleData data;
  // The end time of -1 means none, so the text shows 9:00 without a range.
  Fill(data, 3, 9, 0, -1, -1, {ann_, bob_, dan_, eve_});
  data.memo = "Bring the plan";
  // The entry is not stored; the number is set by hand because the link is built from the data
  // passed in.
  data.sid = 7;
  struct Case {
    int kind;
    const char* verb;
    bool link;
  } cases[] = {{1, "登録", true},
               {2, "変更", true},
               {3, "削除", false},
               {4, "確定", true}};
  for (const Case& c : cases) {
    CQMailComposer mail;
    ASSERT_TRUE(logic().ComposeNotice(data, c.kind, mail, nullptr));
    EXPECT_STREQ(mail.from.GetString(), "ann@example.com");
    // Ann, who acts, and Dan, who has no address, get none.
    EXPECT_STREQ(mail.to.GetString(),
                 "bob@example.com,eve@example.com,eve@mobile.test");
    EXPECT_EQ(Utf8(mail.subject), std::string("予定の") + c.verb);
    // The member line names all four, including Ann and Dan, although neither of them is a
    // recipient.
    std::string expected = std::string("Annさんが以下の予定を") + c.verb +
                           "しました。\r\n\r\n■ " + MailDate(2024, 5, 3) +
                           " 9:00 Meeting\r\n【メンバー】\r\nAnn, Bob, Dan, "
                           "Eve\r\n【メモ】\r\nBring the plan\r\n";
    if (c.link) {
      expected +=
          "\r\nhttp://127.0.0.1:8080/cgi-bin/"
          "tovi?_d=schedule&_f=view&sid=7\r\n";
    }
    EXPECT_EQ(Utf8(mail.text), expected) << c.kind;
  }
  // The site's notice options leave parts out.
  CQScheduleMailContents include;  // every flag 0: all three left out
  logic().SetNotifyConfig(include);
  Commit();
  CQMailComposer bare;
  // Kind 2 carried a link above, so its absence here comes from the options and not from the kind.
  ASSERT_TRUE(logic().ComposeNotice(data, 2, bare, nullptr));
  EXPECT_EQ(Utf8(bare.text), "Annさんが以下の予定を変更しました。\r\n\r\n■ " +
                                 MailDate(2024, 5, 3) + " 9:00 Meeting\r\n");
  // Nobody else to tell: no mail, and nothing to send.
  CQScheduleData own;
  Fill(own, 3, 9, 0, -1, -1, {ann_, dan_});
  CQMailComposer none;
  EXPECT_FALSE(logic().ComposeNotice(own, 1, none, nullptr));
  EXPECT_TRUE(none.to.IsEmpty());
  // Having no recipient counts as success and is settled before the mail settings matter: the same
  // site answers kErrNoSmtpSettings below, once there is someone to tell.
  EXPECT_EQ(logic().NotifySchedule(own, 1, nullptr), 0);
  EXPECT_EQ(logic().SendNotice(none), 0);
  // Without mail settings a notice answers the code and raises nothing.
  EXPECT_EQ(logic().NotifySchedule(data, 1, nullptr), kErrNoSmtpSettings);
}

// The members go from Ann, Bob, Cid to Ann, Bob, Eve. Eve is new and gets a registration, Bob
// stays and gets a change, Cid is gone and gets a deletion, and Ann, who acts, gets nothing. The
// quiet flag drops just the mail to those who stay.
TEST_F(ScheduleMailTest, ChangeNoticesByMemberChange) {
  struct Case {
    int quiet;
    std::vector<std::string> mails;
  } cases[] = {
      {0,
       {"予定の登録 to eve@example.com", "予定の変更 to bob@example.com",
        "予定の削除 to cid@example.com"}},
      {1, {"予定の登録 to eve@example.com", "予定の削除 to cid@example.com"}},
  };
  for (const Case& c : cases) {
    // Each round needs a fresh entry, since ModifySchedule() stores the new members and a second
    // run on the same entry would find no difference.
    DWORD id = Add(3, 9, 0, 10, 0, {ann_, bob_, cid_});
    Commit();
    CQScheduleData data;
    Fill(data, 3, 9, 0, 10, 0, {ann_, bob_, eve_});
    data.sid = id;
    CQPtrList<CQMailComposer> mails;
    EXPECT_EQ(logic().ModifySchedule(data, 0, &mails, c.quiet), 0);
    EXPECT_EQ(Summary(mails), c.mails) << c.quiet;
    Commit();
  }
}

// An actor without an address: every change is stored all the same and
// the notice's code comes back.
TEST_F(ScheduleMailTest, ChangesStayWhenTheNoticeCannotBeComposed) {
  // Makes Dan the actor, so composing fails for want of a sender. Each operation below has its own
  // entry, so its stored result can be checked separately.
  Login(dan_);
  DWORD changed = Add(3, 9, 0, 10, 0, {dan_, bob_});
  DWORD deleted = Add(4, 9, 0, 10, 0, {dan_, bob_});
  DWORD left = Add(5, 9, 0, 10, 0, {dan_, bob_});
  Commit();
  CQScheduleData data;
  Fill(data, 6, 9, 0, 10, 0, {dan_, bob_});
  data.sid = changed;
  CQPtrList<CQMailComposer> mails;
  EXPECT_EQ(logic().ModifySchedule(data, 0, &mails, 0), kErrNoSender);
  EXPECT_TRUE(mails.IsEmpty());
  CQMailComposer delete_mail;
  EXPECT_EQ(logic().DeleteSchedule(deleted, &delete_mail, 0), kErrNoSender);
  CQMailComposer leave_mail;
  EXPECT_EQ(logic().LeaveSchedule(left, &leave_mail, 0), kErrNoSender);
  // No mail settings exist either, so this code shows that the missing sender is found first.
  EXPECT_EQ(logic().NotifySchedule(data, 1, nullptr), kErrNoSender);
  Commit();
  // Finding the entry in Bob's index at day 6, 9:00 proves that the move from day 3 was stored
  // despite the error code.
  EXPECT_EQ(IndexIds(bob_, "TimeIndex", TimeKey(6, 9, 0)),
            std::vector<DWORD>{changed});
  EXPECT_EQ(logic().FindScheduleById(deleted, 0), nullptr);
  // Leaving keeps the entry for Bob and takes out Dan alone, unlike the deletion checked before
  // it.
  EXPECT_FALSE(logic().HasMember(logic().FindScheduleById(left, 0), dan_));
}

TEST_F(ScheduleMailTest, ListMails) {
  CQString subject;
  CQDate first, last;
  first.Set(2025, 1, 6);
  last.Set(2025, 1, 12);
  logic().GetListSubject(Sjis("山田").GetString(), first, last, subject);
  EXPECT_EQ(Utf8(subject), "山田さんの予定(2025/1/6～2025/1/12)");
  // Equal first and last dates collapse into a single date instead of a range.
  logic().GetListSubject("Bob", first, first, subject);
  EXPECT_EQ(Utf8(subject), "Bobさんの予定(2025/1/6)");

  // All times at -1 make an entry without a time; it is listed before the timed one and shows its
  // subject alone.
  Add(2, -1, -1, -1, -1, {bob_});
  Add(2, 9, 0, 10, 0, {bob_});
  Commit();
  CQMailComposer list;
  // Ann receives, Cid sends and the schedule is Bob's, from May 1 over 3 days. Days 1 and 3 are
  // empty yet still get a heading and a line saying so, and the separator stands between days but
  // not after the last.
  logic().ComposeScheduleList(ann_, 0, cid_, bob_, 2024, 5, 1, 3, 1, 1, list);
  EXPECT_STREQ(list.from.GetString(), "cid@example.com");
  EXPECT_STREQ(list.to.GetString(), "ann@example.com");
  EXPECT_EQ(Utf8(list.subject), "Bobさんの予定(2024/5/1～2024/5/3)");
  EXPECT_EQ(Utf8(list.text), MailDate(2024, 5, 1) +
                                 "\r\n\r\n予定は登録されていません。\r\n"
                                 "----------------\r\n" +
                                 MailDate(2024, 5, 2) +
                                 "\r\n\r\n■ Meeting\r\n\r\n■ 9:00～10:00 "
                                 "Meeting\r\n----------------\r\n" +
                                 MailDate(2024, 5, 3) +
                                 "\r\n\r\n予定は登録されていません。\r\n");

  struct Case {
    const char* name;
    DWORD recipient;
    // Kind 0 picks the recipient's main address and 1 the mobile one. Ann has no mobile address,
    // and the main one is not used in its place.
    int kind;
    DWORD uid;
    int month, day, span;
    int error;
  } cases[] = {
      {"recipient without address", dan_, 0, bob_, 5, 1, 1,
       kErrNoRecipientAddress},
      {"no mobile address", ann_, 1, bob_, 5, 1, 1, kErrNoRecipientAddress},
      {"unknown user", ann_, 0, 9999, 5, 1, 1, kErrUserMissing},
      {"month 13", ann_, 0, bob_, 13, 1, 1, kErrBadValue},
      {"May 32", ann_, 0, bob_, 5, 32, 1, kErrBadValue},
      {"a year and a day", ann_, 0, bob_, 5, 1, 367, kErrBadValue},
  };
  for (const Case& c : cases) {
    CQMailComposer mail;
    // Unlike the notices, which return their code, list mails raise it, so ErrorOf() is needed to
    // compare it.
    EXPECT_EQ(ErrorOf([&] {
                logic().ComposeScheduleList(c.recipient, c.kind, ann_, c.uid,
                                            2024, c.month, c.day, c.span, 0, 0,
                                            mail);
              }),
              c.error)
        << c.name;
  }
  // The recipient must be allowed to see that schedule.
  CQGroupData group;
  group.name = "Alone";
  // Bob is outside this group, so limiting Cid to it hides Bob's schedule from Cid. The send is
  // refused even though Ann is the one who asks for it.
  group.member_ids.Add(cid_);
  CQDWordArray gids;
  gids.Add(users().AddGroup(group));
  users().SetScheduleAccessGroups(cid_, 2, gids);
  Commit();
  EXPECT_EQ(ErrorOf([&] {
              logic().SendSchedule(cid_, 0, ann_, bob_, 2024, 5, 1, 1, 0, 0);
            }),
            kErrScheduleHidden);
}

TEST_F(ScheduleMailTest, DeliveryAndReminders) {
  // One object is reused for four users, so each call stores the fields as they stand at that
  // moment: Bob 7:05, Cid 7:03, then Eve and Dan 7:05 with holiday set.
  CQScheduleMailConfig delivery;
  delivery.span = 2;
  delivery.hour = 7;
  delivery.minute = 5;
  delivery.second = 0;
  delivery.memo = 1;
  users().SetScheduleMailSettings(bob_, delivery);
  delivery.hour = 7;
  delivery.minute = 3;
  users().SetScheduleMailSettings(cid_, delivery);
  delivery.minute = 5;
  // With this flag a user gets no delivery on a holiday: Eve is served on Saturday but not on
  // Sunday, while Bob, without it, is served on both.
  delivery.holiday = 1;
  users().SetScheduleMailSettings(eve_, delivery);
  users().SetScheduleMailSettings(dan_, delivery);  // due, but no address
  CQScheduleMailConfig remind;
  // Counts minutes before the start: an entry at 9:00 is due at 8:50. The one at 9:03 would be due
  // at 8:53, so neither the 8:50 nor the 8:55 run reports it.
  remind.remind_time = 10;
  users().SetScheduleMailSettings(ann_, remind);
  Add(4, 9, 0, 10, 0, {ann_});  // Saturday 2024-05-04
  Add(4, 9, 3, 10, 0, {ann_});
  Add(4, -1, -1, -1, -1, {ann_});
  Add(5, 9, 0, 10, 0, {ann_});  // Sunday
  Commit();

  struct Case {
    const char* name;
    int day, hour, minute;
    std::vector<std::string> deliveries, reminders;
    // Dan is due on Saturday and has no address, so the code reports him while the mails to Bob
    // and Eve are still added. On Sunday the holiday flag skips him and the code is 0.
    int delivery_code;
  } cases[] = {
      {"Saturday 7:05",
       4,
       7,
       5,
       {"Bobさんの予定(2024/5/4～2024/5/5) to bob@example.com",
        "Eveさんの予定(2024/5/4～2024/5/5) to eve@example.com"},
       {},
       kErrNoRecipientAddress},
      {"Saturday 7:00", 4, 7, 0, {}, {}, 0},
      {"Sunday 7:05, a holiday",
       5,
       7,
       5,
       {"Bobさんの予定(2024/5/5～2024/5/6) to bob@example.com"},
       {},
       0},
      {"Saturday 8:50",
       4,
       8,
       50,
       {},
       {"予定開始のお知らせ to ann@example.com"},
       0},
      {"Saturday 8:55", 4, 8, 55, {}, {}, 0},
  };
  for (const Case& c : cases) {
    // Both calls below measure what is due against this time, so it has to be set before them.
    system_.SetStartTime(At(2024, 5, c.day, c.hour, c.minute));
    CQPtrList<CQMailComposer> deliveries;
    EXPECT_EQ(logic().AddDeliveryMails(deliveries), c.delivery_code) << c.name;
    EXPECT_EQ(Summary(deliveries), c.deliveries) << c.name;
    CQPtrList<CQMailComposer> reminders;
    EXPECT_EQ(logic().AddReminderMails(reminders), 0) << c.name;
    EXPECT_EQ(Summary(reminders), c.reminders) << c.name;
    Commit();
  }
  // The last case left the time at 8:55, when nothing is due, so it is put back to 8:50.
  system_.SetStartTime(At(2024, 5, 4, 8, 50));
  CQPtrList<CQMailComposer> reminders;
  logic().AddReminderMails(reminders);
  // Has to stop the test on failure, because GetHead() below needs an element.
  ASSERT_EQ(reminders.GetCount(), 1);
  EXPECT_STREQ(reminders.GetHead()->from.GetString(), "ann@example.com");
  // The text lists the 9:00 entry alone: the 9:03 one is 13 minutes away, and the one without a
  // time has no start to count from.
  EXPECT_EQ(Utf8(reminders.GetHead()->text), "9:00～10:00\r\nMeeting\r\n\r\n");
}

}  // namespace
}  // namespace schedule_test
