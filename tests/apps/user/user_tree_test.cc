// The reporting tree: top-level users in "Users" order, staff in "Staffs"
// order below them, and staff lists made to loop or to name a user twice
// behind the logic's back still give a finite tree with each user once.
#include "apps/user/user_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "apps/user/user_records.h"
#include "tests/apps/user/user_app_support.h"

namespace {

class UserTreeTest : public user_app_test::UserAppTest {
 protected:
  // The tree view as the page writes it.
  std::string Tree(const char* operation = "ViewUserTree") {
    auto request = Get("");
    return request->View(operation);
  }
  // The object of a user without staff.
  std::string Leaf(DWORD uid, const char* name, const char* email) {
    return "{ uid:'" + std::to_string(uid) + "', name:'" + name + "', email:'" +
           email + "', mobile_address:'' }";
  }
  // "Staffs" of `superior` gains `uid`, which keeps its own superior.
  void AppendStaffBehindTheLogic(DWORD superior, DWORD uid) {
    CQObject* record = logic_.FindUserRecord(uid, 1);
    CQObject* superior_record = logic_.FindUserRecord(superior, 1);
    logic_.GetLinkedDBList(superior_record, "Staffs", kStaffRelationListType)
        ->AddTail(record);
    Commit();
  }
};

TEST_F(UserTreeTest, SiteWithoutUsersGivesAnEmptyArray) {
  EXPECT_EQ(Tree(), "[  ]");
  EXPECT_EQ(Tree("ViewUserTreeAdmin"), "[  ]");
}

TEST_F(UserTreeTest, StaffHangBelowTheirSuperior) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD b = AddUser("B", "", "b@x.jp");
  DWORD c = AddUser("C", "", "c@x.jp", {}, a);
  Commit();
  std::string expected = "[ { uid:'" + std::to_string(a) +
                         "', name:'A', email:'a@x.jp', mobile_address:'', "
                         "users:[ " +
                         Leaf(c, "C", "c@x.jp") + " ] }, " +
                         Leaf(b, "B", "b@x.jp") + " ]";
  EXPECT_EQ(Tree(), expected);
  EXPECT_EQ(Tree("viewusertreeadmin"), expected);
}

TEST_F(UserTreeTest, OrderOfUsersAtTheTopAndOfStaffsBelow) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD b = AddUser("B", "", "b@x.jp");
  DWORD c = AddUser("C", "", "c@x.jp");
  DWORD d = AddUser("D", "", "d@x.jp");
  Commit();
  SetRelations(a, 0, {d, c});  // "Staffs" of A: D, then C
  CQValues order;
  CQValue value;
  for (DWORD id : {c, b, d, a}) {
    value.SetDWord(id);
    order.Add(value);
  }
  logic_.ReorderUsers(order);
  Commit();
  EXPECT_EQ(Tree(), "[ " + Leaf(b, "B", "b@x.jp") + ", { uid:'" +
                        std::to_string(a) +
                        "', name:'A', email:'a@x.jp', mobile_address:'', "
                        "users:[ " +
                        Leaf(d, "D", "d@x.jp") + ", " + Leaf(c, "C", "c@x.jp") +
                        " ] } ]");
}

TEST_F(UserTreeTest, NodesThatAlreadyHaveAPlaceAreNotAttachedAgain) {
  DWORD a = AddUser("A", "", "a@x.jp");
  DWORD b = AddUser("B", "", "b@x.jp", {}, a);
  DWORD c = AddUser("C", "", "c@x.jp");
  DWORD d = AddUser("D", "", "d@x.jp", {}, b);
  Commit();
  AppendStaffBehindTheLogic(d, a);  // loop: A -> B -> D -> A
  AppendStaffBehindTheLogic(c, b);  // B listed by A and by C

  std::string b_object = "{ uid:'" + std::to_string(b) +
                         "', name:'B', email:'b@x.jp', mobile_address:'', "
                         "users:[ " +
                         Leaf(d, "D", "d@x.jp") + " ] }";
  EXPECT_EQ(Tree(), "[ { uid:'" + std::to_string(a) +
                        "', name:'A', email:'a@x.jp', mobile_address:'', "
                        "users:[ " +
                        b_object + " ] }, " + Leaf(c, "C", "c@x.jp") + " ]");

  // The same through the tree itself: every node once, parents set.
  CQUserTree tree(&logic_, 0, 0);
  EXPECT_EQ(tree.Build(0), 1);
  ASSERT_NE(tree.FindNode(a), nullptr);
  EXPECT_EQ(tree.FindNode(a)->parent, tree.GetRoot());
  EXPECT_EQ(tree.FindNode(b)->parent, tree.FindNode(a));
  EXPECT_EQ(tree.FindNode(d)->parent, tree.FindNode(b));
  EXPECT_TRUE(tree.FindNode(c)->children.IsEmpty());
  EXPECT_TRUE(tree.FindNode(d)->children.IsEmpty());
}

TEST_F(UserTreeTest, BuildAndTheNodeMap) {
  DWORD a = AddUser("A", "", "a@x.jp");
  Commit();
  CQUserTree tree(&logic_, 0, 1);
  EXPECT_EQ(tree.Build(1), 0);  // stopped: nothing collected
  EXPECT_TRUE(tree.GetRoot()->children.IsEmpty());
  EXPECT_EQ(tree.FindNode(a), nullptr);
  EXPECT_EQ(tree.AttachStaffs(tree.GetRoot()), 0);  // the root has no record

  EXPECT_EQ(tree.Build(0), 1);
  EXPECT_EQ(tree.GetRoot()->children.GetCount(), 1);
  // A node added for an id the map holds replaces (and frees) the old one.
  CQUserTreeData* replacement = new CQUserTreeData;
  tree.AddNode(a, replacement);
  EXPECT_EQ(tree.FindNode(a), replacement);
  tree.AddNode(0, nullptr);
  tree.RemoveNode(a);
  EXPECT_EQ(tree.FindNode(a), nullptr);
  tree.RemoveNode(a);
}

}  // namespace
