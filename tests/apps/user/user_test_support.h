// Fixtures for the user logic tests: a system over a scratch database
// directory whose records are made by the user application's factory, a
// site's empty user database, a user logic whose wrong-password pause is
// only counted, password digests, and short ways to add users and groups.
#ifndef TOVI_TESTS_APPS_USER_USER_TEST_SUPPORT_H_
#define TOVI_TESTS_APPS_USER_USER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "apps/user/user_logic.h"
#include "apps/user/user_records.h"
#include "base/md5.h"
#include "db/database_manager.h"
#include "tests/error_of.h"
#include "tests/framework/logic_support.h"

namespace user_test {

// A system whose database manager knows the user record classes.
class UserSystem : public tovi_test::LogicSystem {
 public:
  explicit UserSystem(const std::string& db_dir) : LogicSystem(db_dir) {}
  CQDBManager* CreateDBManager() override {
    return new CQDBManager(new CQAppDBObjectCreator());
  }
};

// The user logic with the pause after a wrong password counted instead of
// waited for.
class TestUserLogic : public CQUserLogic {
 public:
  explicit TestUserLogic(CQSystem* system) : CQUserLogic(system) {}
  void PauseAfterWrongPassword(DWORD milliseconds) override {
    ++pauses;
    pause_lengths.push_back(milliseconds);
  }
  int pauses = 0;
  std::vector<DWORD> pause_lengths;
};

// The MD5 digest of a password as hex text, as older user databases and
// password files keep it.
inline std::string Digest(const char* password) {
  CQMd5Context context;
  CQString out;
  Md5HexText(&context, password, out);
  return out.GetString();
}

inline CQDWordArray Ids(std::initializer_list<DWORD> ids) {
  CQDWordArray array;
  for (DWORD id : ids) array.Add(id);
  return array;
}

inline std::vector<DWORD> ToVector(const CQDWordArray& array) {
  std::vector<DWORD> out;
  for (int i = 0; i < array.GetCount(); ++i) out.push_back(array.GetAt(i));
  return out;
}

// A site with an empty user database, driven through a user logic L on a
// system S over the scratch directory.
template <typename S, typename L>
class UserDatabaseTest : public ::testing::Test {
 protected:
  UserDatabaseTest() : system_(dir_.path()), logic_(&system_) {
    std::filesystem::create_directories(dir_.Path("user"));
    logic_.CreateDatabase("user", "user", 1, kLogicUnitSize);
  }
  ~UserDatabaseTest() override { system_.CloseAllDatabases(); }

  // The end of a successful run: every database committed and closed.
  void Commit() { system_.EndRun(); }
  // The end of a failed run: every database closed without a commit.
  void Discard() { system_.CloseAllDatabases(); }

  DWORD AddGroup(const char* name, std::initializer_list<DWORD> members = {}) {
    CQGroupData data;
    data.name = name;
    data.member_ids = Ids(members);
    return logic_.AddGroup(data);
  }

  tovi_test::ScratchDir dir_;
  S system_;
  L logic_;
};

// The user database driven through the user logic of the tests.
class UserLogicTest : public UserDatabaseTest<UserSystem, TestUserLogic> {
 protected:
  // A new user; `superior` and `staff` as the form would give them.
  DWORD AddUser(const char* last, const char* first, const char* email,
                std::initializer_list<DWORD> groups = {}, DWORD superior = 0,
                std::initializer_list<DWORD> staff = {}) {
    CQUserData data;
    data.last_name = last;
    data.first_name = first;
    data.email = email;
    data.group_ids = Ids(groups);
    data.spuid = superior;
    data.staff_ids = Ids(staff);
    return logic_.AddUser(data);
  }
  CQUserData Read(DWORD uid) {
    CQUserData data;
    EXPECT_TRUE(logic_.GetUserData(uid, 0, data)) << uid;
    return data;
  }
  // Modifies the superior and staff of a user, keeping everything else.
  void SetRelations(DWORD uid, DWORD superior,
                    std::initializer_list<DWORD> staff) {
    CQUserData data = Read(uid);
    data.spuid = superior;
    data.staff_ids = Ids(staff);
    logic_.ModifyUser(data);
  }
  bool PersonalDatabaseExists(DWORD uid) {
    return std::filesystem::exists(
        dir_.Path("user/" + std::to_string(uid) + ".dbf"));
  }
};

}  // namespace user_test

#endif  // TOVI_TESTS_APPS_USER_USER_TEST_SUPPORT_H_
