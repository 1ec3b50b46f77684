// Tentative entries: a candidate set is added with one entry per candidate,
// reshaped by a change, fixed to one candidate, and left by an entry made
// plain; the right to see an entry guards every change of it.
#include <functional>
#include <vector>

#include "tests/apps/schedule/schedule_test_support.h"

namespace schedule_test {
namespace {

using Ids = std::vector<DWORD>;

// Builds candidate sets and reads single properties of stored entries. The readers look the entry
// up by id on each call, so after a Commit or Discard they show the current state and not a kept
// pointer.
class ScheduleTentativeTest : public ScheduleTest {
 protected:
  // Tentative data of Ann and Bob with candidates on the given May days
  // at 10:00-11:00.
  void FillTentative(CQScheduleData& data, std::vector<int> days) {
    // Without days the entry still gets 1 May as its date, so a test of an empty candidate list
    // fails for the missing candidates and not for a bad date.
    Fill(data, days.empty() ? 1 : days[0], 10, 0, 11, 0, {ann_, bob_});
    data.reserve = 1;
    for (int day : days) {
      auto* candidate = new CQScheduleCandidate();
      candidate->date.Set(2024, 5, day);
      candidate->hour = 10;
      candidate->minute = 0;
      candidate->end_hour = 11;
      candidate->end_minute = 0;
      data.candidates.AddTail(candidate);
    }
  }
  // The ids of the set added on those days.
  Ids AddSet(std::vector<int> days) {
    // AddTentativeSchedule writes the id of each new entry into its candidate in `data`, and these
    // are the ids returned. Nothing is committed here; the caller does that.
    CQScheduleData data;
    FillTentative(data, days);
    logic().AddTentativeSchedule(data, 0, nullptr);
    return CandidateIds(data);
  }
  // Collects the ids in list order, so ids[i] belongs to the i-th day given to FillTentative.
  static Ids CandidateIds(const CQScheduleData& data) {
    Ids ids;
    for (CQPosition pos = data.candidates.GetHeadPosition(); pos != nullptr;) {
      ids.push_back(data.candidates.GetNext(pos)->sid);
    }
    return ids;
  }
  // Reads the set as the entry itself records it, in its "Candidates" link. A plain entry gives an
  // empty result.
  Ids Stored(DWORD id) {
    CQDWordArray values;
    logic().GetDWordArray(
        logic().GetLinked(logic().FindScheduleById(id, 0), "Candidates", -1),
        values);
    Ids ids;
    for (int i = 0; i < values.GetCount(); ++i) ids.push_back(values.GetAt(i));
    return ids;
  }
  bool Exists(DWORD id) { return logic().FindScheduleById(id, 0) != nullptr; }
  // A missing "Reserve" property reads as 0, the same as a stored 0; both mean the entry is not
  // tentative.
  int Reserve(DWORD id) {
    return logic().GetLongProperty(logic().FindScheduleById(id, 0), "Reserve",
                                   0);
  }
  // The date is dereferenced unchecked, so the entry has to exist; tests that may have lost it
  // assert Exists first.
  int DayOf(DWORD id) {
    return logic()
        .GetDateProperty(logic().FindScheduleById(id, 0), "Date")
        ->day;
  }
};

TEST_F(ScheduleTentativeTest, ThreeCandidatesShareOneSet) {
  CQScheduleData data;
  FillTentative(data, {7, 8, 9});
  DWORD first = logic().AddTentativeSchedule(data, 0, nullptr);
  Commit();
  Ids ids = CandidateIds(data);
  ASSERT_EQ(ids.size(), 3u);
  // The two results differ: the return value is the first entry of the set, while data.sid is left
  // at the last one written.
  EXPECT_EQ(first, ids[0]);
  EXPECT_EQ(data.sid, ids[2]);
  for (int i = 0; i < 3; ++i) {
    // Each entry lists the whole set, itself included, so the set can be reached from any of its
    // entries.
    EXPECT_EQ(Stored(ids[i]), ids) << i;
    EXPECT_EQ(Reserve(ids[i]), 1) << i;
    EXPECT_EQ(DayOf(ids[i]), 7 + i) << i;
    EXPECT_EQ(IndexIds(bob_, "TimeIndex", TimeKey(7 + i, 10, 0)), Ids{ids[i]});
  }
  struct Case {
    const char* name;
    bool members, candidates;
    int error;
  } cases[] = {{"no members", false, true, kErrArgMissing},
               {"no candidates", true, false, kErrNoObject}};
  for (const Case& c : cases) {
    CQScheduleData bad;
    FillTentative(bad, c.candidates ? std::vector<int>{7} : std::vector<int>{});
    if (!c.members) bad.member_ids.RemoveAll();
    EXPECT_EQ(ErrorOf([&] { logic().AddTentativeSchedule(bad, 0, nullptr); }),
              c.error)
        << c.name;
    // Drops whatever the refused add had begun, so the next row starts from the committed set.
    Discard();
  }
}

// Fixing one candidate deletes its siblings, clears its Reserve and its candidate list, and moves
// it to the date and time given. That time need not be one of the candidates: the second row fixes
// the entry of 8 May at 14:00 on the 20th.
TEST_F(ScheduleTentativeTest, FixingTheMiddleCandidate) {
  struct Case {
    const char* name;
    int day, hour;  // the date and start fixed
    int stored_day;
  } cases[] = {{"its own date", 8, 10, 8}, {"another date", 20, 14, 20}};
  for (const Case& c : cases) {
    Ids ids = AddSet({7, 8, 9});
    Commit();
    logic().FixSchedule(ids[1], 2024, 5, c.day, c.hour, 0, c.hour + 1, 0);
    Commit();
    EXPECT_FALSE(Exists(ids[0])) << c.name;
    EXPECT_FALSE(Exists(ids[2])) << c.name;
    ASSERT_TRUE(Exists(ids[1])) << c.name;
    EXPECT_EQ(Reserve(ids[1]), 0) << c.name;
    EXPECT_TRUE(Stored(ids[1]).empty()) << c.name;
    EXPECT_EQ(DayOf(ids[1]), c.stored_day) << c.name;
    EXPECT_EQ(IndexIds(ann_, "TimeIndex", TimeKey(c.day, c.hour, 0)),
              Ids{ids[1]})
        << c.name;
    // Only the days of the deleted siblings are checked. The 8th is left out because the entry
    // fixed in the first row stays there while the second row runs.
    for (int day : {7, 9}) {
      EXPECT_TRUE(IndexIds(ann_, "TimeIndex", TimeKey(day, 10, 0)).empty())
          << c.name;
    }
  }
  // An entry that is no longer tentative stays as it is.
  Ids ids = AddSet({7});
  // Even a set of one is tentative until it is fixed. The second call then finds a plain entry and
  // returns without an error or a change, so the day stays 7; an unknown id, in contrast, is an
  // error.
  logic().FixSchedule(ids[0], 2024, 5, 7, 10, 0, 11, 0);
  Commit();
  logic().FixSchedule(ids[0], 2024, 5, 30, 8, 0, 9, 0);
  Commit();
  EXPECT_EQ(DayOf(ids[0]), 7);
  EXPECT_EQ(ErrorOf([&] { logic().FixSchedule(9999, 2024, 5, 1, 1, 0, 2, 0); }),
            kErrRecordMissing);
}

// A changed set reuses its entries in order. From three to two, the first two ids move to 11 and
// 12 May and the third entry is deleted; from two to three, both ids are kept and one new entry is
// added for the 13th.
TEST_F(ScheduleTentativeTest, ChangingTheSet) {
  struct Case {
    const char* name;
    std::vector<int> before, after;
  } cases[] = {{"three into two", {1, 2, 3}, {11, 12}},
               {"two into three", {1, 2}, {11, 12, 13}}};
  for (const Case& c : cases) {
    Ids ids = AddSet(c.before);
    Commit();
    CQScheduleData data;
    FillTentative(data, c.after);
    data.sid = ids[0];
    logic().ModifySchedule(data, 0, nullptr, 0);
    Commit();
    Ids now = CandidateIds(data);
    ASSERT_EQ(now.size(), c.after.size()) << c.name;
    for (size_t i = 0; i < now.size(); ++i) {
      // When the set has grown, the ids past the old size are new and have no earlier id to
      // compare with.
      if (i < ids.size()) {
        EXPECT_EQ(now[i], ids[i]) << c.name;  // reused in order
      }
      EXPECT_EQ(DayOf(now[i]), c.after[i]) << c.name;
      EXPECT_EQ(Stored(now[i]), now) << c.name;
    }
    // Runs only for a set that shrank: with two entries now and three before it checks index 2,
    // and with three now and two before it does nothing.
    for (size_t i = now.size(); i < ids.size(); ++i) {
      EXPECT_FALSE(Exists(ids[i])) << c.name;
    }
  }
}

TEST_F(ScheduleTentativeTest, PlainEntryMadeTentativeLeavesNoOriginal) {
  DWORD plain = Add(5, 10, 0, 11, 0, {ann_, bob_});
  Commit();
  CQScheduleData data;
  FillTentative(data, {6, 7});
  data.sid = plain;
  logic().ModifySchedule(data, 0, nullptr, 0);
  Commit();
  Ids now = CandidateIds(data);
  // The plain entry is not copied and deleted; it becomes the first candidate under its old id and
  // moves from 5 to 6 May. Its old key has to vanish from the member index and from the root index
  // alike.
  EXPECT_EQ(now[0], plain);
  EXPECT_EQ(Stored(plain), now);
  EXPECT_EQ(DayOf(plain), 6);
  EXPECT_TRUE(IndexIds(ann_, "TimeIndex", TimeKey(5, 10, 0)).empty());
  EXPECT_TRUE(RootIds(TimeKey(5, 10, 0)).empty());
}

TEST_F(ScheduleTentativeTest, TentativeEntryMadePlainLeavesItsSet) {
  Ids ids = AddSet({1, 2, 3});
  Commit();
  CQScheduleData data;
  Fill(data, 2, 10, 0, 11, 0, {ann_, bob_});
  data.sid = ids[1];
  logic().ModifySchedule(data, 0, nullptr, 0);
  Commit();
  EXPECT_EQ(Reserve(ids[1]), 0);
  EXPECT_TRUE(Stored(ids[1]).empty());
  // Leaving the set also rewrites the siblings: the list of ids[0] shrinks from three ids to the
  // two that are still tentative.
  EXPECT_EQ(Stored(ids[0]), (Ids{ids[0], ids[2]}));
  // Deleting the rest of the set no longer takes the plain entry along.
  logic().DeleteSchedule(ids[0], nullptr, 2);
  Commit();
  // The delete with 2 follows the stored set of ids[0] and so takes ids[2] with it. Had ids[1]
  // still been listed there, it would be gone too.
  EXPECT_FALSE(Exists(ids[2]));
  EXPECT_TRUE(Exists(ids[1]));
}

TEST_F(ScheduleTentativeTest, CandidateOperations) {
  Ids ids = AddSet({1, 2, 3});
  Commit();
  // This takes ids[2] out of the list held by ids[0] but does not delete its entry, which
  // LoadCandidate can still read further down.
  logic().RemoveCandidate(ids[0], ids[2]);
  Commit();
  EXPECT_EQ(Stored(ids[0]), (Ids{ids[0], ids[1]}));
  EXPECT_EQ(ErrorOf([&] { logic().RemoveCandidate(9999, ids[0]); }),
            kErrRecordMissing);
  Discard();
  CQScheduleCandidate candidate;
  candidate.sid = ids[2];
  ASSERT_TRUE(logic().LoadCandidate(candidate, 0));
  EXPECT_EQ(candidate.date.day, 3);
  EXPECT_EQ(candidate.hour, 10);
  EXPECT_EQ(candidate.end_hour, 11);
  logic().DeleteSchedule(ids[2], nullptr, 0);
  Commit();
  CQScheduleCandidate gone;
  gone.sid = ids[2];
  EXPECT_FALSE(logic().LoadCandidate(gone, 0));
  // For a deleted entry LoadCandidate returns false and the candidate shows day 0 and hour -1, the
  // marks of no date and no time.
  EXPECT_EQ(gone.date.day, 0);
  EXPECT_EQ(gone.hour, -1);
}

// A private entry of Bob's: Cid, who may not see it, can neither change,
// delete, leave nor fix it; Bob can.
TEST_F(ScheduleTentativeTest, ChangesNeedTheRightToSeeTheEntry) {
  Login(bob_);
  CQScheduleData data;
  FillTentative(data, {7, 8});
  // FillTentative has put Ann and Bob on the entry. The list is emptied and Bob added alone, so
  // that Cid is neither a member nor the creator.
  data.member_ids.RemoveAll();
  data.member_ids.Add(bob_);
  data.closed = 1;
  logic().AddTentativeSchedule(data, 0, nullptr);
  Ids ids = CandidateIds(data);
  Commit();
  Login(cid_);
  CQScheduleData change;
  FillTentative(change, {9});
  change.sid = ids[0];
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"change", [&] { logic().ModifySchedule(change, 0, nullptr, 0); }},
      {"delete", [&] { logic().DeleteSchedule(ids[0], nullptr, 2); }},
      {"leave", [&] { logic().LeaveSchedule(ids[0], nullptr, 0); }},
      {"fix", [&] { logic().FixSchedule(ids[0], 2024, 5, 7, 10, 0, 11, 0); }},
  };
  for (const auto& c : cases) {
    // The refusal uses the same error as an id that does not exist, so the caller cannot tell a
    // hidden entry from a missing one.
    EXPECT_EQ(ErrorOf(c.call), kErrRecordMissing) << c.name;
    Discard();
    // The lookup behind Stored is not subject to the right to see the entry, so the state can be
    // checked while Cid is still logged in.
    EXPECT_EQ(Stored(ids[0]), ids) << c.name;
    EXPECT_EQ(Reserve(ids[1]), 1) << c.name;
  }
  Login(bob_);
  // The very call refused to Cid succeeds for Bob, which shows that the refusals depended on the
  // user and not on the arguments.
  logic().FixSchedule(ids[0], 2024, 5, 7, 10, 0, 11, 0);
  Commit();
  EXPECT_EQ(Reserve(ids[0]), 0);
  EXPECT_FALSE(Exists(ids[1]));
}

}  // namespace
}  // namespace schedule_test
