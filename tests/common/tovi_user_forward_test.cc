// The per-user settings that any product logic asks of the product user
// logic: the top page choice and schedule visibility, and error 7 when the
// application "User" is missing or has only the plain user logic.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "tests/common/applogic_test_support.h"

namespace applogic_test {
namespace {

CQDWordArray Ids(std::initializer_list<DWORD> ids) {
  CQDWordArray array;
  for (DWORD id : ids) array.Add(id);
  return array;
}

std::vector<DWORD> ToVector(const CQDWordArray& array) {
  std::vector<DWORD> out;
  for (int i = 0; i < array.GetCount(); ++i) out.push_back(array.GetAt(i));
  return out;
}

using ToviUserForwardTest = AppLogicTest;

TEST_F(ToviUserForwardTest, AnyLogicAsksTheProductUserLogic) {
  DWORD viewer = AddUser("Viewer", "viewer@mail.test");
  DWORD mate = AddUser("Mate", "mate@mail.test");
  DWORD stranger = AddUser("Stranger", "stranger@mail.test");
  CQGroupData team;
  team.name = "Team";
  team.member_ids = Ids({viewer, mate});
  DWORD gid = users().AddGroup(team);
  users().SetScheduleAccessGroups(viewer, 1, CQDWordArray());
  users().SetLoginUserID(viewer);
  users().SetTopPage(-2, Ids({mate, stranger}), 0);

  EXPECT_EQ(&users(), site().GetToviUserLogic());
  CQDWordArray top;
  int myself = 0;
  EXPECT_EQ(-2, project().GetTopPageUsers(top, myself));
  EXPECT_EQ(ToVector(Ids({mate, stranger})), ToVector(top));

  CQDWordArray gids;
  EXPECT_EQ(1, site().GetScheduleAccessGroups(viewer, gids));
  EXPECT_EQ(ToVector(Ids({gid})), ToVector(gids));
  EXPECT_TRUE(project().CanAccessSchedule(mate, 0));
  EXPECT_FALSE(project().CanAccessSchedule(stranger, 0));
  CQDWordArray ids = Ids({stranger, mate, viewer});
  site().FilterScheduleUsers(ids);
  EXPECT_EQ(ToVector(Ids({mate, viewer})), ToVector(ids));
}

TEST_F(ToviUserForwardTest, Error7WithoutTheProductUserLogic) {
  CQDWordArray ids;
  int myself = 0;
  const std::function<void()> calls[] = {
      [&] { site().GetToviUserLogic(); },
      [&] { site().GetTopPageUsers(ids, myself); },
      [&] { project().GetScheduleAccessGroups(1, ids); },
      [&] { project().CanAccessSchedule(1, 0); },
      [&] { site().FilterScheduleUsers(ids); },
  };
  // "User" with the plain user logic, then no "User" at all.
  system_.GetAppList().RemoveHead();
  delete user_app_;
  CQUserCGIApp* plain = new CQUserCGIApp(&system_);
  system_.GetAppList().AddHead(plain);
  for (const auto& call : calls) EXPECT_EQ(7, ErrorOf(call));
  system_.GetAppList().RemoveHead();
  delete plain;
  for (const auto& call : calls) EXPECT_EQ(7, ErrorOf(call));
}

}  // namespace
}  // namespace applogic_test
