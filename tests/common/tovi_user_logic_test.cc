// The product user logic: settings of a user without any, schedule mail and
// report notices (stored, read back after a reopen, the mobile address
// rule), schedule visibility by access value, report view and top page,
// and the handset id with its unique index.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/value.h"
#include "tests/common/tovi_user_test_support.h"

namespace tovi_user_test {
namespace {

using ToviUserLogicTest = ToviUserTest;

TEST_F(ToviUserLogicTest, AUserWithoutSettingsReadsTheDefaults) {
  DWORD uid = AddUser("Plain", "plain@mobile.test");
  Commit();
  logic_.SetLoginUserID(uid);

  CQScheduleMailConfig schedule;
  // The fields start with values other than the defaults, so the zeros below prove that the call
  // overwrites them and does not merely leave the struct alone.
  schedule.mail_to = 2;
  schedule.remind_time = 10;
  schedule.span = 3;
  logic_.GetScheduleMailSettings(uid, schedule);
  EXPECT_EQ(0, schedule.mail_to);
  EXPECT_EQ(0, schedule.remind_time);
  EXPECT_EQ(0, schedule.span);

  CQReportMailSettings report;
  report.mail_to = report.notify_put = report.notify_modify = 1;
  report.notify_comment = 1;
  // The return value tells "no settings" apart from settings that are stored as zeros; the struct
  // is reset in either case.
  EXPECT_FALSE(logic_.GetReportMailSettings(uid, report));
  EXPECT_EQ(0, report.mail_to);
  EXPECT_EQ(0,
            report.notify_put + report.notify_modify + report.notify_comment);
  EXPECT_FALSE(logic_.GetToReadOnce(uid));

  CQDWordArray ids;
  int myself = 7;
  EXPECT_EQ(300000u, logic_.GetReloadTime());
  // Here -1 means that no choice was stored, which differs from -2, an explicit user list.
  EXPECT_EQ(-1, logic_.GetTopPageUsers(ids, myself));
  EXPECT_EQ(-1, logic_.GetReportViewUsers(uid, ids));
  EXPECT_EQ(0, logic_.GetScheduleAccessGroups(uid, ids));
  EXPECT_EQ(nullptr, logic_.GetUserXID(uid, 0));
  // Reading created nothing.
  EXPECT_EQ(nullptr, logic_.GetUserConfigRecord(uid, 0));
}

TEST_F(ToviUserLogicTest, MailSettingsSurviveAReopenAndFollowTheMobileAddress) {
  DWORD uid = AddUser("Mobile", "m@mobile.test");
  // The member flag is not set, so its 0 below shows the struct's own default making the round
  // trip.
  CQScheduleMailConfig in;
  in.mail_to = 1;
  in.remind_time = 15;
  in.span = 3;
  in.hour = 7;
  in.minute = 30;
  in.second = 0;
  in.memo = 1;
  in.holiday = 1;
  logic_.SetScheduleMailSettings(uid, in);
  CQReportMailSettings report;
  report.mail_to = 1;
  report.notify_put = 1;
  // Deliberately neither 0 nor 1, to show that the flag is normalised when it is stored.
  report.notify_comment = 5;
  logic_.SetReportMailSettings(uid, report);
  Commit();

  CQScheduleMailConfig out;
  logic_.GetScheduleMailSettings(uid, out);
  EXPECT_EQ(1, out.mail_to);
  EXPECT_EQ(15, out.remind_time);
  EXPECT_EQ(3, out.span);
  EXPECT_EQ(7, out.hour);
  EXPECT_EQ(30, out.minute);
  EXPECT_EQ(0, out.second);
  EXPECT_EQ(1, out.memo);
  EXPECT_EQ(0, out.member);
  EXPECT_EQ(1, out.holiday);
  CQReportMailSettings back;
  EXPECT_TRUE(logic_.GetReportMailSettings(uid, back));
  EXPECT_EQ(1, back.mail_to);
  EXPECT_EQ(1, back.notify_put);
  EXPECT_EQ(0, back.notify_modify);
  EXPECT_EQ(1, back.notify_comment);  // stored as 0 or 1

  // Without a mobile address the stored kind 1 reads as 0.
  logic_.SetUserMobileAddress(uid, "");
  Commit();
  logic_.GetScheduleMailSettings(uid, out);
  EXPECT_EQ(0, out.mail_to);
  // Still true, because the settings exist; just the destination falls back to 0.
  EXPECT_TRUE(logic_.GetReportMailSettings(uid, back));
  EXPECT_EQ(0, back.mail_to);
}

TEST_F(ToviUserLogicTest, WritingErrors) {
  DWORD plain = AddUser("Plain");
  Commit();
  // Both structs are shared by the cases through the by-reference lambdas, so a value set in one
  // case is still there in the next. Each case therefore sets its own mail_to.
  CQScheduleMailConfig schedule;
  CQReportMailSettings report;
  struct Case {
    const char* what;
    int code;
    std::function<void()> call;
  };
  // The user has no mobile address, so a destination that includes the mobile is refused with
  // 1002. An unknown user gives 401, except for the access groups, which give 306. The last two
  // cases rely on nobody being logged in during this test.
  const Case cases[] = {
      {"schedule mail to the mobile", 1002,
       [&] {
         schedule.mail_to = 1;
         logic_.SetScheduleMailSettings(plain, schedule);
       }},
      {"schedule mail to both", 1002,
       [&] {
         schedule.mail_to = 2;
         logic_.SetScheduleMailSettings(plain, schedule);
       }},
      {"report mail to the mobile", 1002,
       [&] {
         report.mail_to = 2;
         logic_.SetReportMailSettings(plain, report);
       }},
      {"schedule mail of an unknown user", 401,
       [&] { logic_.SetScheduleMailSettings(999, CQScheduleMailConfig()); }},
      {"report view of an unknown user", 401,
       [&] { logic_.SetReportView(999, 0, CQDWordArray(), 0); }},
      {"access of an unknown user", 306,
       [&] { logic_.SetScheduleAccessGroups(999, 1, CQDWordArray()); }},
      {"top page with nobody logged in", 401,
       [&] { logic_.SetTopPage(0, CQDWordArray(), 1); }},
      {"reload time with nobody logged in", 401,
       [&] { logic_.SetReloadTime(1000); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, ErrorOf(c.call)) << c.what;
    // Whatever a refused call had begun is thrown away, so it can neither affect the next case nor
    // be committed later.
    Discard();
  }
  CQScheduleMailConfig out;
  logic_.GetScheduleMailSettings(plain, out);
  EXPECT_EQ(0, out.mail_to);
}

TEST_F(ToviUserLogicTest, ScheduleVisibilityByAccessValue) {
  DWORD viewer = AddUser("Viewer");
  DWORD mate = AddUser("Mate");
  DWORD other = AddUser("Other");
  DWORD loner = AddUser("Loner");
  // The viewer shares "Team" with mate, other is in "Far" alone, and loner is in no group. Each
  // access value thus gives a different set of visible users.
  DWORD team = AddGroup("Team", {viewer, mate});
  DWORD far = AddGroup("Far", {other});
  Commit();
  struct Case {
    int access;
    std::vector<DWORD> gids;     // stored "ScheduleGIDs"
    std::vector<DWORD> listed;   // what GetScheduleAccessGroups gives
    std::vector<DWORD> visible;  // FilterScheduleUsers of everyone
  };
  // Access 0 sets no limit. Access 1 uses the viewer's own groups and ignores the stored list, so
  // far is stored but team is listed. Access 2 uses the stored list: far shows other, and an empty
  // list leaves the viewer alone. The viewer's own schedule is visible in every case.
  const Case cases[] = {
      {0, {}, {}, {viewer, mate, other, loner}},
      {1, {far}, {team}, {viewer, mate}},
      {2, {far}, {far}, {viewer, other}},
      {2, {}, {}, {viewer}},
  };
  for (const Case& c : cases) {
    CQDWordArray gids;
    for (DWORD gid : c.gids) gids.Add(gid);
    // Each case replaces the stored value and groups of the one before, so the last two cases also
    // show that an empty list removes far.
    logic_.SetScheduleAccessGroups(viewer, c.access, gids);
    Commit();
    CQDWordArray listed;
    EXPECT_EQ(c.access, logic_.GetScheduleAccessGroups(viewer, listed));
    EXPECT_EQ(c.listed, ToVector(listed)) << c.access;

    logic_.SetLoginUserID(viewer);
    // The users are passed newest first, which puts their ids in descending order. The sort check
    // below relies on this to show that filtering does not reorder the list.
    CQDWordArray ids = Ids({loner, other, mate, viewer});
    logic_.FilterScheduleUsers(ids);
    std::vector<DWORD> kept = ToVector(ids);
    for (DWORD uid : {viewer, mate, other, loner}) {
      bool visible =
          std::find(c.visible.begin(), c.visible.end(), uid) != c.visible.end();
      // A viewer id of 0 stands for the logged-in user. The form with an explicit viewer must give
      // the same answer, and so must the filtered list, or a page could show a user whose schedule
      // is then refused.
      EXPECT_EQ(visible, logic_.CanAccessSchedule(uid, 0) != 0)
          << c.access << " " << uid;
      EXPECT_EQ(visible, logic_.CanAccessSchedule(uid, viewer) != 0);
      EXPECT_EQ(visible,
                std::find(kept.begin(), kept.end(), uid) != kept.end());
    }
    // The others keep their order.
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(),
                               [](DWORD a, DWORD b) { return a > b; }));
    // The viewer's own value rules, not the user's: a user with no
    // settings sees every schedule.
    EXPECT_TRUE(logic_.CanAccessSchedule(viewer, loner));
    logic_.SetLoginUserID(0);
  }
}

TEST_F(ToviUserLogicTest, ReportViewAndTopPage) {
  DWORD uid = AddUser("Owner");
  DWORD a = AddUser("A");
  DWORD b = AddUser("B");
  // The list is given as b, a, against the order of creation, so reading it back also checks that
  // the chosen order is kept.
  logic_.SetReportView(uid, -2, Ids({b, a}), 1);
  logic_.SetLoginUserID(uid);
  logic_.SetTopPage(4, CQDWordArray(), 1);
  logic_.SetReloadTime(60000);
  Commit();

  CQDWordArray ids;
  EXPECT_EQ(-2, logic_.GetReportViewUsers(uid, ids));
  EXPECT_EQ(ToVector(Ids({b, a})), ToVector(ids));
  EXPECT_TRUE(logic_.GetToReadOnce(uid));
  int myself = 0;
  // The login is set again after the commit, because the top page and the reload time belong to
  // the logged-in user and take no user id.
  logic_.SetLoginUserID(uid);
  EXPECT_EQ(4, logic_.GetTopPageUsers(ids, myself));
  // The array still held b and a from the report view, so being empty shows that the call clears
  // its output for a group choice.
  EXPECT_TRUE(ids.IsEmpty());
  EXPECT_EQ(1, myself);
  EXPECT_EQ(60000u, logic_.GetReloadTime());

  // A user list keeps "Myself" as it was; a group clears the flag.
  logic_.SetTopPage(-2, Ids({a}), 0);
  // The list is passed along with group 3 on purpose: it must not be stored, as the empty result
  // below confirms.
  logic_.SetReportView(uid, 3, Ids({a}), 0);
  Commit();
  logic_.SetLoginUserID(uid);
  myself = 0;
  EXPECT_EQ(-2, logic_.GetTopPageUsers(ids, myself));
  EXPECT_EQ(ToVector(Ids({a})), ToVector(ids));
  // The flag is read from the record itself, which shows what is stored and not what
  // GetTopPageUsers hands back for a user list.
  CQObject* top =
      logic_.GetLinked(logic_.GetUserConfigRecord(uid, 0), "TopPage", -1);
  EXPECT_EQ(1, logic_.GetLongProperty(top, "Myself", 0));
  EXPECT_EQ(3, logic_.GetReportViewUsers(uid, ids));
  EXPECT_TRUE(ids.IsEmpty());
  EXPECT_FALSE(logic_.GetToReadOnce(uid));
  logic_.SetTopPage(5, CQDWordArray(), 0);
  top = logic_.GetLinked(logic_.GetUserConfigRecord(uid, 0), "TopPage", -1);
  // Clearing removes the property instead of storing 0, so code that reads the record directly
  // must expect it to be missing.
  EXPECT_EQ(nullptr, logic_.GetProperty(top, "Myself"));
}

TEST_F(ToviUserLogicTest, HandsetIdsStayUniqueAndIndexed) {
  DWORD a = AddUser("A");
  DWORD b = AddUser("B");
  logic_.SetUserXID(a, "X1");
  logic_.SetUserXID(b, "Y1");
  Commit();
  EXPECT_EQ(a, logic_.FindUserIDByXID("X1", 0));
  EXPECT_EQ(b, logic_.FindUserIDByXID("Y1", 0));
  // An unknown id and an empty one both give 0, the value for "no user", without an error.
  EXPECT_EQ(0u, logic_.FindUserIDByXID("Z", 0));
  EXPECT_EQ(0u, logic_.FindUserIDByXID("", 0));

  // Another user's id: 401, and neither the user nor the index changes,
  // whether the user had an id before or not.
  DWORD c = AddUser("C");
  // User b already has an id and c has none, so both ways into the check are covered. The state is
  // examined before the commit, which shows that the refusal comes before any change to the user
  // or the index.
  EXPECT_EQ(401, ErrorOf([&] { logic_.SetUserXID(b, "X1"); }));
  EXPECT_EQ(401, ErrorOf([&] { logic_.SetUserXID(c, "X1"); }));
  EXPECT_STREQ("Y1", logic_.GetUserXID(b, 1));
  EXPECT_EQ(nullptr, logic_.GetUserXID(c, 1));
  EXPECT_EQ(a, logic_.FindUserIDByXID("X1", 1));
  EXPECT_EQ(b, logic_.FindUserIDByXID("Y1", 1));
  Commit();

  // The same id again leaves the index alone; a new id moves the key.
  logic_.SetUserXID(a, "X1");
  logic_.SetUserXID(b, "Y2");
  Commit();
  // Two entries remain, X1 and Y2. A count of 3 would mean that Y1 was left behind when b's id
  // changed, and that the old handset still found b.
  EXPECT_EQ(2, logic_.ToMap(logic_.GetXIDIndex(0))->GetCount());
  EXPECT_EQ(0u, logic_.FindUserIDByXID("Y1", 0));
  EXPECT_EQ(b, logic_.FindUserIDByXID("Y2", 0));
  EXPECT_STREQ("Y2", logic_.GetUserXID(b, 0));

  logic_.ClearUserXID(b);
  // Clearing is harmless to repeat and ignores an unknown user, unlike SetUserXID, which raises
  // 306 for one.
  logic_.ClearUserXID(b);    // nothing left to clear
  logic_.ClearUserXID(999);  // no such user
  Commit();
  EXPECT_EQ(nullptr, logic_.GetUserXID(b, 0));
  EXPECT_EQ(0u, logic_.FindUserIDByXID("Y2", 0));
  // The key has to leave the index along with the user's property; otherwise Y2 would count as
  // taken and c could not have it below.
  EXPECT_EQ(1, logic_.ToMap(logic_.GetXIDIndex(0))->GetCount());
  // The freed id can be taken.
  logic_.SetUserXID(c, "Y2");
  EXPECT_EQ(c, logic_.FindUserIDByXID("Y2", 1));

  // A deleted user's handset no longer finds a user.
  logic_.DeleteUser(c);
  Commit();
  EXPECT_EQ(0u, logic_.FindUserIDByXID("Y2", 0));
  EXPECT_EQ(a, logic_.FindUserIDByXID("X1", 0));

  // Null and empty ids are refused with 7, so an id is taken away through ClearUserXID and not by
  // setting an empty one. These codes differ from 401, which means that the id belongs to somebody
  // else.
  EXPECT_EQ(7, ErrorOf([&] { logic_.SetUserXID(a, nullptr); }));
  EXPECT_EQ(7, ErrorOf([&] { logic_.SetUserXID(a, ""); }));
  EXPECT_EQ(306, ErrorOf([&] { logic_.SetUserXID(999, "Q"); }));
}

}  // namespace
}  // namespace tovi_user_test
