// Schedule entries: changes that move an entry, series and candidate-set
// deletion by scope, leaving, visibility, day lists with overlap levels,
// and the product logic base's forwarders.
#include <vector>

#include "tests/apps/schedule/schedule_test_support.h"

namespace schedule_test {
namespace {

// Stores schedule entries through the logic under test, changes, leaves or deletes them, and then
// reads the result back from the root index, the members' indexes and the entries' own properties.
// Linked sets are built by hand: the entries are added first and tied together afterwards by the
// ids they got. Most cases commit between steps, so that the checks see stored state, and discard
// after a refused change that must not be kept. The later cases cover who may read an entry and
// how a day's list is ordered and levelled, and the last one runs the product base's forwarders
// with no application behind them.
class ScheduleEntryTest : public ScheduleTest {
 protected:
  // Three linked occurrences of a daily series on May 1-3.
  std::vector<DWORD> AddSeries(std::initializer_list<DWORD> members) {
    // The links need ids that exist only once all three entries are stored, hence one loop to add
    // and a second to link.
    std::vector<DWORD> ids;
    for (int day = 1; day <= 3; ++day) {
      CQScheduleData data;
      Fill(data, day, -1, -1, -1, -1, members);
      // Each occurrence carries the range of the whole series, May 1-3, so a deletion that
      // shortens the series shows in repeat_end of an entry that stays.
      data.repeat = 1;
      data.repeat_begin.Set(2024, 5, 1);
      data.repeat_end.Set(2024, 5, 3);
      ids.push_back(logic().AddSchedule(data, 0, nullptr));
    }
    for (int i = 0; i < 3; ++i) {
      CQObject* entry = logic().FindScheduleById(ids[i], 1);
      // The first occurrence gets no PrevID and the last no NextID; Link() reads such a missing
      // link as 0.
      if (i > 0) logic().SetDWordProperty(entry, "PrevID", ids[i - 1]);
      if (i < 2) logic().SetDWordProperty(entry, "NextID", ids[i + 1]);
    }
    return ids;
  }
  // A tentative entry with candidates on May 1-3.
  std::vector<DWORD> AddCandidates() {
    std::vector<DWORD> ids;
    for (int day = 1; day <= 3; ++day) {
      CQScheduleData data;
      Fill(data, day, 10, 0, 11, 0, {ann_, bob_});
      data.reserve = 1;
      ids.push_back(logic().AddSchedule(data, 0, nullptr));
    }
    // Each entry's candidate list names the whole set, its own id included, so every list starts
    // with three ids.
    CQDWordArray all;
    for (DWORD id : ids) all.Add(id);
    for (DWORD id : ids) {
      logic().SetDWordArray(
          logic().GetCandidates(logic().FindScheduleById(id, 1)), all);
    }
    return ids;
  }
  bool Exists(DWORD id) { return logic().FindScheduleById(id, 0) != nullptr; }
  // Gives 0 when the property is missing, which the cases read as "no neighbour". The id must be
  // that of a stored entry, because the lookup result is passed on unchecked.
  DWORD Link(DWORD id, const char* name) {
    return logic().GetDWordProperty(logic().FindScheduleById(id, 0), name, 0);
  }
};

TEST_F(ScheduleEntryTest, ChangeMovesTheEntryInEveryIndex) {
  CQScheduleData data;
  Fill(data, 3, 9, 0, 10, 0, {ann_, bob_});
  DWORD id = logic().AddSchedule(data, 0, nullptr);
  Commit();
  CQScheduleData changed;
  // The change moves the entry from 9:00 on the 3rd to all day on the 4th and turns {Ann, Bob}
  // into {Bob, Cid}, so one call covers a removed, a kept and an added member.
  Fill(changed, 4, -1, -1, -1, -1, {bob_, cid_});
  changed.sid = id;
  logic().ModifySchedule(changed, 0, nullptr, 0);
  Commit();
  EXPECT_TRUE(RootIds(TimeKey(3, 9, 0)).empty());
  // The root index files an all-day entry under 0:00 of its day. In a member's indexes a timed
  // entry is found in TimeIndex and an all-day one in DateIndex, so the move also crosses from one
  // to the other.
  EXPECT_EQ(RootIds(TimeKey(4, 0, 0)), std::vector<DWORD>{id});
  EXPECT_TRUE(IndexIds(ann_, "TimeIndex", TimeKey(3, 9, 0)).empty());
  EXPECT_TRUE(IndexIds(bob_, "TimeIndex", TimeKey(3, 9, 0)).empty());
  // Ann left with the change, so she must be missing under the new day as well as the old one.
  EXPECT_TRUE(IndexIds(ann_, "DateIndex", DayKey(4)).empty());
  for (DWORD uid : {bob_, cid_}) {
    EXPECT_EQ(IndexIds(uid, "DateIndex", DayKey(4)), std::vector<DWORD>{id});
  }
  CQScheduleData missing;
  Fill(missing, 4, -1, -1, -1, -1, {ann_});
  missing.sid = 9999;
  EXPECT_EQ(ErrorOf([&] { logic().ModifySchedule(missing, 0, nullptr, 0); }),
            403);
}

TEST_F(ScheduleEntryTest, MembersAreUniqueUsers) {
  // Repeated ids collapse to their first appearance: Bob, Ann, Bob, Ann is stored as Bob, Ann, and
  // the index below holds the entry once.
  DWORD id = Add(3, -1, -1, -1, -1, {bob_, ann_, bob_, ann_});
  Commit();
  CQScheduleData data;
  data.sid = id;
  ASSERT_TRUE(logic().GetScheduleData(data, 0, 0));
  EXPECT_EQ(data.member_ids.GetCount(), 2);
  EXPECT_EQ(data.member_ids.GetAt(0), bob_);
  EXPECT_EQ(data.member_ids.GetAt(1), ann_);
  EXPECT_EQ(IndexIds(bob_, "DateIndex", DayKey(3)), std::vector<DWORD>{id});

  CQScheduleData stranger;
  Fill(stranger, 4, -1, -1, -1, -1, {ann_, 9999});
  EXPECT_EQ(ErrorOf([&] { logic().AddSchedule(stranger, 0, nullptr); }),
            kErrUserMissing);
  // The error text is the id that matches no user, not the whole member list.
  EXPECT_STREQ(g_Error.GetMessage().GetString(), "9999");
  // Drops whatever the refused call did, so that the Commit below stores only the direct edit of
  // the entry.
  Discard();
  // A member stored already may stay when the entry changes (a user deleted
  // since), but may not be added.
  CQObject* entry = logic().FindScheduleById(id, 1);
  // The index pairs are taken out while the entry still lists Bob and put back under the new list;
  // in the other order Bob's index could keep a pair for an entry that no longer names him.
  logic().RemoveFromIndexes(entry);
  CQDWordArray stored;
  stored.Add(ann_);
  stored.Add(9998);
  logic().SetDWordArray(logic().GetMemberIDs(entry), stored);
  logic().AddToIndexes(entry, 0);
  Commit();
  CQScheduleData change;
  Fill(change, 3, -1, -1, -1, -1, {ann_, 9998});
  change.sid = id;
  change.subject = "Kept";
  EXPECT_EQ(ErrorOf([&] { logic().ModifySchedule(change, 0, nullptr, 0); }), 0);
  Commit();
  // The list is now Ann, 9998 and 9997. 9998 passes because it is stored already, so 9997 alone
  // causes the error.
  change.member_ids.Add(9997);
  EXPECT_EQ(ErrorOf([&] { logic().ModifySchedule(change, 0, nullptr, 0); }),
            kErrUserMissing);
}

TEST_F(ScheduleEntryTest, DiffMembers) {
  DWORD id = Add(3, -1, -1, -1, -1, {ann_, bob_});
  CQScheduleData data;
  Fill(data, 3, -1, -1, -1, -1, {bob_, cid_});
  CQDWordArray added, kept, removed;
  // Stored {Ann, Bob} against new {Bob, Cid} gives added Cid, kept Bob, removed Ann.
  logic().DiffMembers(logic().FindScheduleById(id, 1), data, added, kept,
                      removed);
  ASSERT_EQ(added.GetCount(), 1);
  EXPECT_EQ(added.GetAt(0), cid_);
  ASSERT_EQ(kept.GetCount(), 1);
  EXPECT_EQ(kept.GetAt(0), bob_);
  ASSERT_EQ(removed.GetCount(), 1);
  EXPECT_EQ(removed.GetAt(0), ann_);
}

TEST_F(ScheduleEntryTest, DeletingASeriesOccurrenceByScope) {
  // The middle occurrence, May 2, is the one deleted. Scope 0 takes it alone and leaves the range
  // ending on the 3rd; scope 1 takes it and the later ones, so the range ends on the 1st; scope 2
  // takes the whole series, and first_end is then not looked at.
  struct Case {
    int scope;
    bool first, third;  // which neighbours stay
    int first_end;      // the day the first occurrence's range ends
  } cases[] = {{0, true, true, 3}, {1, true, false, 1}, {2, false, false, 0}};
  for (const Case& c : cases) {
    std::vector<DWORD> ids = AddSeries({ann_});
    Commit();
    logic().DeleteSchedule(ids[1], nullptr, c.scope);
    Commit();
    EXPECT_FALSE(Exists(ids[1])) << c.scope;
    EXPECT_EQ(Exists(ids[0]), c.first) << c.scope;
    EXPECT_EQ(Exists(ids[2]), c.third) << c.scope;
    // Only the 2nd can be checked for emptiness: survivors of earlier rounds stay on the 1st and
    // 3rd, as each round adds a new series on the same days.
    EXPECT_TRUE(IndexIds(ann_, "DateIndex", DayKey(2)).empty()) << c.scope;
    if (c.first) {
      // With scope 0 the neighbours are joined across the gap, first to third and back; with scope
      // 1 the first becomes the end of the series and its link reads 0.
      EXPECT_EQ(Link(ids[0], "NextID"), c.third ? ids[2] : 0u) << c.scope;
      CQScheduleData first;
      first.sid = ids[0];
      ASSERT_TRUE(logic().GetScheduleData(first, 0, 0));
      EXPECT_EQ(first.repeat_end.day, c.first_end) << c.scope;
    }
    if (c.third) {
      EXPECT_EQ(Link(ids[2], "PrevID"), ids[0]) << c.scope;
    }
  }
  logic().DeleteSchedule(9999, nullptr, 0);  // unknown ids are no error
}

TEST_F(ScheduleEntryTest, DeletingACandidateByScope) {
  std::vector<DWORD> ids = AddCandidates();
  Commit();
  // Scope 0 removes one candidate and also strikes its id from the lists of the others, which
  // shrink from three ids to two.
  logic().DeleteSchedule(ids[0], nullptr, 0);
  Commit();
  EXPECT_FALSE(Exists(ids[0]));
  for (DWORD id : {ids[1], ids[2]}) {
    CQDWordArray left;
    logic().GetDWordArray(
        logic().GetCandidates(logic().FindScheduleById(id, 0)), left);
    ASSERT_EQ(left.GetCount(), 2);
    EXPECT_EQ(left.Find(ids[0]), -1);
  }
  // A second set on the same days as the two entries left over. Deleting with scope 2 must follow
  // the candidate list and not the dates, so ids[1] of the first set survives.
  std::vector<DWORD> set = AddCandidates();
  Commit();
  logic().DeleteSchedule(set[1], nullptr, 2);
  Commit();
  for (DWORD id : set) EXPECT_FALSE(Exists(id));
  EXPECT_TRUE(Exists(ids[1]));
}

TEST_F(ScheduleEntryTest, LeavingASeriesFromAnOccurrenceOn) {
  std::vector<DWORD> ids = AddSeries({ann_, bob_});
  Commit();
  // No user is passed; the checks below show that it is Ann who leaves. From the 2nd on the member
  // list differs from that of the 1st, so the series is cut between them while the 2nd and 3rd
  // stay linked.
  logic().LeaveSchedule(ids[1], nullptr, 1);
  Commit();
  EXPECT_EQ(Link(ids[0], "NextID"), 0u);
  EXPECT_EQ(Link(ids[1], "PrevID"), 0u);
  EXPECT_EQ(Link(ids[1], "NextID"), ids[2]);
  CQScheduleData data;
  for (int i = 0; i < 3; ++i) {
    data.sid = ids[i];
    // The same data object serves all rounds, so it is emptied lest ids from the previous round
    // satisfy Find().
    data.member_ids.RemoveAll();
    ASSERT_TRUE(logic().GetScheduleData(data, 0, 0));
    EXPECT_EQ(data.member_ids.Find(ann_) >= 0, i == 0) << i;
    EXPECT_EQ(data.member_ids.Find(bob_) >= 0, true) << i;
  }
  EXPECT_TRUE(IndexIds(ann_, "DateIndex", DayKey(3)).empty());
  EXPECT_EQ(IndexIds(bob_, "DateIndex", DayKey(3)), std::vector<DWORD>{ids[2]});
  // Unlike DeleteSchedule, leaving an unknown entry is an error.
  EXPECT_EQ(ErrorOf([&] { logic().LeaveSchedule(9999, nullptr, 0); }), 403);
}

TEST_F(ScheduleEntryTest, LastMemberLeavingKeepsTheEntry) {
  DWORD id = Add(5, 9, 0, -1, -1, {ann_});
  logic().LeaveSchedule(id, nullptr, 0);
  Commit();
  ASSERT_TRUE(Exists(id));
  CQDWordArray members;
  logic().GetDWordArray(logic().GetMemberIDs(logic().FindScheduleById(id, 0)),
                        members);
  EXPECT_TRUE(members.IsEmpty());
  EXPECT_TRUE(IndexIds(ann_, "TimeIndex", TimeKey(5, 9, 0)).empty());
}

TEST_F(ScheduleEntryTest, Visibility) {
  CQGroupData shared;
  shared.name = "Shared";
  shared.member_ids.Add(ann_);
  shared.member_ids.Add(bob_);
  DWORD shared_gid = users().AddGroup(shared);
  CQGroupData other;
  other.name = "Other";
  other.member_ids.Add(ann_);
  DWORD other_gid = users().AddGroup(other);
  // Entries written by Cid with Bob as the member.
  CQScheduleData open_data;
  Fill(open_data, 8, -1, -1, -1, -1, {bob_});
  DWORD open = logic().AddSchedule(open_data, cid_, nullptr);
  CQScheduleData private_data;
  Fill(private_data, 8, -1, -1, -1, -1, {bob_});
  private_data.closed = 1;
  DWORD closed = logic().AddSchedule(private_data, cid_, nullptr);
  Commit();

  // The viewer column picks who reads: 0 is Ann with the group lacking Bob, 1 is Ann with the
  // group that has him, 2 is Cid, the creator, and 3 is Bob, the member.
  struct Case {
    const char* name;
    int access;  // Ann's schedule access setting
    DWORD gid;   // the group listed for setting 2
    DWORD viewer;
    bool open, closed;
  } cases[] = {
      {"unrestricted", 0, 0, 0, true, false},
      {"own groups share Bob", 1, 0, 0, true, false},
      {"listed group without Bob", 2, 0, 0, false, false},
      {"listed group with Bob", 2, 0, 1, true, false},
      {"creator", 2, 0, 2, true, true},
      {"member", 2, 0, 3, true, true},
  };
  for (Case c : cases) {
    CQDWordArray gids;
    gids.Add(c.viewer == 1 ? shared_gid : other_gid);
    users().SetScheduleAccessGroups(ann_, c.access, gids);
    // Cid and Bob get the restrictive setting 2 too, with a group that holds only Ann when one of
    // them is the viewer, so what they can read rests on being creator or member.
    users().SetScheduleAccessGroups(cid_, 2, gids);
    users().SetScheduleAccessGroups(bob_, 2, gids);
    DWORD viewer = c.viewer == 2 ? cid_ : c.viewer == 3 ? bob_ : ann_;
    Login(viewer);
    // The private entry stays hidden from Ann under each setting, even where the open one becomes
    // readable through a shared group.
    for (auto [id, want] : {std::pair{open, c.open}, {closed, c.closed}}) {
      EXPECT_EQ(logic().IsScheduleReadable(id, 1) != 0, want)
          << c.name << " " << (id == open ? "open" : "private");
    }
    Commit();
  }
  EXPECT_FALSE(logic().IsScheduleReadable(9999, 0));
}

TEST_F(ScheduleEntryTest, DayListMarksOverlaps) {
  // Added out of order, so the sorted starts below prove that the list orders by start time; the
  // entry of the 10th must not appear.
  Add(9, 9, 45, 10, 15, {ann_});
  Add(9, 9, 0, 10, 0, {ann_});
  Add(9, 9, 30, 11, 0, {ann_});
  Add(9, 13, 0, 14, 0, {ann_});
  Add(10, 9, 0, 10, 0, {ann_});
  Commit();
  CQPtrList<CQScheduleData> day;
  CQDate date;
  date.Set(2024, 5, 9);
  // Other logics reach the list through the product logic base.
  CQToviLogicBase& other = project();
  other.GetDaySchedules(ann_, date, day, 0, 0);
  ASSERT_EQ(day.GetCount(), 4);
  std::vector<int> starts, dups;
  for (CQPosition pos = day.GetHeadPosition(); pos != nullptr;) {
    CQScheduleData* data = day.GetNext(pos);
    starts.push_back(data->hour * 60 + data->minute);
    dups.push_back(data->dup);
  }
  EXPECT_EQ(starts, (std::vector<int>{540, 570, 585, 780}));
  // 9:00 has level 0. 9:30 overlaps it and rises to 1. 9:45 overlaps the 9:00 entry, rises to 1,
  // then meets the 9:30 entry of level 1 and rises to 2. 13:00 overlaps nothing and stays at 0.
  EXPECT_EQ(dups, (std::vector<int>{0, 1, 2, 0}));

  // A level is raised only from an entry of the same level: 11:00 overlaps
  // the 9:30 entry of level 1 but stays at 0.
  Add(20, 9, 0, 10, 0, {ann_});
  Add(20, 9, 30, 11, 30, {ann_});
  Add(20, 11, 0, 12, 0, {ann_});
  Commit();
  CQPtrList<CQScheduleData> second;
  date.Set(2024, 5, 20);
  logic().GetDaySchedules(ann_, date, second, 0, 0);
  dups.clear();
  for (CQPosition pos = second.GetHeadPosition(); pos != nullptr;) {
    dups.push_back(second.GetNext(pos)->dup);
  }
  EXPECT_EQ(dups, (std::vector<int>{0, 1, 0}));
}

TEST_F(ScheduleEntryTest, DateListAndEntryThroughTheForwarders) {
  DWORD all_day = Add(11, -1, -1, -1, -1, {bob_});
  Add(11, 9, 0, -1, -1, {bob_});
  Add(12, -1, -1, -1, -1, {bob_});
  Commit();
  CQToviLogicBase& other = project();
  CQPtrList<CQScheduleData> list;
  CQDate date;
  date.Set(2024, 5, 11);
  // The date list takes only all-day entries: the 9:00 entry of the same day is left out, and so
  // is the all-day entry of the 12th.
  other.GetDateSchedules(bob_, date, list, 0, 0);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetHead()->sid, all_day);
  other.GetDateSchedules(cid_, date, list, 0, 0);  // no member record
  // The one entry is still that of the call before: Cid adds nothing, and the list is not cleared
  // first.
  EXPECT_EQ(list.GetCount(), 1);
  CQScheduleData data;
  data.sid = all_day;
  EXPECT_TRUE(other.GetScheduleData(data, 0, 1));
  EXPECT_EQ(data.date.day, 11);
}

TEST_F(ScheduleEntryTest, HasOverlap) {
  Add(14, 9, 0, 10, 0, {ann_});
  Commit();
  // The stored entry runs from 9:00 to 10:00. Touching ends do not count, but a single shared
  // minute does, as with 9:59-11:00 or 8:00-9:01.
  struct Case {
    int hour, minute, end_hour, end_minute;
    bool overlaps;
  } cases[] = {
      {10, 0, 11, 0, false},  // starts where the other ends
      {8, 0, 9, 0, false},    // ends where the other starts
      {9, 59, 11, 0, true},  {8, 0, 9, 1, true},
      {9, 0, -1, -1, false},  // no end time
  };
  for (const Case& c : cases) {
    // The probe is filled but never added, so it is compared with the stored entry alone.
    CQScheduleData data;
    Fill(data, 14, c.hour, c.minute, c.end_hour, c.end_minute, {ann_});
    EXPECT_EQ(logic().HasOverlap(ann_, data) != 0, c.overlaps)
        << c.hour << ":" << c.minute;
  }
}

}  // namespace
}  // namespace schedule_test

namespace applogic_test {
namespace {

// Without a "Schedule" application the forwarders have nobody to ask.
TEST_F(AppLogicTest, ScheduleForwardersWithoutScheduleApplication) {
  CQToviLogicBase& other = project();
  CQScheduleData data;
  CQPtrList<CQScheduleData> list;
  CQDate date;
  date.Set(2024, 5, 1);
  // The forwarders raise error 7 instead of handing back an empty list, so a caller can tell a
  // missing application from a day without entries.
  EXPECT_EQ(ErrorOf([&] { other.GetScheduleData(data, 0, 0); }), 7);
  EXPECT_EQ(ErrorOf([&] { other.GetDateSchedules(1, date, list, 0, 0); }), 7);
  EXPECT_EQ(ErrorOf([&] { other.GetDaySchedules(1, date, list, 0, 0); }), 7);
}

}  // namespace
}  // namespace applogic_test
