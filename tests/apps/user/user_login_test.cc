// Login state of the user logic: password hashes, login by id and by
// e-mail (error 303 after the pause), the logged-in user's data, the
// first-login mark, the automatic-login setting and the backup time.
#include <gtest/gtest.h>

#include <string>

#include "base/date.h"
#include "base/password_hash.h"
#include "tests/apps/user/user_test_support.h"

namespace {

using user_test::UserLogicTest;

// Tests the login state inside the user logic itself, without requests: logic_ holds who is logged
// in, while password, time stamp and settings lie in the database. Commit and Discard end a piece
// of work, and the login outlasts a Commit, so a test can store a change and go on as the same
// user. SetUp makes one user with a password, and the tests take that id plus 50 as one that does
// not exist. Failed logins are also counted by their pauses, so a refusal has to be the same
// whatever its cause.
class UserLoginTest : public UserLogicTest {
 protected:
  void SetUp() override {
    group_ = AddGroup("G");
    CQUserData data;
    data.last_name = "Sato";
    // Stored with a display name in front, so that the tests can tell the text as stored from the
    // bare address that the lookup by e-mail accepts.
    data.email = "Sato <sato@x.jp>";
    data.mobile_address = "sato@au.jp";
    data.fgid = static_cast<int>(group_);
    data.group_ids.Add(group_);
    uid_ = logic_.AddUser(data);
    logic_.SetPassword(uid_, "secret");
    Commit();
  }
  DWORD group_ = 0;
  DWORD uid_ = 0;
};

TEST_F(UserLoginTest, LoginChecksTheStoredHash) {
  EXPECT_EQ(CheckPassword("secret", logic_.GetPassword(uid_, 0)),
            kPasswordRight);
  EXPECT_FALSE(logic_.IsLoggedIn());

  struct Case {
    const char* what;
    DWORD uid;
    std::string password;
  };
  const Case kRefused[] = {
      {"wrong password", uid_, "Secret"},
      {"unknown user", uid_ + 50, "secret"},
      {"empty password", uid_, ""},
      {"unknown user, empty password", uid_ + 50, ""},
      {"nobody", 0, ""},
  };
  for (const Case& c : kRefused) {
    // The counter is read before each attempt because it runs on through the whole test. Exactly
    // one pause per refusal, for an unknown user as for a wrong password, keeps the two cases
    // alike to the caller.
    int pauses = logic_.pauses;
    EXPECT_EQ(ErrorOf([&] { logic_.Login(c.uid, c.password.c_str()); }), 303)
        << c.what;
    EXPECT_EQ(logic_.pauses, pauses + 1) << c.what;
    EXPECT_FALSE(logic_.IsLoggedIn()) << c.what;
  }

  EXPECT_EQ(logic_.Login(uid_, "secret"), 1);
  EXPECT_TRUE(logic_.IsLoggedIn());
  EXPECT_EQ(logic_.GetLoginUserID(), uid_);
  logic_.Logout();
  EXPECT_FALSE(logic_.IsLoggedIn());
  EXPECT_EQ(logic_.GetLoginUserName(0), nullptr);

  // By e-mail: the text is looked up as given.
  EXPECT_EQ(logic_.LoginByEMail("sato@x.jp", "secret"), uid_);
  EXPECT_EQ(logic_.GetLoginUserID(), uid_);
  logic_.Logout();
  // The stored text itself is no valid entry: only the bare address inside the brackets finds the
  // user. An unknown and an empty address end in the same 303.
  for (const char* email : {"Sato <sato@x.jp>", "nobody@x.jp", ""}) {
    EXPECT_EQ(ErrorOf([&] { logic_.LoginByEMail(email, "secret"); }), 303)
        << email;
  }
  EXPECT_EQ(ErrorOf([&] { logic_.LoginByEMail("sato@x.jp", "x"); }), 303);
  EXPECT_FALSE(logic_.IsLoggedIn());
}

TEST_F(UserLoginTest, PasswordsAreStoredAsHashes) {
  // A salted hash: the same password stored twice differs.
  std::string first = logic_.GetPassword(uid_, 0);
  logic_.SetPassword(uid_, "secret");
  EXPECT_NE(std::string(logic_.GetPassword(uid_, 0)), first);
  // An empty password leaves an account nobody can enter.
  logic_.SetPassword(uid_, "");
  Commit();
  // An emptied password reads back as an empty text, whereas one that was never set is a null
  // pointer, as shown further down. Login has to refuse both, even when the password typed is
  // empty too.
  EXPECT_STREQ(logic_.GetPassword(uid_, 0), "");
  EXPECT_EQ(ErrorOf([&] { logic_.Login(uid_, ""); }), 303);
  EXPECT_EQ(ErrorOf([&] { logic_.SetPassword(uid_ + 50, "x"); }), 306);
  Discard();
  // A user whose password was never set cannot log in with anything.
  DWORD other = AddUser("New", "", "new@x.jp");
  Commit();
  EXPECT_EQ(logic_.GetPassword(other, 0), nullptr);
  EXPECT_EQ(ErrorOf([&] { logic_.Login(other, ""); }), 303);
}

TEST_F(UserLoginTest, LoggedInUsersDataAndGroup) {
  CQUserData data;
  // With nobody logged in the getters answer 0 or null and raise no error, so callers must test
  // the result before they use it.
  EXPECT_EQ(logic_.GetLoginUserData(0, data), 0);
  EXPECT_EQ(logic_.GetLoginUserGroupID(0), 0);
  EXPECT_EQ(logic_.GetLoginUserRecord(0), nullptr);
  EXPECT_EQ(logic_.OpenLoginUserDatabase(0), nullptr);

  // Sets the login directly by id, without a password and without a pause.
  logic_.SetLoginUserID(uid_);
  EXPECT_NE(logic_.OpenLoginUserDatabase(0), nullptr);
  EXPECT_NE(logic_.GetLoginUserPersonalObject(1, 0), nullptr);
  EXPECT_EQ(logic_.GetLoginUserData(0, data), 1);
  EXPECT_EQ(data.uid, uid_);
  EXPECT_STREQ(logic_.GetLoginUserName(0), "Sato");
  EXPECT_STREQ(logic_.GetLoginUserEMail(0), "Sato <sato@x.jp>");
  EXPECT_STREQ(logic_.GetLoginUserMobileAddress(0), "sato@au.jp");
  EXPECT_EQ(logic_.GetLoginUserGroupID(0), static_cast<int>(group_));

  // A main group that no longer exists counts as none; values below 1 are
  // given as they are.
  logic_.DeleteGroup(group_);
  Commit();
  // The user's record still holds the id of the deleted group; the getter checks that the group
  // exists and gives 0 instead. A value below 1, such as the -3 stored next, skips that check.
  EXPECT_EQ(logic_.GetLoginUserGroupID(0), 0);
  logic_.SetLongProperty(logic_.GetLoginUserRecord(1), "FGID", -3);
  Commit();
  EXPECT_EQ(logic_.GetLoginUserGroupID(0), -3);

  // The own profile: everything but names, groups and superior.
  data.tel = "011";
  data.email = "sato2@x.jp";
  data.last_name = "Changed";
  // The data still comes from the read above, with only three fields changed. Telephone and
  // address are stored, while the new last name is dropped.
  logic_.SetLoginUserProfile(data);
  Commit();
  EXPECT_STREQ(logic_.GetLoginUserEMail(0), "sato2@x.jp");
  EXPECT_STREQ(logic_.GetLoginUserName(0), "Sato");
  logic_.Logout();
  EXPECT_EQ(ErrorOf([&] { logic_.SetLoginUserProfile(data); }), 306);
  Discard();
}

TEST_F(UserLoginTest, FirstLoginLastsUntilTheTimeStamp) {
  EXPECT_FALSE(logic_.IsFirstLogin(0));
  EXPECT_EQ(ErrorOf([&] { logic_.SetLoginTimeStamp(); }), 401);
  Discard();
  logic_.Login(uid_, "secret");
  // Logging in does not end the first login by itself; only the time stamp does.
  EXPECT_TRUE(logic_.IsFirstLogin(0));
  // The stamp is taken from the start time of the run and not from the clock at the call, so it
  // must be set first for the exact value to be known.
  system_.SetStartTime(1700000000);
  logic_.SetLoginTimeStamp();
  Commit();
  EXPECT_FALSE(logic_.IsFirstLogin(0));
  EXPECT_EQ(
      logic_.GetInt64Property(logic_.GetLoginUserRecord(0), "TimeStamp", 0),
      1700000000);
}

TEST_F(UserLoginTest, AutomaticLoginDays) {
  EXPECT_EQ(logic_.GetLoginExpire(0), 0);
  EXPECT_EQ(logic_.GetLoginRecord(0), nullptr);
  logic_.SetLoginExpire(30);
  Commit();
  EXPECT_EQ(logic_.GetLoginExpire(0), 30);
  EXPECT_EQ(logic_.GetLoginRecord(0)->GetIFDBData()->GetClassCode(), 160u);
  // Only the low 32 bits are kept, with their sign.
  logic_.SetLoginExpire((INT64{1} << 32) | 0xFFFFFFFF);
  Commit();
  EXPECT_EQ(logic_.GetLoginExpire(0), -1);
}

TEST_F(UserLoginTest, BackupTimeIsStoredWithoutRangeTest) {
  CQTime time;
  CQDateTime last;
  EXPECT_EQ(logic_.GetBackupTime(time), 0);
  EXPECT_EQ(logic_.GetLastBackupTime(last), 0);

  logic_.SetBackupTime(25, 70);
  system_.SetStartTime(1700000000);
  logic_.SetLastBackupTime();
  Commit();
  ASSERT_EQ(logic_.GetBackupTime(time), 1);
  EXPECT_EQ(time.hour, 25);
  EXPECT_EQ(time.minute, 70);
  EXPECT_EQ(time.second, 0);
  ASSERT_EQ(logic_.GetLastBackupTime(last), 1);
  CQDateTime now;
  logic_.GetNowDateTime(now);
  // The last backup was stamped with the start time, and the logic's present time is that same
  // value, so the two are equal to the second.
  EXPECT_EQ(last.Compare(now), 0);
  EXPECT_EQ(logic_.GetBackupRecord(0)->GetIFDBData()->GetClassCode(), 171u);

  logic_.ClearBackupTime();
  Commit();
  EXPECT_EQ(logic_.GetBackupTime(time), 0);
  // Clearing removes the planned time alone; the record of the last backup stays.
  EXPECT_EQ(logic_.GetLastBackupTime(last), 1);
}

}  // namespace
