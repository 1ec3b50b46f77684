// Superiors and staff: both directions kept in step, loops refused, the
// hierarchy walks, the repair when a user is deleted, and the step limit of
// the walks over superiors that were made to loop behind the logic's back.
#include <gtest/gtest.h>

#include <vector>

#include "apps/user/user_records.h"
#include "tests/apps/user/user_test_support.h"

namespace {

using user_test::Ids;
using user_test::ToVector;
using user_test::UserLogicTest;
using Vector = std::vector<DWORD>;

class UserStaffTest : public UserLogicTest {
 protected:
  Vector Staff(DWORD uid, int recursive = 0) {
    CQDWordArray ids;
    logic_.GetStaffIDs(uid, ids, 0, recursive);
    return ToVector(ids);
  }
  Vector Superiors(DWORD uid) {
    CQDWordArray ids;
    logic_.GetSuperiorIDs(uid, ids, 0);
    return ToVector(ids);
  }
};

TEST_F(UserStaffTest, SuperiorAndStaffAreKeptInBothDirections) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD b = AddUser("B", "", "b@x.jp", {}, a);
  DWORD c = AddUser("C", "", "c@x.jp");
  DWORD d = AddUser("D", "", "d@x.jp");
  Commit();
  EXPECT_EQ(logic_.GetSuperiorID(b, 0), a);
  EXPECT_EQ(Staff(a), (Vector{b}));

  // Staff in the form's order; C and D get A as superior.
  SetRelations(a, 0, {d, b, c});
  Commit();
  EXPECT_EQ(Staff(a), (Vector{d, b, c}));
  EXPECT_EQ(logic_.GetSuperiorID(d, 0), a);
  EXPECT_EQ(logic_.GetSuperiorID(c, 0), a);
  EXPECT_TRUE(logic_.HasStaffs(a, 0));
  EXPECT_TRUE(logic_.HasSuperior(c, 0));
  EXPECT_EQ(Read(a).staff_ids.GetCount(), 3);

  // Naming C as staff of B moves it away from A.
  SetRelations(b, a, {c});
  Commit();
  EXPECT_EQ(Staff(a), (Vector{d, b}));
  EXPECT_EQ(Staff(b), (Vector{c}));
  EXPECT_EQ(logic_.GetSuperiorID(c, 0), b);
  EXPECT_TRUE(logic_.IsStaff(a, c, 0, 1));
  EXPECT_FALSE(logic_.IsStaff(a, c, 0, 0));
  EXPECT_FALSE(logic_.IsStaff(c, a, 0, 1));

  // An empty staff list leaves the former staff without a superior.
  SetRelations(a, 0, {});
  Commit();
  EXPECT_EQ(Staff(a), Vector{});
  EXPECT_FALSE(logic_.HasSuperior(b, 0));
  EXPECT_FALSE(logic_.HasSuperior(d, 0));
  EXPECT_FALSE(logic_.HasStaffs(a, 0));
  // B kept its own staff.
  EXPECT_EQ(Staff(b), (Vector{c}));
}

TEST_F(UserStaffTest, LoopsOfSuperiorsRaise307) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD b = AddUser("B", "", "b@x.jp", {}, a);
  Commit();
  struct Case {
    const char* what;
    DWORD uid, superior;
    std::vector<DWORD> staff;
  };
  const Case kLoops[] = {
      {"A under B while B stays A's staff", a, b, {b}},
      {"B with A as staff", b, a, {a}},
      {"A as its own staff", a, 0, {a}},
  };
  for (const Case& c : kLoops) {
    CQUserData data = Read(c.uid);
    data.spuid = c.superior;
    data.staff_ids.RemoveAll();
    for (DWORD id : c.staff) data.staff_ids.Add(id);
    EXPECT_EQ(ErrorOf([&] { logic_.ModifyUser(data); }), 307) << c.what;
    Discard();
  }
  // A under B with A's staff emptied: B first loses its superior.
  SetRelations(a, b, {});
  Commit();
  EXPECT_EQ(logic_.GetSuperiorID(a, 0), b);
  EXPECT_EQ(logic_.GetSuperiorID(b, 0), 0u);
  EXPECT_EQ(Staff(b), (Vector{a}));

  CQDWordArray none;
  EXPECT_EQ(ErrorOf([&] { logic_.SetSuperior(a, 999, none); }), 306);
  Discard();
  EXPECT_EQ(ErrorOf([&] { logic_.SetSuperior(999, a, none); }), 306);
  Discard();
  EXPECT_EQ(ErrorOf([&] { logic_.SetSuperior(a, b, Ids({999})); }), 403);
  Discard();
}

TEST_F(UserStaffTest, WalksListTheChainAndTheStaffDepthFirst) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD b = AddUser("B", "", "b@x.jp", {}, a);
  DWORD c = AddUser("C", "", "c@x.jp", {}, b);
  DWORD d = AddUser("D", "", "d@x.jp", {}, c);
  DWORD e = AddUser("E", "", "e@x.jp", {}, d);
  DWORD f = AddUser("F", "", "f@x.jp", {}, c);
  Commit();
  EXPECT_EQ(Superiors(c), (Vector{a, b}));
  EXPECT_EQ(Superiors(a), Vector{});
  // The chain goes in front of what the array held.
  CQDWordArray held = Ids({77});
  logic_.GetSuperiorIDs(c, held, 0);
  EXPECT_EQ(ToVector(held), (Vector{a, b, 77}));
  EXPECT_EQ(Staff(a, 1), (Vector{b, c, d, e, f}));
  EXPECT_EQ(Staff(c, 0), (Vector{d, f}));

  CQDWordArray relatives;
  logic_.GetRelativeUserIDs(relatives, 0);
  EXPECT_EQ(ToVector(relatives), (Vector{0}));
  logic_.SetLoginUserID(c);
  relatives.RemoveAll();
  logic_.GetRelativeUserIDs(relatives, 0);
  EXPECT_EQ(ToVector(relatives), (Vector{c, a, b, d, e, f}));
}

TEST_F(UserStaffTest, DeletedUsersStaffMoveUpOneLevel) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD x = AddUser("X", "", "x@x.jp", {}, a);
  DWORD b = AddUser("B", "", "b@x.jp", {}, a);
  DWORD c = AddUser("C", "", "c@x.jp", {}, b);
  DWORD d = AddUser("D", "", "d@x.jp", {}, b);
  Commit();
  logic_.DeleteUser(b);
  Commit();
  EXPECT_EQ(Staff(a), (Vector{x, c, d}));
  EXPECT_EQ(logic_.GetSuperiorID(c, 0), a);
  EXPECT_EQ(logic_.GetSuperiorID(d, 0), a);

  // Without a superior, the staff are left without one.
  logic_.DeleteUser(a);
  Commit();
  for (DWORD id : {x, c, d}) EXPECT_FALSE(logic_.HasSuperior(id, 0)) << id;
  // They can be placed again.
  SetRelations(x, 0, {c, d});
  Commit();
  EXPECT_EQ(Staff(x), (Vector{c, d}));
}

TEST_F(UserStaffTest, WalksStopOnSuperiorsMadeToLoop) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD b = AddUser("B", "", "b@x.jp", {}, a);
  DWORD c = AddUser("C", "", "c@x.jp");
  Commit();
  // Behind the logic's back: A's superior becomes B, and A joins B's staff.
  CQObject* record_a = logic_.FindUserRecord(a, 1);
  CQObject* record_b = logic_.FindUserRecord(b, 1);
  logic_.SetDWordProperty(record_a, "SPUID", b);
  logic_.GetLinkedDBList(record_b, "Staffs", kStaffRelationListType)
      ->AddTail(record_a);
  Commit();

  Vector up = Superiors(a);
  EXPECT_LE(up.size(), 3u);
  EXPECT_FALSE(up.empty());
  Vector down = Staff(a, 1);
  EXPECT_LE(down.size(), 3u);
  EXPECT_FALSE(logic_.IsStaff(a, c, 0, 1));
  EXPECT_TRUE(logic_.IsStaff(a, b, 0, 1));
  // A chain that runs in a circle without the user is a loop as well.
  EXPECT_EQ(ErrorOf([&] { SetRelations(c, a, {}); }), 307);
  Discard();
}

}  // namespace
