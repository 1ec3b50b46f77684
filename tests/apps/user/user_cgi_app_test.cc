// The user application's pages: write operations only by POST and their
// redirects, forms stored whole, user and group views with their flags,
// superiors and staff, the backup time and the first-login page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/password_hash.h"
#include "framework/view_item.h"
#include "tests/apps/user/user_app_support.h"

namespace {

using user_test::ToVector;
using Vector = std::vector<DWORD>;

// Drives the user application through whole requests: a test builds one with Get, Post, As or
// Upload, runs an operation by name with Call or View, and then checks the stored data through
// logic_, apart from the request. What a request writes lasts only after its Commit, so tests of a
// failed run reset the request without one. Each test starts from the same line of three users,
// boss_ above uid_ above staff_, with uid_ alone in the group. A derived fixture reuses this data
// for forged requests and for requests without the administrator right.
class UserCGIAppTest : public user_app_test::UserAppTest {
 protected:
  // The order matters: each AddUser takes ids that the calls before it returned, the group and the
  // superior, so the line is built from the top down. Only uid_ gets a password here; a test that
  // needs one for another user sets it itself.
  void SetUp() override {
    group_ = AddGroup("Sales");
    boss_ = AddUser("Mori", "", "mori@x.jp");
    uid_ = AddUser("Sato", "Ken", "sato@x.jp", {group_}, boss_);
    staff_ = AddUser("Ito", "", "ito@x.jp", {}, uid_);
    Commit();
    SetPassword(uid_, "secret");
  }
  std::string Id(DWORD id) { return std::to_string(id); }
  Vector Users() {
    CQDWordArray ids;
    logic_.GetUserIDs(ids, 0);
    return ToVector(ids);
  }
  // Whether `password` is what the user's stored hash holds.
  bool HasPassword(DWORD uid, const char* password) {
    // The hash is compared in full before Discard ends the read, so the text GetPassword returned
    // is not used afterwards. A stored hash cannot be compared with a literal, which is why the
    // tests ask this helper.
    bool right =
        CheckPassword(password, logic_.GetPassword(uid, 0)) == kPasswordRight;
    Discard();
    return right;
  }
  Vector Groups() {
    CQDWordArray ids;
    logic_.GetGroupIDs(ids, 0);
    return ToVector(ids);
  }

  DWORD group_ = 0;
  DWORD boss_ = 0;
  DWORD uid_ = 0;
  DWORD staff_ = 0;
};

// One query string holds fields for all the listed operations, so a refusal cannot come from a
// missing field. The answer is 1 with no redirect, not a raised error.
TEST_F(UserCGIAppTest, WriteOperationsDoNothingWithoutPost) {
  const char* kOperations[] = {
      "AddUser",        "ModifyUser",    "DeleteUser",    "DeleteAllUser",
      "SetUserOrder",   "AddGroup",      "ModifyGroup",   "DeleteGroup",
      "DeleteAllGroup", "SetGroupOrder", "SetFirstLogin", "SetLoginUser",
      "SetBackupTime"};
  for (const char* operation : kOperations) {
    auto request = Get("uid=" + Id(uid_) + "&gid=" + Id(group_) +
                       "&name=X&lastname=X&email=x@y.jp&backup=1&hour=2");
    EXPECT_EQ(request->Call(operation), 1) << operation;
    EXPECT_EQ(request->Location(), "") << operation;
    // Commits although nothing should have been written: a change made by mistake would then be
    // stored and show up in the checks after the loop.
    request->Commit();
  }
  EXPECT_EQ(Users(), (Vector{boss_, uid_, staff_}));
  EXPECT_EQ(Groups(), Vector{group_});
  EXPECT_STREQ(Read(uid_).name.GetString(), "Sato Ken");
  CQTime time;
  EXPECT_FALSE(logic_.GetBackupTime(time));
}

TEST_F(UserCGIAppTest, AddUserStoresTheFormAndRedirectsWithTheNewId) {
  // Each field gets a value of its own so that a mix-up shows. "%40" must arrive as "@", "gid"
  // fills the group list while "fgid" fills the main group, and "spuid" and "staffuid" name the
  // superior and the staff.
  auto request = Post(
      "lastname=Kato&firstname=Mai&email=kato%40x.jp&tel=03&mobile_address="
      "kato%40au.jp&mobile_number=090&memo=hello&gid=" +
      Id(group_) + "&fgid=" + Id(group_) + "&spuid=" + Id(boss_) +
      "&staffuid=" + Id(staff_) + "&password=pw&retype=pw&_rf=list&_rd=user");
  EXPECT_EQ(request->Call("AddUser"), 0);
  request->Commit();
  // Copied out because the request is destroyed on the next line, while the id to look for is
  // known only after the users have been read again.
  std::string location = request->Location();
  request.reset();

  Vector users = Users();
  ASSERT_EQ(users.size(), 4u);
  // A new user is listed last: the three users of SetUp keep their places and the fourth entry is
  // the one just added.
  DWORD added = users.back();
  EXPECT_NE(location.find("&uid=" + Id(added)), std::string::npos) << location;
  CQUserData data = Read(added);
  EXPECT_STREQ(data.name.GetString(), "Kato Mai");
  EXPECT_STREQ(data.email.GetString(), "kato@x.jp");
  EXPECT_STREQ(data.tel.GetString(), "03");
  EXPECT_STREQ(data.mobile_address.GetString(), "kato@au.jp");
  EXPECT_STREQ(data.mobile_number.GetString(), "090");
  EXPECT_STREQ(data.memo.GetString(), "hello");
  EXPECT_EQ(ToVector(data.group_ids), Vector{group_});
  EXPECT_EQ(data.fgid, static_cast<int>(group_));
  EXPECT_EQ(data.spuid, boss_);
  EXPECT_EQ(ToVector(data.staff_ids), Vector{staff_});
  EXPECT_TRUE(HasPassword(added, "pw"));
}

// The two passwords differ in letter case alone, "pw" against "pW", so the comparison has to be
// exact to give 301.
TEST_F(UserCGIAppTest, AddUserWithAWrongRetypeLeavesNoUser) {
  auto request = Post("lastname=Kato&email=kato%40x.jp&password=pw&retype=pW");
  EXPECT_EQ(ErrorOf([&] { request->Call("AddUser"); }), 301);
  request.reset();  // a failed run commits nothing
  EXPECT_EQ(Users(), (Vector{boss_, uid_, staff_}));
}

TEST_F(UserCGIAppTest, ModifyUserStoresEveryFieldOfTheForm) {
  // Sixteen question marks and sixteen asterisks stand in the password fields. They differ from
  // each other, yet the call gives no 301, and "secret" still matches afterwards: this pair leaves
  // the stored password as it was.
  auto request = Post("uid=" + Id(uid_) +
                      "&lastname=Sato&email=new%40x.jp&password=????????????"
                      "????&retype=****************");
  EXPECT_EQ(request->Call("ModifyUser"), 0);
  request->Commit();
  EXPECT_NE(request->Location().find("&uid=" + Id(uid_)), std::string::npos);
  request.reset();
  CQUserData data = Read(uid_);
  EXPECT_STREQ(data.name.GetString(),
               "Sato");  // the first name the form left out
  EXPECT_STREQ(data.email.GetString(), "new@x.jp");
  EXPECT_STREQ(data.memo.GetString(), "");
  // A field the form leaves out is stored as empty rather than kept. Before the call uid_ was in
  // Sales, had boss_ above it and staff_ below; all three links are gone, since the form named
  // none of them.
  EXPECT_TRUE(data.group_ids.IsEmpty());
  EXPECT_EQ(data.spuid, 0u);
  EXPECT_TRUE(data.staff_ids.IsEmpty());
  EXPECT_TRUE(HasPassword(uid_, "secret"));

  // The address is the exception to storing left-out fields as empty: without it the whole
  // operation fails with 304.
  auto no_email = Post("uid=" + Id(uid_) + "&lastname=Sato");
  EXPECT_EQ(ErrorOf([&] { no_email->Call("ModifyUser"); }), 304);
}

TEST_F(UserCGIAppTest, SetLoginUserStoresTheOwnProfile) {
  auto nobody = Post("email=a%40x.jp");
  // The operation takes its user from the login and not from the form, so a request with nobody
  // logged in ends in 306 before any profile could be chosen.
  EXPECT_EQ(ErrorOf([&] { nobody->Call("SetLoginUser"); }), 306);
  nobody.reset();

  auto request = As(uid_, "POST",
                    "email=own%40x.jp&tel=011&memo=m&password=fresh&"
                    "retype=fresh&current=secret");
  EXPECT_EQ(request->Call("SetLoginUser"), 0);
  request->Commit();
  // The password changes in this run, and the answer has to carry a LOGINP cookie along with it.
  EXPECT_NE(request->Cookie("LOGINP"), "<none>");
  request.reset();
  EXPECT_TRUE(HasPassword(uid_, "fresh"));
  CQUserData data = Read(uid_);
  EXPECT_STREQ(data.email.GetString(), "own@x.jp");
  EXPECT_STREQ(data.tel.GetString(), "011");
  EXPECT_STREQ(data.memo.GetString(), "m");
  // Mobile address and main group were not in the form, so they come out empty and 0, as with
  // ModifyUser. The name differs: it is left out too, but keeps its old value.
  EXPECT_STREQ(data.mobile_address.GetString(), "");
  EXPECT_EQ(data.fgid, 0);
  EXPECT_STREQ(data.name.GetString(),
               "Sato Ken");  // names are not part of the profile

  auto no_email = As(uid_, "POST", "tel=1");
  EXPECT_EQ(ErrorOf([&] { no_email->Call("SetLoginUser"); }), 304);
}

// The cases run in order on the same data and their effects add up; the checks after the loop see
// the sum of the four that succeed. The same operation sorts a different list depending on the
// form: SetUserOrder with a "gid" sorts that group's members, and SetGroupOrder with a "uid" sorts
// that user's groups.
TEST_F(UserCGIAppTest, OrdersOfUsersAndGroups) {
  DWORD second = AddGroup("Second", {uid_, staff_});
  Commit();
  struct Case {
    const char* operation;
    std::string form;
    int error;
  };
  const Case kCases[] = {
      {"SetUserOrder", "uid=" + Id(staff_) + "&uid=" + Id(boss_), 0},
      {"SetUserOrder", "uid=" + Id(staff_) + "&uid=999", 403},
      {"SetUserOrder", "gid=" + Id(second) + "&uid=" + Id(staff_), 0},
      {"SetGroupOrder", "gid=" + Id(second), 0},
      {"SetGroupOrder", "uid=" + Id(uid_) + "&gid=" + Id(second), 0},
  };
  for (const Case& c : kCases) {
    auto request = Post(c.form);
    // The inner check covers the return value of a call that succeeds. When the call raises an
    // error it is never reached, and ErrorOf hands the code to the outer check.
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(request->Call(c.operation), 0); }),
              c.error)
        << c.operation << " " << c.form;
    // The case with the unknown user 999 must not commit. Its request is dropped at the end of the
    // loop body, so a partly written order cannot reach the later cases.
    if (c.error == 0) request->Commit();
  }
  Discard();
  // Users named in the form come first and the others follow: from boss_, uid_, staff_ the form
  // "staff_, boss_" gives staff_, boss_, uid_. The same holds for groups, where naming only the
  // second one moves it before Sales.
  EXPECT_EQ(Users(), (Vector{staff_, boss_, uid_}));
  EXPECT_EQ(Groups(), (Vector{second, group_}));
  CQDWordArray ids;
  logic_.GetGroupMemberIDs(second, ids, 0);
  EXPECT_EQ(ToVector(ids), (Vector{staff_, uid_}));
  logic_.GetUserGroupIDs(uid_, ids, 0);
  EXPECT_EQ(ToVector(ids), (Vector{second, group_}));
}

// Takes one group through its life: made, viewed, renamed, deleted. Each step commits and resets
// its request before the next begins, so each page works from stored data and not from what an
// earlier request still holds.
TEST_F(UserCGIAppTest, GroupPages) {
  auto unnamed = Post("uid=" + Id(uid_));
  EXPECT_EQ(ErrorOf([&] { unnamed->Call("AddGroup"); }), 404);
  unnamed.reset();

  auto add = Post("name=Team&uid=" + Id(staff_) + "&uid=" + Id(boss_));
  EXPECT_EQ(add->Call("AddGroup"), 0);
  add->Commit();
  std::string location = add->Location();
  add.reset();
  DWORD team = Groups().back();
  EXPECT_NE(location.find("&gid=" + Id(team)), std::string::npos);

  auto view = Get("gid=" + Id(team));
  // The members appear in the order the form gave them, staff_ before boss_, although boss_ was
  // created first.
  EXPECT_EQ(view->View("ViewGroupDetail"),
            "{ id:'" + Id(team) + "', name:'Team', uids:[ '" + Id(staff_) +
                "', '" + Id(boss_) + "' ] }");
  EXPECT_EQ(view->View("ViewGroup"), "{ id:'" + Id(team) + "', name:'Team' }");
  view.reset();

  auto modify = Post("gid=" + Id(team) + "&uid=" + Id(uid_));
  // A name is required for a change as well as for a new group; a form with members alone gives
  // 404 and leaves the group as it was.
  EXPECT_EQ(ErrorOf([&] { modify->Call("ModifyGroup"); }), 404);
  modify.reset();
  auto rename = Post("gid=" + Id(team) + "&name=Crew&uid=" + Id(uid_));
  EXPECT_EQ(rename->Call("ModifyGroup"), 0);
  rename->Commit();
  rename.reset();
  auto groups = Get("");
  // The form replaced the member list instead of adding to it: staff_ and boss_ are gone and uid_
  // is the only member. Being in Crew does not take uid_ out of Sales.
  EXPECT_EQ(groups->View("ViewGroupDetails"),
            "[ { id:'" + Id(group_) + "', name:'Sales', uids:[ '" + Id(uid_) +
                "' ] }, { id:'" + Id(team) + "', name:'Crew', uids:[ '" +
                Id(uid_) + "' ] } ]");
  groups.reset();

  auto remove = Post("gid=" + Id(team));
  EXPECT_EQ(remove->Call("DeleteGroup"), 0);
  remove->Commit();
  remove.reset();
  EXPECT_EQ(Groups(), Vector{group_});
  auto gone = Get("gid=" + Id(team));
  // An unknown group is 403, while an unknown user is 306 in the next test.
  EXPECT_EQ(ErrorOf([&] { gone->Call("ViewGroup"); }), 403);
  gone.reset();
  auto all = Post("");
  EXPECT_EQ(all->Call("DeleteAllGroup"), 0);
  all->Commit();
  all.reset();
  EXPECT_TRUE(Groups().empty());
}

TEST_F(UserCGIAppTest, DeletingUsers) {
  auto one = Post("uid=" + Id(uid_));
  EXPECT_EQ(one->Call("DeleteUser"), 0);
  one->Commit();
  one.reset();
  // Deleting the middle of the line removes that user alone; the superior above and the staff
  // below both remain.
  EXPECT_EQ(Users(), (Vector{boss_, staff_}));
  auto view = Get("uid=" + Id(uid_));
  EXPECT_EQ(ErrorOf([&] { view->Call("ViewUser"); }), 306);
  view.reset();
  auto all = Post("");
  EXPECT_EQ(all->Call("DeleteAllUser"), 0);
  all->Commit();
  all.reset();
  EXPECT_TRUE(Users().empty());
}

TEST_F(UserCGIAppTest, UserViews) {
  CQUserData data = Read(uid_);
  // The memo has a line break, a blank and angle brackets because each is written differently by
  // the views below: the detail view turns the break into backslash and n, the tags view turns the
  // blank into "&nbsp;", and both escape the brackets.
  data.memo = "line1\nline2 <b>";
  data.mobile_address = "sato@au.jp";
  data.fgid = static_cast<int>(group_);
  logic_.ModifyUser(data);
  Commit();

  auto request = Get("uid=" + Id(uid_));
  // The operation is given in lower case here and still finds ViewUser, so names are matched
  // without regard to letter case.
  EXPECT_EQ(request->View("viewuser"),
            "{ id:'" + Id(uid_) + "', name:'Sato Ken' }");
  std::string detail = request->View("ViewUserDetail");
  // The whole text is compared, which also proves an absence: uid_ has a main group by now, but no
  // "fgid" appears for this request.
  EXPECT_EQ(detail,
            "{ id:'" + Id(uid_) +
                "', name:'Sato Ken', lastname:'Sato', firstname:'Ken', "
                "email:'sato@x.jp', tel:'', mobile_address:'sato@au.jp', "
                "mobile_number:'', memo:'line1\\nline2 &lt;b&gt;', gids:[ '" +
                Id(group_) + "' ], spuid:'" + Id(boss_) + "', staffuids:[ '" +
                Id(staff_) + "' ] }");
  // The superior of the top-most user is an empty value.
  auto boss = Get("uid=" + Id(boss_));
  EXPECT_NE(boss->View("ViewUserDetail")
                .find("spuid:'', staffuids:[ '" + Id(uid_) + "' ]"),
            std::string::npos);
  boss.reset();
  request.reset();

  // "fgid" for the own record, or on an administration page.
  auto own = As(uid_, "GET", "uid=" + Id(uid_));
  EXPECT_NE(own->View("ViewUserDetail").find("fgid:'" + Id(group_) + "'"),
            std::string::npos);
  own.reset();
  auto admin = Get("uid=" + Id(uid_));
  // Same request as the plain one above apart from the area; setting it has to come before View,
  // which decides on "fgid" while it writes.
  admin->system().system_area = kAreaSystem;
  EXPECT_NE(admin->View("ViewUserDetail").find("fgid:"), std::string::npos);
  admin.reset();

  // Tags: links in email, mobile address and memo; "_ne" in the request
  // never turns the HTML escaping off.
  auto tags = Get("");
  // Without a "uid" the view lists all users in their stored order, so the text must begin with
  // boss_, at position 0.
  std::string all = tags->View("ViewUserDetailTags");
  EXPECT_EQ(all.find("[ { id:'" + Id(boss_)), 0u) << all;
  EXPECT_NE(all.find("id:'" + Id(staff_)), std::string::npos);
  EXPECT_NE(all.find("mailto:sato@x.jp"), std::string::npos) << all;
  EXPECT_NE(all.find("mailto:sato@au.jp"), std::string::npos) << all;
  EXPECT_NE(all.find("line2&nbsp;&lt;b&gt;"), std::string::npos) << all;
  tags.reset();
  auto raw = Get("uid=" + Id(uid_) + "&_ne=1");
  std::string raw_detail = raw->View("ViewUserDetail");
  EXPECT_NE(raw_detail.find("memo:'line1\\nline2 &lt;b&gt;'"),
            std::string::npos)
      << raw_detail;
  raw.reset();

  auto lists = Get("gid=" + Id(group_));
  // The "gid" narrows this view to the members of Sales. The two views after it run on the same
  // request and still list all three users, so they take no notice of it.
  EXPECT_EQ(lists->View("ViewGroupUsers"),
            "[ { id:'" + Id(uid_) + "', name:'Sato Ken' } ]");
  EXPECT_EQ(lists->View("ViewUserMobileAddresses"),
            "[ { id:'" + Id(boss_) +
                "', name:'Mori', mobile_address:'' }, "
                "{ id:'" +
                Id(uid_) +
                "', name:'Sato Ken', mobile_address:"
                "'sato@au.jp' }, { id:'" +
                Id(staff_) +
                "', name:'Ito', "
                "mobile_address:'' } ]");
  EXPECT_EQ(lists->View("ViewUsers"),
            "[ { id:'" + Id(boss_) + "', name:'Mori' }, { id:'" + Id(uid_) +
                "', name:'Sato Ken' }, { id:'" + Id(staff_) +
                "', name:'Ito' } ]");
}

TEST_F(UserCGIAppTest, SuperiorsAndStaffOfTheLoggedInUser) {
  DWORD top = AddUser("Top", "", "top@x.jp");
  Commit();
  // Puts a new user above boss_ and names uid_ again as its staff, so that the line below stays
  // joined. With the next user it is five deep: top, boss_, uid_, staff_, below.
  SetRelations(boss_, top, {uid_});
  DWORD below = AddUser("Below", "", "below@x.jp", {}, staff_);
  Commit();
  SetPassword(staff_, "s");

  struct Case {
    const char* operation;
    DWORD uid;
    const char* answer;
  };
  // Seen from staff_, a superior is anyone above at any distance: uid_ is one step up and top is
  // three. Nobody is their own staff, and the id 0 answers "false" instead of raising an error.
  const Case kCases[] = {
      {"IsSuperior", uid_, "true"}, {"IsSuperior", boss_, "true"},
      {"IsSuperior", top, "true"},  {"IsSuperior", below, "false"},
      {"IsStaff", below, "true"},   {"IsStaff", uid_, "false"},
      {"IsStaff", staff_, "false"}, {"IsSuperior", 0, "false"},
  };
  for (const Case& c : kCases) {
    auto request = As(staff_, "GET", "uid=" + Id(c.uid));
    EXPECT_EQ(request->View(c.operation), c.answer)
        << c.operation << " " << c.uid;
  }
  auto relatives = As(staff_, "GET", "");
  // The order is fixed: the own id first, then the superiors from the top-most down to the
  // nearest, then the staff.
  EXPECT_EQ(relatives->View("ViewRelativeUsers"),
            "[ '" + Id(staff_) + "', '" + Id(top) + "', '" + Id(boss_) +
                "', '" + Id(uid_) + "', '" + Id(below) + "' ]");
}

TEST_F(UserCGIAppTest, BackupTime) {
  auto empty = Get("");
  EXPECT_EQ(empty->View("ViewBackupTime"), "{  }");
  empty.reset();

  auto set = Post("backup=1&hour=25&minute=70");  // no range test
  EXPECT_EQ(set->Call("SetBackupTime"), 0);
  set->Commit();
  set.reset();
  auto shown = Get("");
  EXPECT_EQ(shown->View("ViewBackupTime"),
            "{ backup:'true', hour:'25', minute:'70' }");
  CQTime time;
  // The application behind the same request gives the stored time too; the hour 25 comes back as
  // entered.
  EXPECT_EQ(shown->app().GetBackupTime(time), 1);
  EXPECT_EQ(time.hour, 25);
  shown.reset();

  // "backup=0" clears the time, whatever else the form holds: hour 3 is ignored and the view is as
  // empty as before the first setting.
  auto clear = Post("backup=0&hour=3");
  EXPECT_EQ(clear->Call("SetBackupTime"), 0);
  clear->Commit();
  clear.reset();
  auto cleared = Get("");
  EXPECT_EQ(cleared->View("ViewBackupTime"), "{  }");
}

TEST_F(UserCGIAppTest, FirstLoginPage) {
  auto nobody = Post("password=a&retype=a");
  EXPECT_EQ(ErrorOf([&] { nobody->Call("SetFirstLogin"); }), 401);
  nobody.reset();

  auto mismatch = As(uid_, "POST", "password=a&retype=b");
  // A failed attempt must leave the mark in place; the next request still finds IsFirstLogin true.
  EXPECT_EQ(ErrorOf([&] { mismatch->Call("SetFirstLogin"); }), 301);
  mismatch.reset();

  auto request = As(uid_, "POST", "password=new&retype=new&_rf=x&_rd=y");
  EXPECT_TRUE(request->logic()->IsFirstLogin(0));
  EXPECT_EQ(request->Call("SetFirstLogin"), 0);
  // The redirect does not follow the form: "_rf=x" and "_rd=y" were sent, but the address carries
  // an empty "_d" and "_f".
  EXPECT_EQ(request->Location(), "/cgi-bin/tovi?_d=&_f=&_nc=1");
  // The mark is gone within the same run, before the commit, so code later in the request already
  // sees the login as completed.
  EXPECT_FALSE(request->logic()->IsFirstLogin(0));
  request->Commit();
  request.reset();
  EXPECT_TRUE(HasPassword(uid_, "new"));
}

TEST_F(UserCGIAppTest, ImportUserFromAnUpload) {
  auto get = Get("");
  // A GET does nothing and answers 1, like the other write operations. A POST without a file is an
  // error, 503.
  EXPECT_EQ(get->Call("ImportUser"), 1);
  get.reset();
  auto no_file = Post("x=1");
  EXPECT_EQ(ErrorOf([&] { no_file->Call("ImportUser"); }), 503);
  no_file.reset();

  // Four empty fields stand between the address and the password: telephone, mobile address,
  // mobile number and memo. The ninth field names a group, and since Sales exists the user joins
  // it.
  auto good = Upload("Kato,Mai,kato@x.jp,,,,,pw,Sales\r\n");
  EXPECT_EQ(good->Call("ImportUser"), 0);
  EXPECT_NE(good->Location(), "");
  good->Commit();
  good.reset();
  Vector users = Users();
  ASSERT_EQ(users.size(), 4u);
  EXPECT_STREQ(Read(users.back()).name.GetString(), "Kato Mai");
  EXPECT_EQ(ToVector(Read(users.back()).group_ids), Vector{group_});
  EXPECT_FALSE(dir_.Exists("files/user/user.csv"));

  // A record that fails: 308, its line in the error view, nothing kept.
  auto bad =
      Upload("Abe,,abe@x.jp,,,,,pw\r\nSato,,sato@x.jp,,,,,pw\r\nNoMail,\r\n");
  EXPECT_EQ(ErrorOf([&] { bad->Call("ImportUser"); }), 308);
  CQViewObjectItem view;
  // The list of failed records lives in the application object, so it has to be written out before
  // the request is reset.
  bad->app().ViewImportErrors(&view);
  CQString written;
  view.Write(written);
  EXPECT_STREQ(written.GetString(),
               "{ detail:[ { line:'2', error:'305', detail:'' }, "
               "{ line:'3', error:'404', detail:'' } ] }");
  bad.reset();
  // The first record, Abe, was valid, yet the count stays at the four users from before: one
  // failed record costs the whole upload.
  EXPECT_EQ(Users().size(), 4u);
}

TEST_F(UserCGIAppTest, CountsAndUnknownOperations) {
  auto request = Get("");
  EXPECT_EQ(request->app().GetUserCount(), 3);
  std::string out = "left over";
  // The text starts out filled to show that an unknown operation empties it, rather than leaving
  // the caller with old output.
  EXPECT_EQ(request->Call("NoSuchOperation", &out), 1);
  EXPECT_EQ(out, "");
  // "Login" and "Logout" reach the application only through the gate.
  EXPECT_EQ(request->Call("Logout", &out), 1);
  EXPECT_STREQ(request->app().GetName(), "User");
}

}  // namespace

namespace {

// Every write operation of the user application, with a form it takes.
struct WriteOperation {
  const char* name;
  std::string form;
  bool administrator;  // the administrator's, on an administration page
};

// Inherits the users of the first fixture and sends requests that carry a valid login of uid_. A
// refusal in these tests therefore comes from the tested rule and not from a missing login.
class UserAttackTest : public UserCGIAppTest {
 protected:
  // Built anew on each call because the forms contain ids that exist only after SetUp. ImportUser
  // has an empty form and so brings no file; the tests must allow for the error that follows from
  // that.
  std::vector<WriteOperation> Operations() {
    return {
        {"AddUser", "lastname=Kato&email=kato%40x.jp&password=p&retype=p",
         true},
        {"ModifyUser", "uid=" + Id(uid_) + "&lastname=Sato&email=s%40x.jp",
         true},
        {"DeleteUser", "uid=" + Id(staff_), true},
        {"DeleteAllUser", "", true},
        {"SetUserOrder",
         "uid=" + Id(uid_) + "&uid=" + Id(boss_) + "&uid=" + Id(staff_), true},
        {"AddGroup", "name=Team", true},
        {"ModifyGroup", "gid=" + Id(group_) + "&name=Team", true},
        {"DeleteGroup", "gid=" + Id(group_), true},
        {"DeleteAllGroup", "", true},
        {"SetGroupOrder", "gid=" + Id(group_), true},
        {"SetBackupTime", "backup=1&hour=3&minute=0", true},
        {"ImportUser", "", true},
        {"SetLoginUser", "email=sato%40x.jp", false},
        {"SetFirstLogin", "password=n&retype=n", false},
    };
  }
  // Takes the request by value and overwrites its cookies, so a changed copy can be passed in and
  // still gets a valid login. AutoLogin must run before the caller's Call, as the own-profile
  // operations refuse a request with nobody logged in.
  std::unique_ptr<user_app_test::Request> Send(tovi_test::HttpRequest http) {
    Discard();
    http.cookies = "LOGINP=" + LoginToken(uid_);
    auto request = std::make_unique<user_app_test::Request>(dir_.path(), http);
    request->app().AutoLogin();
    return request;
  }
};

TEST_F(UserAttackTest, ForgedPostsAreRefusedBeforeAnyChange) {
  for (const WriteOperation& op : Operations()) {
    for (const tovi_test::ForgedPost& forged : tovi_test::ForgedPosts()) {
      SCOPED_TRACE(std::string(op.name) + ": " + forged.what);
      // A fresh form for each pair of operation and forgery: forge changes the request in place,
      // and a reused one would carry the marks of the forgery before it.
      tovi_test::HttpRequest http =
          tovi_test::HttpRequest::Form("POST", op.form);
      forged.forge(http);
      auto request = Send(http);
      EXPECT_EQ(ErrorOf([&] { request->Call(op.name); }), kErrCrossSite);
      EXPECT_EQ(request->Location(), "");
    }
  }
  // The gate passes "Logout" to the application: refused the same way.
  tovi_test::HttpRequest http = tovi_test::HttpRequest::Form("POST", "");
  http.origin = "http://evil.example";
  auto logout = Send(http);
  EXPECT_EQ(ErrorOf([&] { logout->app().Logout(); }), kErrCrossSite);
  // The refused logout must not have taken effect halfway; the user is still logged in.
  EXPECT_TRUE(logout->app().IsLoggedIn());
}

TEST_F(UserAttackTest, AdministratorWritesNeedTheAdministratorRight) {
  for (const WriteOperation& op : Operations()) {
    SCOPED_TRACE(op.name);
    auto refused = Send(tovi_test::HttpRequest::Form("POST", op.form));
    // Set after Send, so the login is complete and the right is the only thing this request lacks.
    refused->system().admin_right = 0;
    int error = ErrorOf([&] { refused->Call(op.name); });
    if (op.administrator) {
      EXPECT_EQ(error, kErrAdminRight);
      EXPECT_EQ(refused->Location(), "");
    } else {
      // The two operations on the own account may succeed or fail for another reason; only the
      // missing right must not be what stops them.
      EXPECT_NE(error, kErrAdminRight);
    }
    refused.reset();
    // The same form of the administrator passes both tests.
    auto allowed = Send(tovi_test::HttpRequest::Form("POST", op.form));
    int allowed_error = ErrorOf([&] { allowed->Call(op.name); });
    // Only the two refusals are ruled out, not every error: ImportUser without a file, for one,
    // gets past both tests and then fails.
    EXPECT_NE(allowed_error, kErrAdminRight);
    EXPECT_NE(allowed_error, kErrCrossSite);
  }
  // DeleteAllUser was among the allowed operations, but no request here commits, so all three
  // users are still stored.
  EXPECT_EQ(Users(), (Vector{boss_, uid_, staff_}));
}

}  // namespace
