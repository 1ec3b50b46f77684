// The user and group store: record classes and their factory, names,
// e-mail index, memo limit, group membership in both directions, deleting
// users and groups, lookups and orders, each written, committed and read
// back from the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/value_collection.h"
#include "db/stored_record.h"
#include "tests/apps/user/user_test_support.h"

namespace {

using user_test::Ids;
using user_test::ToVector;
using user_test::UserLogicTest;

// ---- Record classes ----

TEST(UserRecordsTest, FactoryMakesTheUserClassesAndHandsOnTheRest) {
  // The factory returns a bare pointer that the test owns, so each object made here is deleted by
  // hand.
  CQAppDBObjectCreator creator;
  const DWORD kOwn[] = {151, 152, 153, 154, 155, 156, 157, 158,
                        159, 160, 171, 181, 182, 183, 184};
  // Each id must come back as the new object's own class code. An id wired to the wrong class
  // still gives a non-null object, and only the code comparison would show it.
  for (DWORD type_id : kOwn) {
    CQObject* object = creator.Create(type_id, nullptr);
    ASSERT_NE(object, nullptr) << type_id;
    EXPECT_EQ(object->GetIFDBData()->GetClassCode(), type_id);
    delete object;
  }
  // The kinds that matter to the store.
  struct Kind {
    DWORD type_id;
    bool record, list, map;
  };
  // Each kind answers just one of the three interface getters and returns null from the other two.
  // For example 153 is a record and neither list nor map, while 151 and 159 are lists. A class
  // that answered two of them would fail here.
  for (const Kind& kind :
       {Kind{153, true, false, false}, Kind{151, false, true, false},
        Kind{159, false, true, false}, Kind{157, false, false, true},
        Kind{158, false, false, true}}) {
    CQObject* object = creator.Create(kind.type_id, nullptr);
    EXPECT_EQ(object->GetIFObject() != nullptr, kind.record) << kind.type_id;
    EXPECT_EQ(object->GetIFDBList() != nullptr, kind.list) << kind.type_id;
    EXPECT_EQ(object->GetIFMap() != nullptr, kind.map) << kind.type_id;
    delete object;
  }
  // Id 2 is not among the user classes above, yet it must still give an object with code 2, so the
  // factory has to pass on ids it does not know itself.
  CQObject* plain = creator.Create(2, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetIFDBData()->GetClassCode(), 2u);
  delete plain;
  // Ids just outside the known ones, such as 150 below 151, give null and not some default object.
  // There is nothing to delete afterwards.
  EXPECT_EQ(creator.Create(150, nullptr), nullptr);
  EXPECT_EQ(creator.Create(202, nullptr), nullptr);
}

// ---- The user database ----

TEST(UserDatabaseTest, MissingDatabaseRaises401) {
  // This is a plain TEST because the UserLogicTest fixture creates the database in its
  // constructor. Here the scratch directory stays empty, so every access finds no database.
  tovi_test::ScratchDir dir;
  user_test::UserSystem system(dir.path());
  CQUserLogic logic(&system);
  CQDWordArray ids;
  EXPECT_EQ(ErrorOf([&] { logic.GetUserIDs(ids, 0); }), 401);
  // Asking with 1 in place of 0 must not create the database on the way. The check for user.dbf
  // below confirms that no attempt left a file behind.
  EXPECT_EQ(ErrorOf([&] { logic.GetUserIDs(ids, 1); }), 401);
  EXPECT_EQ(ErrorOf([&] { logic.SetLoginExpire(30); }), 401);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("user/user.dbf")));
  // Without the fixture there is no destructor to do this, so the databases are closed by hand.
  system.CloseAllDatabases();
}

TEST_F(UserLogicTest, ReadOnlyAccessCreatesNothing) {
  // The leftover 9 shows that GetUserIDs clears the array even when there is no user list to read,
  // so callers can reuse an array without emptying it.
  CQDWordArray ids = Ids({9});
  logic_.GetUserIDs(ids, 0);
  EXPECT_EQ(ids.GetCount(), 0);
  // A fresh database has no user list object until something needs to write one. Every reader with
  // access 0 must therefore cope with its absence and report null or 0 without raising an error.
  EXPECT_EQ(logic_.GetUserList(0), nullptr);
  EXPECT_EQ(logic_.GetUserCount(0), 0);
  EXPECT_EQ(logic_.GetAnyUserName(5, 0), nullptr);
  EXPECT_EQ(logic_.FindUserByEMail("a@x.jp", 0), nullptr);
  CQTime time;
  EXPECT_EQ(logic_.GetBackupTime(time), 0);
}

TEST_F(UserLogicTest, AddUserStoresEveryFieldAndThePersonalDatabase) {
  DWORD g1 = AddGroup("Sales");
  DWORD g2 = AddGroup("Site");
  CQUserData data;
  data.last_name = "Yamada";
  data.first_name = "Taro";
  data.email = "Taro <taro@x.jp>";
  data.tel = "03-1111";
  data.mobile_address = "taro@docomo.ne.jp";
  data.mobile_number = "090-1";
  data.memo = "memo";
  // The groups are given in the reverse of their creation order, so the read-back below tells a
  // kept form order from one sorted by id.
  data.group_ids = Ids({g2, g1});
  data.fgid = static_cast<int>(g2);
  DWORD uid = logic_.AddUser(data);
  // AddUser writes the new id and the derived name back into the caller's data.
  EXPECT_EQ(data.uid, uid);
  EXPECT_STREQ(data.name.GetString(), "Yamada Taro");
  // The personal database is already on disk before the commit of this run.
  EXPECT_TRUE(PersonalDatabaseExists(uid));
  Commit();

  // Commit closed every database, so these values are read from the files and not from objects
  // still in memory.
  CQUserData read = Read(uid);
  EXPECT_EQ(read.uid, uid);
  EXPECT_STREQ(read.name.GetString(), "Yamada Taro");
  EXPECT_STREQ(read.email.GetString(), "Taro <taro@x.jp>");
  EXPECT_STREQ(read.tel.GetString(), "03-1111");
  EXPECT_STREQ(read.mobile_address.GetString(), "taro@docomo.ne.jp");
  EXPECT_STREQ(read.mobile_number.GetString(), "090-1");
  EXPECT_STREQ(read.memo.GetString(), "memo");
  EXPECT_EQ(ToVector(read.group_ids), (std::vector<DWORD>{g2, g1}));
  EXPECT_EQ(read.fgid, static_cast<int>(g2));
  EXPECT_EQ(read.spuid, 0u);
  EXPECT_EQ(logic_.GetUserList(0)->GetIFDBData()->GetClassCode(), 151u);
  EXPECT_EQ(logic_.FindUserRecord(uid, 0)->GetIFDBData()->GetClassCode(), 153u);
  CQDWordArray members;
  logic_.GetGroupMemberIDs(g1, members, 0);
  EXPECT_EQ(ToVector(members), (std::vector<DWORD>{uid}));
  // The personal database opens and hands out its objects.
  EXPECT_NE(logic_.GetPersonalObject(uid, 1, 0), nullptr);
  // An id that no user has gives null here, not an error.
  EXPECT_EQ(logic_.GetPersonalObject(uid + 100, 1, 0), nullptr);
}

TEST_F(UserLogicTest, NameIsDerivedFromLastAndFirstName) {
  struct Case {
    const char* last;
    const char* first;
    const char* name;  // null: error 404
  };
  // The separating space appears only when both parts are present, so a missing first or last name
  // leaves no stray blank at either end.
  const Case kCases[] = {
      {"L", "F", "L F"},
      {"L", "", "L"},
      {"", "F", "F"},
      {"\x8e\x52\x93\x63", "\x91\xbe\x98\x59",
       "\x8e\x52\x93\x63 \x91\xbe\x98\x59"},
      {"", "", nullptr},
  };
  int n = 0;
  for (const Case& c : kCases) {
    std::string email = "u" + std::to_string(n++) + "@x.jp";
    DWORD uid = 0;
    int error = ErrorOf([&] { uid = AddUser(c.last, c.first, email.c_str()); });
    if (c.name == nullptr) {
      EXPECT_EQ(error, 404);
      // The refused case is the last in the table and is not discarded. A case placed after it
      // would run on whatever the failed call left open.
      continue;
    }
    ASSERT_EQ(error, 0) << c.name;
    EXPECT_STREQ(logic_.GetUserName(uid, 0), c.name);
  }
}

TEST_F(UserLogicTest, EMailAddressPartIsUniqueAndTheTextIsKept) {
  DWORD a = AddUser("A", "", "a@x.jp");
  Commit();
  // The same address part with a display name: accepted, text kept whole.
  CQUserData data = Read(a);
  // The address part is already in the index, but under this same user, so it does not count as a
  // duplicate.
  data.email = "Mr A <a@x.jp>";
  logic_.ModifyUser(data);
  Commit();
  EXPECT_STREQ(logic_.GetUserEMail(a, 0), "Mr A <a@x.jp>");
  // Looked up as given: the bare address finds the user, the whole text
  // does not.
  CQObject* found = logic_.FindUserByEMail("a@x.jp", 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(logic_.GetObjectID(found), a);
  EXPECT_EQ(logic_.FindUserByEMail("Mr A <a@x.jp>", 0), nullptr);
  EXPECT_EQ(logic_.FindUserByEMail("", 0), nullptr);

  // The whole text differs from A's, but the part in angle brackets is the same, and that part
  // decides. An empty address has an error of its own, 304.
  EXPECT_EQ(ErrorOf([&] { AddUser("B", "", "Other <a@x.jp>"); }), 305);
  // Each refused call is followed by a discard, so the next step starts again from the last
  // committed state.
  Discard();
  EXPECT_EQ(ErrorOf([&] { AddUser("B", "", ""); }), 304);
  Discard();
  // Changing the address frees the old one.
  data = Read(a);
  data.email = "a2@x.jp";
  logic_.ModifyUser(data);
  // B takes the old address in the same run, before any commit, so the index must drop A's entry
  // as soon as A is modified.
  DWORD b = AddUser("B", "", "a@x.jp");
  Commit();
  EXPECT_EQ(logic_.GetObjectID(logic_.FindUserByEMail("a@x.jp", 0)), b);
  EXPECT_EQ(logic_.GetObjectID(logic_.FindUserByEMail("a2@x.jp", 0)), a);
}

TEST_F(UserLogicTest, MemoOver4096BytesRaises406) {
  DWORD uid = AddUser("A", "", "a@x.jp");
  CQUserData data = Read(uid);
  // A memo of exactly the limit is accepted; the single byte appended below makes it one too long.
  data.memo = std::string(kUserMemoLimit, 'm').c_str();
  logic_.ModifyUser(data);
  Commit();
  EXPECT_EQ(std::string(Read(uid).memo.GetString()).size(),
            static_cast<size_t>(kUserMemoLimit));
  data.memo.AppendChar('m');
  EXPECT_EQ(ErrorOf([&] { logic_.ModifyUser(data); }), 406);
  Discard();
  // The refused memo must not have been stored or cut to fit: the committed one still has its full
  // length.
  EXPECT_EQ(std::string(Read(uid).memo.GetString()).size(),
            static_cast<size_t>(kUserMemoLimit));
}

TEST_F(UserLogicTest, GroupMembershipFollowsTheFormInBothDirections) {
  DWORD g1 = AddGroup("G1");
  DWORD g2 = AddGroup("G2");
  DWORD g3 = AddGroup("G3");
  // O joins G1 before U, which gives the member order {other, uid} checked further down.
  DWORD other = AddUser("O", "", "o@x.jp", {g1});
  DWORD uid = AddUser("U", "", "u@x.jp", {g1, g2});
  Commit();

  CQUserData data = Read(uid);
  // One modify covers all three cases: G2 is dropped, G1 stays and G3 is new. The user's own list
  // takes the form's order, G3 before G1.
  data.group_ids = Ids({g3, g1});
  logic_.ModifyUser(data);
  Commit();
  CQDWordArray ids;
  logic_.GetUserGroupIDs(uid, ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{g3, g1}));
  logic_.GetGroupMemberIDs(g2, ids, 0);
  EXPECT_EQ(ids.GetCount(), 0);
  // A group keeps its member order for the members that stay.
  logic_.GetGroupMemberIDs(g1, ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{other, uid}));
  EXPECT_TRUE(logic_.IsGroupMember(g3, uid, 0));
  EXPECT_FALSE(logic_.IsGroupMember(g2, uid, 0));
  EXPECT_TRUE(logic_.IsMemberOfAnyGroup(Ids({g2, g3}), uid, 0));
  EXPECT_FALSE(logic_.IsMemberOfAnyGroup(Ids({g2}), uid, 0));

  // Adding twice changes nothing; removing unhooks both sides.
  logic_.AddGroupMember(g3, uid);
  logic_.RemoveGroupMember(g1, other);
  // Removing a member who is no longer in the group is accepted silently, while an unknown group
  // raises 403.
  logic_.RemoveGroupMember(g1, other);
  Commit();
  logic_.GetGroupMemberIDs(g3, ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{uid}));
  logic_.GetUserGroupIDs(other, ids, 0);
  EXPECT_EQ(ids.GetCount(), 0);

  // The group side: a modify replaces the members in its order.
  CQGroupData group;
  ASSERT_TRUE(logic_.GetGroupData(g1, 0, group));
  // G1 holds only U at this point, since O was removed above. Naming O alone swaps them, so U is
  // left with G3 and O gets G1 back, each seen from the user's side.
  group.member_ids = Ids({other});
  group.name = "G1 renamed";
  logic_.ModifyGroup(group);
  Commit();
  logic_.GetUserGroupIDs(uid, ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{g3}));
  logic_.GetUserGroupIDs(other, ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{g1}));
  // Group names are found regardless of case.
  EXPECT_NE(logic_.FindGroupByName("g1 RENAMED", 0), nullptr);

  struct Failure {
    const char* what;
    std::function<void()> body;
    int code;
  };
  // The code depends on what is missing: 403 for a group, 306 for a user and 404 for an empty
  // name. The id 999 is one that nothing in this small database has been given.
  const Failure kFailures[] = {
      {"unknown group", [&] { logic_.AddGroupMember(999, uid); }, 403},
      {"unknown user", [&] { logic_.AddGroupMember(g1, 999); }, 306},
      {"remove from unknown group", [&] { logic_.RemoveGroupMember(999, uid); },
       403},
      {"modify unknown group",
       [&] {
         CQGroupData none;
         none.gid = 999;
         none.name = "x";
         logic_.ModifyGroup(none);
       },
       403},
      {"group without name", [&] { AddGroup(""); }, 404},
      {"user in a group that does not exist",
       [&] { AddUser("N", "", "n@x.jp", {999}); }, 403},
      {"member that does not exist", [&] { AddGroup("G", {999}); }, 306},
  };
  for (const Failure& failure : kFailures) {
    EXPECT_EQ(ErrorOf(failure.body), failure.code) << failure.what;
    Discard();
  }
}

TEST_F(UserLogicTest, DeleteUserKeepsTheNameAndFreesEverythingElse) {
  DWORD g = AddGroup("G");
  DWORD uid = AddUser("Gone", "User", "gone@x.jp", {g});
  DWORD stays = AddUser("Stays", "", "stays@x.jp", {g});
  Commit();
  // The file has to be there first, or its absence after the delete would prove nothing.
  ASSERT_TRUE(PersonalDatabaseExists(uid));

  logic_.DeleteUser(uid);
  logic_.DeleteUser(4242);  // unknown: nothing
  Commit();
  EXPECT_EQ(logic_.GetUserName(uid, 0), nullptr);
  EXPECT_FALSE(logic_.UserExists(uid, 0));
  // GetUserName knows only current users, while GetAnyUserName still finds the name of a deleted
  // one.
  EXPECT_STREQ(logic_.GetAnyUserName(uid, 0), "Gone User");
  CQDWordArray ids;
  logic_.GetGroupMemberIDs(g, ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{stays}));
  logic_.GetUserIDs(ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{stays}));
  EXPECT_EQ(logic_.FindUserByEMail("gone@x.jp", 0), nullptr);
  EXPECT_FALSE(PersonalDatabaseExists(uid));
  // The address is free again but the id is not reused. Otherwise the name kept for the deleted
  // user and the new user would share one id.
  DWORD again = AddUser("New", "", "gone@x.jp");
  EXPECT_NE(again, uid);
  Commit();

  logic_.DeleteAllUsers();
  Commit();
  EXPECT_EQ(logic_.GetUserCount(0), 0);
  // Deleting all users also drops the names kept from earlier single deletes, unlike DeleteUser,
  // which keeps them. The group itself survives with no members.
  EXPECT_EQ(logic_.GetAnyUserName(uid, 0), nullptr);
  EXPECT_EQ(logic_.GetAnyUserName(stays, 0), nullptr);
  EXPECT_EQ(logic_.FindUserByEMail("stays@x.jp", 0), nullptr);
  EXPECT_FALSE(PersonalDatabaseExists(stays));
  EXPECT_TRUE(logic_.GroupExists(g, 0));
  logic_.GetGroupMemberIDs(g, ids, 0);
  EXPECT_EQ(ids.GetCount(), 0);
}

TEST_F(UserLogicTest, DeleteGroupLeavesItsMembers) {
  DWORD g1 = AddGroup("G1");
  DWORD g2 = AddGroup("G2");
  DWORD uid = AddUser("U", "", "u@x.jp", {g1, g2});
  Commit();
  logic_.DeleteGroup(g1);
  // Deleting an unknown group does nothing, whereas modifying one raises 403.
  logic_.DeleteGroup(999);
  Commit();
  EXPECT_FALSE(logic_.GroupExists(g1, 0));
  CQDWordArray ids;
  logic_.GetUserGroupIDs(uid, ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{g2}));

  logic_.DeleteAllGroups();
  Commit();
  logic_.GetGroupIDs(ids, 0);
  EXPECT_EQ(ids.GetCount(), 0);
  logic_.GetUserGroupIDs(uid, ids, 0);
  EXPECT_EQ(ids.GetCount(), 0);
  EXPECT_TRUE(logic_.UserExists(uid, 0));
}

TEST_F(UserLogicTest, LookupsByText) {
  DWORD a = AddUser("Yamada", "Taro", "a@x.jp");
  DWORD b = AddUser("\x8e\x52\x93\x63", "\x91\xbe\x98\x59", "b@x.jp");
  CQUserData data = Read(a);
  data.mobile_address = "Taro@Docomo.ne.jp";
  logic_.ModifyUser(data);
  Commit();
  struct Case {
    const char* text;
    DWORD uid;  // 0: none
  };
  // The match ignores case and ASCII spaces, so " YAMADA  TARO " and "yamadataro" both find the
  // user stored as "Yamada Taro". The whole name must match: "Yamada" alone finds nobody.
  const Case kByName[] = {
      {"Yamada Taro", a},
      {"yamadataro", a},
      {" YAMADA  TARO ", a},
      {"\x8e\x52\x93\x63\x91\xbe\x98\x59", b},
      // A full-width space is a character of its own.
      {"\x8e\x52\x93\x63\x81\x40\x91\xbe\x98\x59", 0},
      {"Yamada", 0},
  };
  for (const Case& c : kByName) {
    CQObject* user = logic_.FindUserByName(c.text, 0);
    EXPECT_EQ(user != nullptr ? logic_.GetObjectID(user) : 0, c.uid) << c.text;
  }
  CQObject* mobile = logic_.FindUserByMobileAddress("taro@docomo.NE.JP", 0);
  ASSERT_NE(mobile, nullptr);
  EXPECT_EQ(logic_.GetObjectID(mobile), a);
  // User B has no mobile address, so an empty search text must be turned away and not matched
  // against B's empty field.
  EXPECT_EQ(logic_.FindUserByMobileAddress("", 0), nullptr);
}

TEST_F(UserLogicTest, OrdersPutTheNamedIdsFirst) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD b = AddUser("B", "", "b@x.jp");
  DWORD c = AddUser("C", "", "c@x.jp");
  DWORD g = AddGroup("G", {a, b, c});
  Commit();
  CQValues order;
  CQValue id;
  // Only C and A are named. B is left out on purpose: it must stay in the list, behind the named
  // ids, giving {c, a, b}.
  for (DWORD each : {c, a}) {
    id.SetDWord(each);
    order.Add(id);
  }
  logic_.ReorderUsers(order);
  // The user list and the group's member list are ordered separately, so each needs its own call.
  logic_.ReorderGroupUsers(g, order);
  Commit();
  CQDWordArray ids;
  logic_.GetUserIDs(ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{c, a, b}));
  logic_.GetGroupMemberIDs(g, ids, 0);
  EXPECT_EQ(ToVector(ids), (std::vector<DWORD>{c, a, b}));

  // The order is now {c, a, 999}. One unknown id refuses the whole order, even though the two
  // before it are valid.
  id.SetDWord(999);
  order.Add(id);
  EXPECT_EQ(ErrorOf([&] { logic_.ReorderUsers(order); }), 403);
  Discard();
  EXPECT_EQ(ErrorOf([&] { logic_.ReorderGroupUsers(999, order); }), 403);
  Discard();
  EXPECT_EQ(ErrorOf([&] { logic_.ReorderUserGroups(999, order); }), 403);
  Discard();
}

}  // namespace
