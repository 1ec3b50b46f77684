// The logged-in user's schedule records and the keyword test.
#include "tests/apps/schedule/schedule_test_support.h"

namespace schedule_test {
namespace {

using SchedulePersonalTest = ScheduleTest;

// A user who has stored nothing gets FALSE from GetCheckDate and GetCheckMemberIDs and a null view
// name, so a caller must test that pointer before reading it. The last lines show this for Bob
// after the first user's record was committed.
TEST_F(SchedulePersonalTest, CheckViewSurvivesReopenPerUser) {
  CQDate date;
  EXPECT_FALSE(logic().GetCheckDate(date));
  CQDWordArray ids;
  ids.Add(cid_);
  ids.Add(bob_);
  date.Set(2024, 6, 3);
  logic().SetCheck("week", date, ids);
  Commit();
  CQDWordArray read;
  ASSERT_TRUE(logic().GetCheckMemberIDs(read));
  ASSERT_EQ(read.GetCount(), 2);
  EXPECT_EQ(read.GetAt(0), cid_);
  EXPECT_STREQ(logic().GetCheckView(), "week");
  CQDate stored;
  ASSERT_TRUE(logic().GetCheckDate(stored));
  EXPECT_EQ(stored.Compare(date), 0);
  Login(bob_);
  EXPECT_EQ(logic().GetCheckView(), nullptr);
  EXPECT_FALSE(logic().GetCheckMemberIDs(read));
}

TEST_F(SchedulePersonalTest, SendConfigDefaultsToZero) {
  CQScheduleMailConfig config;
  // The 5s are there to be overwritten: GetSendConfig has to write 0 for a property that is not
  // stored, not leave the caller's value.
  config.mail_to = 5;
  config.memo = 5;
  logic().GetSendConfig(config);
  EXPECT_EQ(config.mail_to, 0);
  EXPECT_EQ(config.memo, 0);
  logic().SetLongProperty(logic().GetSend(), "MailTo", 2);
  logic().SetLongProperty(logic().GetSend(), "Member", 1);
  Commit();
  logic().GetSendConfig(config);
  EXPECT_EQ(config.mail_to, 2);
  EXPECT_EQ(config.member, 1);
}

// With names_only 1 the prefix, the subject and the name of member Bob match; 0 adds the memo and
// the name of Cid, who is passed to AddSchedule but is no member. Part of a word is enough
// ("helmet" finds "helmets"), and an empty word matches.
TEST_F(SchedulePersonalTest, KeywordTest) {
  CQScheduleData data;
  Fill(data, 2, -1, -1, -1, -1, {bob_});
  data.subject_prefix = "[Visit]";
  data.subject = "Site tour";
  data.memo = "helmets";
  DWORD id = logic().AddSchedule(data, cid_, nullptr);
  Commit();
  CQObject* entry = logic().FindScheduleById(id, 0);
  struct Case {
    const char* word;
    int names_only;
    bool match;
  } cases[] = {
      {"", 1, true},        {"Visit", 1, true},  {"tour", 1, true},
      {"Bob", 1, true},     {"Cid", 1, false},   {"Cid", 0, true},
      {"helmet", 1, false}, {"helmet", 0, true}, {"Ann", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logic().MatchScheduleWords(entry, c.word, c.names_only) != 0,
              c.match)
        << c.word << " " << c.names_only;
  }
}

}  // namespace
}  // namespace schedule_test
