// The product logic base: the users through the user logic, the logics of
// the other applications and the operations that their owners answer,
// change stamps, mail destinations and time spans.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/date.h"
#include "base/value.h"
#include "tests/common/applogic_test_support.h"

namespace applogic_test {
namespace {

using ForwardTest = AppLogicTest;

// Exercises the logic base through a project logic and a site logic that work beside the user
// logic. Calls on project() about users, holidays or the mail server are passed to the logic that
// owns the answer, and error 7 reports a call that none can answer, or a logic built without a
// system. Tests log in through users() and read the effect through project(), so the login has to
// come before calls that need a user.
TEST_F(ForwardTest, NullSystemRaises7) {
  EXPECT_EQ(7, ErrorOf([] { TestProjectLogic logic(nullptr); }));
}

TEST_F(ForwardTest, UsersComeFromTheUserLogic) {
  DWORD boss = AddUser("Boss", "boss@mail.test");
  DWORD worker = AddUser("Worker", "worker@mail.test");
  CQUserData data;
  ASSERT_TRUE(users().GetUserData(worker, 0, data));
  // Makes Boss the superior of Worker. The change takes effect when the data is handed to
  // ModifyUser.
  data.spuid = boss;
  users().ModifyUser(data);

  // Without a login the plain getters answer 0 or null, and only the Require form raises an error,
  // 303.
  EXPECT_EQ(0u, project().GetLoginUserID());
  EXPECT_EQ(303, ErrorOf([&] { project().RequireLoginUserID(); }));
  EXPECT_EQ(nullptr, project().GetLoginUserEMail(0));

  users().SetLoginUserID(worker);
  EXPECT_EQ(worker, project().RequireLoginUserID());
  EXPECT_STREQ("worker@mail.test", project().GetLoginUserEMail(0));
  EXPECT_STREQ("Boss", project().GetUserName(boss, 0));
  // The second argument is the superior of the first. IsStaff asks the reverse, whether the second
  // works under the first.
  EXPECT_TRUE(project().IsSuperior(worker, boss, 0));
  EXPECT_FALSE(project().IsSuperior(boss, worker, 0));
  EXPECT_TRUE(project().IsStaff(boss, worker, 0, 0));
}

TEST_F(ForwardTest, PersonalRecordsOfTheLoggedInUser) {
  // With nobody logged in there is no owner for the record, so even the create flag 1 yields null.
  EXPECT_EQ(nullptr, project().GetLoginUserPersonalRecord("TopPage", 1, 2));
  users().SetLoginUserID(AddUser("A", "a@mail.test"));
  // A 0 only looks the record up and a 1 creates it. The last check gets the same object back, not
  // a copy.
  EXPECT_EQ(nullptr, project().GetLoginUserPersonalRecord("TopPage", 0, 2));
  CQObject* made = project().GetLoginUserPersonalRecord("TopPage", 1, 2);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(made, project().GetLoginUserPersonalRecord("TopPage", 0, 2));
}

TEST_F(ForwardTest, AnyLogicReachesTheOwnersAnswer) {
  CQDate sunday;
  sunday.Set(2024, 6, 2);
  CQDate monday;
  monday.Set(2024, 6, 3);
  EXPECT_EQ(2, project().GetCustomNo());
  EXPECT_TRUE(project().IsHoliday(sunday, 0));
  EXPECT_FALSE(project().IsHoliday(monday, 0));
  CQSMTPServerInfo info;
  // Set on the site logic and read back through project(), which shows that the call reaches the
  // owner.
  site().smtp.SetHost("127.0.0.1");
  EXPECT_EQ(1, project().GetSMTPServer(info, 0));
  EXPECT_STREQ("127.0.0.1", info.GetHost());
  EXPECT_EQ(&site(), project().GetSystemLogic());
  EXPECT_EQ(&project(), site().GetProjectLogic());
}

TEST_F(ForwardTest, Error7ForWhatNoLogicAnswers) {
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // Each call is wrapped so that the loop can catch its error and name the failing row.
  const Case cases[] = {
      // No application "Report", "Schedule" or "Memo" is registered.
      {"report logic", [&] { site().HasProjectWorks(1, 0, 0); }},
      {"schedule logic", [&] { site().GetScheduleLogic(); }},
      {"memo logic", [&] { site().GetMemoLogic(); }},
      // The owner does not override: it would call itself.
      {"own forward", [&] { project().GetProjectCount(0); }},
      {"forward to a non-answering owner",
       [&] { site().GetProjectShortName(1, 0); }},
      {"forward back to itself", [&] { site().GetProductName(); }},
  };
  // A forward that ends at the asking logic must stop with an error, or it would recurse until the
  // stack runs out.
  for (const Case& c : cases) EXPECT_EQ(7, ErrorOf(c.call)) << c.what;
}

TEST_F(ForwardTest, AdministratorOnlyFromTheGate) {
  EXPECT_FALSE(project().IsAdmin());
  // A request argument of that name claims nothing.
  CQValue forged;
  forged.SetLong(1);
  system_.SetRequestArg("_IsAdmin", forged);
  EXPECT_FALSE(project().IsAdmin());
  // The flag on the system decides, and it is read at each call: the same logic object answers
  // differently from here on.
  system_.admin = 1;
  EXPECT_TRUE(project().IsAdmin());
}

TEST_F(ForwardTest, StampsTakeTheLoggedInUserAndTheRunsTime) {
  DWORD uid = AddUser("A", "a@mail.test");
  users().SetLoginUserID(uid);
  // Fixes the run's time so that the stamp can be compared exactly.
  system_.SetStartTime(1718000000);
  CQObject* record = project().GetLoginUserPersonalRecord("Rec", 1, 2);

  // User 0 and a null time stand for the logged-in user and the start of the run.
  project().SetCreateStamp(record, 0, nullptr);
  EXPECT_EQ(uid, project().GetDWordProperty(record, "CUID", 0));
  const CQDateTime* created = project().GetDateTimeProperty(record, "CDT");
  ASSERT_NE(nullptr, created);
  CQDateTime start(system_.GetStartTime());
  EXPECT_EQ(0, created->Compare(start));
  // Creating sets no modifier, so a record that was never changed can be told apart.
  EXPECT_EQ(nullptr, project().GetProperty(record, "MUID"));

  CQDateTime when;
  when.Set(2020, 1, 2);
  when.hour = 3;
  when.minute = 4;
  when.second = 5;
  // Values that are given win over the login and the clock, and the creator's stamp stays as it
  // was.
  project().SetModifyStamp(record, 77, &when);
  EXPECT_EQ(77u, project().GetDWordProperty(record, "MUID", 0));
  EXPECT_EQ(0, project().GetDateTimeProperty(record, "MDT")->Compare(when));
  EXPECT_EQ(uid, project().GetDWordProperty(record, "CUID", 0));
}

// Kind 0 asks for the e-mail address, 1 for the mobile one and 2 for both, joined by a comma only
// when both exist. Other kinds and unknown users give an empty text.
TEST_F(ForwardTest, UserMailTo) {
  DWORD both = AddUser("Both", "both@mail.test", "both@mobile.test");
  DWORD mail_only = AddUser("Mail", "mail@mail.test");
  DWORD mobile_only = AddUser("Mobile", "mobile@mail.test", "m@mobile.test");
  // A user without an e-mail address (the record as an import left it).
  project().DeleteProperty(users().FindUserRecord(mobile_only, 1), "EMail");
  struct Case {
    DWORD uid;
    int kind;
    const char* want;
  } cases[] = {
      {both, 0, "both@mail.test"},
      {both, 1, "both@mobile.test"},
      {both, 2, "both@mail.test,both@mobile.test"},
      {both, 3, ""},
      {both, -1, ""},
      {mail_only, 1, ""},
      {mail_only, 2, "mail@mail.test"},
      {mobile_only, 0, ""},
      {mobile_only, 2, "m@mobile.test"},
      {9999, 2, ""},
  };
  for (const Case& c : cases) {
    // The old text shows that the output is cleared even when there is no address to write.
    CQString out("stale");
    project().GetUserMailTo(c.uid, c.kind, out, 0);
    EXPECT_STREQ(c.want, out.GetString()) << c.uid << " kind " << c.kind;
  }
}

TEST_F(ForwardTest, FormatTimeRange) {
  // A negative start hour gives an empty text, a negative end hour the start alone, and negative
  // minutes count as 0: 0:-7 becomes "0:00". The literals are split because a hex escape takes in
  // the digits that follow it, so "\x60" and "17:30" must not touch.
  struct Case {
    int h1, m1, h2, m2;
    const char* want;
  } cases[] = {
      {9, 0, 17, 30,
       "9:00\x81\x60"
       "17:30"},
      {9, -1, -1, 0, "9:00"},
      {-1, 0, 17, 0, ""},
      {0, 5, 0, -7,
       "0:05\x81\x60"
       "0:00"},
      {23, 59, 24, 0,
       "23:59\x81\x60"
       "24:00"},
  };
  for (const Case& c : cases) {
    CQString out("stale");
    project().FormatTimeRange(c.h1, c.m1, c.h2, c.m2, out);
    EXPECT_EQ(std::string(c.want), out.GetString())
        << c.h1 << ":" << c.m1 << " " << c.h2 << ":" << c.m2;
  }
}

}  // namespace
}  // namespace applogic_test
